#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>

#include "FindTool.h"

int main(int argc, char* argv[]) {
  // DCMTK leaves Nagle's algorithm on unless this is set; every association waits for it otherwise.
  ::setenv("TCP_NODELAY", "1", 0);
  // The search runs through the patient list's own code, a widget; no screen is needed.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return qh::shell::RunFindTool(arguments);
}
