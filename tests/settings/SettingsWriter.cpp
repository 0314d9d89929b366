// Test helper: writes keys "<prefix><i>" = "<i>" one by one into section
// "DicomOptions" of a settings file, each as a write of its own.
#include <cstdlib>
#include <string>

#include "settings/SettingsStore.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  qh::settings::SettingsStore store(argv[1]);
  const std::string prefix = argv[2];
  const int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) store.writeString("DicomOptions", prefix + std::to_string(i), std::to_string(i));
  return 0;
}
