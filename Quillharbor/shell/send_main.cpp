#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLocale>

#include "SendTool.h"
#include "platform/Environment.h"

int main(int argc, char* argv[]) {
  // DCMTK leaves Nagle's algorithm on unless this is set; every association waits for it otherwise.
  ::setenv("TCP_NODELAY", "1", 0);
  // The tool's arguments are its own, never Qt's.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);
  qh::platform::useEnglishSystemMessages();
  // Scripts read the tool's English, dates included, whatever the locale.
  QLocale::setDefault(QLocale::c());
  return qh::shell::RunSendTool(arguments);
}
