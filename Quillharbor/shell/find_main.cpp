#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>

#include "FindTool.h"
#include "platform/Environment.h"

namespace {

QtMessageHandler qtDefault = nullptr;

// Qt's notes about its own set-up (no XDG_RUNTIME_DIR under sudo, cron or a
// plain console) mean nothing to the user of a command-line tool; the rest
// still reaches stderr.
void quietQt(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set") ||
      message.startsWith("QStandardPaths: runtime directory")) {
    return;
  }
  if (qtDefault != nullptr) qtDefault(type, context, message);
}

}  // namespace

int main(int argc, char* argv[]) {
  // DCMTK leaves Nagle's algorithm on unless this is set; every association waits for it otherwise.
  ::setenv("TCP_NODELAY", "1", 0);
  // The search runs through the patient list's own code, a widget, but never
  // shows it: no screen is needed, whatever the environment names (an SSH
  // terminal may carry QT_QPA_PLATFORM=xcb without a display).
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qtDefault = qInstallMessageHandler(quietQt);
  // The tool's arguments are its own: Qt would take "--name" and others as its.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  qh::platform::useEnglishSystemMessages();
  return qh::shell::RunFindTool(arguments);
}
