#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>

#include "FindTool.h"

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
  // The search runs through the patient list's own code, a widget; no screen is needed.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qtDefault = qInstallMessageHandler(quietQt);
  QApplication app(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return qh::shell::RunFindTool(arguments);
}
