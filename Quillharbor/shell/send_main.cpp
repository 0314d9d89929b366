#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "SendTool.h"

int main(int argc, char* argv[]) {
  // DCMTK leaves Nagle's algorithm on unless this is set; every association waits for it otherwise.
  ::setenv("TCP_NODELAY", "1", 0);
  QCoreApplication app(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return qh::shell::RunSendTool(arguments);
}
