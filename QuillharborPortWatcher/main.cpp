// QuillharborPortWatcher: the root daemon (systemd unit
// QuillharborPortWatcherSvc.service) that watches the print queues and
// starts the main program in the session of the user who printed to
// "Quillharbor".

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "PortWatcherService.h"
#include "platform/BuildInfo.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/SystemLog.h"
#include "platform/UserSessions.h"

namespace {

// Printed to stdout for --help, and to stderr after an unknown argument.
const char* const kUsage =
    "usage: QuillharborPortWatcher [--cups-server SERVER] [--cupsd-conf PATH] [--job-socket PATH] [--program PATH]\n"
    "  --cups-server  the CUPS server to watch (a socket path or host:port; default the system's)\n"
    "  --cupsd-conf   that server's cupsd.conf (default /etc/cups/cupsd.conf)\n"
    "  --job-socket   where the backend says a job was written (default /run/quillharbor/jobs.sock)\n"
    "  --program      the program started for a job (default /usr/lib/quillharbor/Quillharbor)\n";

}  // namespace

int main(int argc, char* argv[]) {
  using namespace qh;
  std::string cupsServer;
  // Both the program's working folder and the trace log live in this shared data folder.
  const std::string common = platform::commonDataFolder() + "/Quillharbor";
  portwatcher::ServiceSettings settings;
  settings.handOff.program = std::string(build::kProgramFolder) + "/Quillharbor";
  settings.handOff.workingFolder = common + "/";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option takes the next argument; an option given last with no value falls to the
    // unknown-argument branch and exits with 2.
    if ((a == "--cups-server" || a == "--program" || a == "--cupsd-conf" || a == "--job-socket") && i + 1 < argc) {
      (a == "--cups-server"  ? cupsServer
       : a == "--program"    ? settings.handOff.program
       : a == "--cupsd-conf" ? settings.cupsdConf
                             : settings.jobSocket) = argv[++i];
    } else if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "QuillharborPortWatcher: unknown argument %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  // The system log opens first, so a trace log that cannot be opened is still reported somewhere.
  platform::openSystemLog(portwatcher::kServiceName);
  const auto logResult = log::setUpFileLog({common + "/QuillharborWatcher.log"});
  log::enable(true);
  log::separator();
  if (!logResult.opened) platform::systemLogError("no trace log: " + logResult.error);
  // Checked only after both logs are set up, so a refusal is recorded in each of them and on
  // stderr.
  if (::geteuid() != 0) {
    // Starting a program as the printing user, and writing as that user, needs root.
    const std::string text = "QuillharborPortWatcher must run as root to hand jobs to the printing user's session";
    platform::systemLogError(text);
    log::error(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  }

  // Stop requests arrive on a thread of their own, before any other thread exists to take them.
  sigset_t stopSignals;
  // The mask is set before any thread exists; threads inherit it, so SIGTERM and SIGINT stay
  // pending for sigwait instead of ending the process or reaching a watcher thread.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  portwatcher::EventLoop loop;
  // Waits for one stop signal and quits the loop; loop.run then returns in the main thread.
  std::thread([&loop, stopSignals] {
    int signal = 0;
    ::sigwait(&stopSignals, &signal);
    loop.quit();
  }).detach();

  {
    // Scoped so the service is destroyed after loop.run returns and before "stopped" is logged;
    // each call of the factory opens a new connection to cupsServer, empty meaning the system's.
    portwatcher::TQuillharborPortWatcherSvc service(
        loop, [cupsServer] { return platform::connectToCups(cupsServer); }, platform::loginSessions(), settings);
    // Posted, so the start runs on the loop's thread once run begins.
    loop.post([&service] { service.NtServiceStart(); });
    loop.run();
  }
  platform::systemLogInfo("stopped");
  log::message("Exit QuillharborPortWatcher");
  return 0;
}
