#include "HandOff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "PrintPort.h"
#include "platform/Log.h"
#include "platform/Processes.h"
#include "platform/StartAsUser.h"

namespace qh::portwatcher {

namespace {

// How long the user's service manager may take to start the program.
constexpr std::chrono::seconds kUserManagerTimeLimit {15};

}  // namespace

const char* HandOffResultText(HandOffResult result) {
  switch (result) {
    case HandOffResult::Started: return "started";
    case HandOffResult::StartedMoreWaiting: return "started, more waiting";
    case HandOffResult::Busy: return "previous print file not read yet";
    case HandOffResult::NoSession: return "no session";
    case HandOffResult::NoPrintFile: return "no print file";
    case HandOffResult::UnknownUser: return "unknown user";
    case HandOffResult::Failed: return "failed";
    case HandOffResult::Held: return "kept until the print port can be written";
  }
  return "failed";
}

JobHandOff::JobHandOff(platform::UserSessions& sessions, HandOffSettings settings)
    : sessions_(sessions), settings_(std::move(settings)) {}

HandOffResult JobHandOff::handOff(const std::string& userName, int jobId,
                                  const std::function<void(const std::string&)>& writeEvent, bool quietIfNothing) {
  log::LogMethod method("ConvertXPSToPdf");
  log::text("job user", userName);
  log::integer("job", jobId);
  const std::string job = "job " + std::to_string(jobId) + " of " + userName;
  std::string error;
  const auto user = platform::lookUpUser(userName, &error);
  if (!user || user->uid == 0) {
    writeEvent(job + " not handed off: " + (user ? "root's jobs are not handed off" : error));
    return HandOffResult::UnknownUser;
  }
  const auto session = [&] {
    log::LogMethod lookUp("GetLoggedOnUserToken");
    return sessions_.activeSessionOf(user->uid);
  }();
  if (!session) {
    writeEvent(job + " waits in the user's print port: the user has no active graphical session");
    return HandOffResult::NoSession;
  }
  log::text("session", session->id);
  const bool held = deliverHeldJobs(*user, *session, writeEvent);
  const std::string moved = printport::handedOffFileOf(user->home);
  std::string said;
  const int taken = platform::runAsUser(
      *user, [&](std::string* text) { return static_cast<int>(printport::takePortFile(user->home, text)); }, &said,
      printport::kCopyAsUserTimeLimit, platform::Identity::Files);
  if (taken == static_cast<int>(printport::Taken::NoPortFile) && held) return HandOffResult::Held;
  if (taken == static_cast<int>(printport::Taken::NoPortFile)) {
    if (!quietIfNothing) writeEvent(job + ": no print file in the user's print port; nothing started");
    return HandOffResult::NoPrintFile;
  }
  if (taken == static_cast<int>(printport::Taken::Busy)) {
    log::text("Waits", said);  // asked again every few seconds: the service tells the journal once
    // With no program of the user running, nothing will ever read that print
    // file (its start failed, or the program ended first), and every later
    // job of the user would wait behind it: it gets one more start.
    const bool restarted = [&] {
      std::lock_guard lock(restartedMutex_);
      return restartedForUnread_.count(user->uid) != 0;
    }();
    // A program that took the print file and ended between the take's look
    // and this one would leave the new start with nothing: only a print file
    // still there once no program runs is one nobody will read (only this
    // worker starts the user's program).
    const auto stillUnread = [&] {
      std::string ignored;
      return platform::runAsUser(
                 *user,
                 [&](std::string*) {
                   struct stat st {};
                   return ::lstat(moved.c_str(), &st) == 0 ? 0 : 1;
                 },
                 &ignored, platform::kWorkAsUserTimeLimit, platform::Identity::Files) == 0;
    };
    if (!restarted && !platform::programRunsAs(user->uid, settings_.program) && stillUnread()) {
      {
        std::lock_guard lock(restartedMutex_);
        restartedForUnread_.insert(user->uid);
      }
      writeEvent(job + " waits behind a print file no program of the user has read; the program is started for it");
      StartProcessAsCurrentUser(*user, *session, writeEvent);
    }
    return HandOffResult::Busy;
  }
  {
    std::lock_guard lock(restartedMutex_);
    restartedForUnread_.erase(user->uid);
  }
  const bool more = taken == static_cast<int>(printport::Taken::MovedMoreWaiting);
  if (taken != static_cast<int>(printport::Taken::Moved) && !more) {
    writeEvent(job + " not handed off: " + said);
    return HandOffResult::Failed;
  }
  writeEvent(moved);
  writeEvent("moved...");
  if (!StartProcessAsCurrentUser(*user, *session, writeEvent)) return HandOffResult::Failed;
  // A kept job still waiting keeps the user among those looked at again.
  return more || held ? HandOffResult::StartedMoreWaiting : HandOffResult::Started;
}

bool JobHandOff::deliverHeldJobs(const platform::UserAccount& user, const platform::UserSession& session,
                                 const std::function<void(const std::string&)>& writeEvent) {
  for (const auto& held : printport::heldJobsOf(settings_.heldJobs, user.uid)) {
    const std::string job = "job " + std::to_string(held.jobId) + " of " + user.name;
    // Kept for the account that printed it: a later account that got the
    // same uid is somebody else, and never receives it.
    if (held.user != user.name) {
      log::text("Kept job of another account with this uid, not delivered", job + " (kept for " + held.user + ")");
      continue;
    }
    // Opened as root (the folder is root's alone), written as the user.
    const int document = ::open(held.file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    std::string said = document < 0 ? std::string(std::strerror(errno)) : std::string();
    const int written =
        document < 0 ? -1
                     : platform::runAsUser(
                           user,
                           [&](std::string* text) {
                             return printport::writePortFile(user.home, document, held.jobId, text) ? 0 : 1;
                           },
                           &said, printport::kCopyAsUserTimeLimit, platform::Identity::Files);
    if (document >= 0) ::close(document);
    const std::pair<uid_t, int> key {user.uid, held.jobId};
    if (written == 0) {
      printport::forgetHeldJob(held);
      writeEvent(job + ", kept while the user's print port could not be written, is in the port now");
      std::lock_guard lock(restartedMutex_);
      toldHeld_.erase(key);
      continue;
    }
    const std::string why = said.empty() ? held.reason : said;
    bool told = false;
    {
      std::lock_guard lock(restartedMutex_);
      told = toldHeld_.count(key) != 0;
    }
    if (!told) {
      const std::string title = held.title.empty() ? "A printed document" : "\"" + held.title + "\"";
      const std::string body = title + " could not be put into your Documents folder (" + why +
                               "). It is kept safe and opens by itself as soon as that folder can be written "
                               "again: free some space, or make the folder writable.";
      std::string error;
      const bool notified = sessions_.notify(session, "Quillharbor: a printed document is waiting", body, &error);
      {
        // Tried once: a desktop without a notification service is not asked every few seconds.
        std::lock_guard lock(restartedMutex_);
        toldHeld_.insert(key);
      }
      writeEvent(job + " is kept until the user's print port can be written (" + why + "); " +
                 (notified ? "the user was told" : "the user could not be told: " + error));
    }
    return true;  // the jobs after it wait, so that documents arrive in print order
  }
  return false;
}

bool JobHandOff::StartProcessAsCurrentUser(const platform::UserAccount& user, const platform::UserSession& session,
                                           const std::function<void(const std::string&)>& writeEvent) {
  log::LogMethod method("StartProcessAsCurrentUser");
  writeEvent(settings_.program + "  111 ");
  writeEvent(settings_.workingFolder + "  331 ");
  platform::ProgramStart start;
  start.program = settings_.program;
  start.workingFolder = settings_.workingFolder;
  auto& env = start.environment;
  env["HOME"] = user.home;
  env["USER"] = user.name;
  env["LOGNAME"] = user.name;
  env["SHELL"] = user.shell;
  env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  if (!session.display.empty()) env["DISPLAY"] = session.display;
  if (!session.waylandDisplay.empty()) env["WAYLAND_DISPLAY"] = session.waylandDisplay;
  if (!session.runtimeDir.empty()) env["XDG_RUNTIME_DIR"] = session.runtimeDir;
  if (!session.busAddress.empty()) env["DBUS_SESSION_BUS_ADDRESS"] = session.busAddress;
  if (!session.xauthority.empty()) env["XAUTHORITY"] = session.xauthority;
  env["XDG_SESSION_ID"] = session.id;
  if (const char* lang = std::getenv("LANG")) env["LANG"] = lang;
  log::text("Program", start.program);
  log::integer("uid", user.uid);
  // Through the user's own service manager the program lives in the user's
  // session, under the user's limits, and outlives this service (its stop
  // or an upgrade never closes a user's window). Without one answering, it
  // is started directly.
  if (!settings_.userManagerRun.empty() && !session.runtimeDir.empty()) {
    platform::ProgramStart run;
    run.program = settings_.userManagerRun;
    run.arguments = {"--user", "--quiet", "--collect", "--property=Type=exec",
                     "--working-directory=" + start.workingFolder};
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_SESSION_ID", "LANG"}) {
      if (const auto it = env.find(name); it != env.end()) run.arguments.push_back("--setenv=" + it->first + "=" + it->second);
    }
    run.arguments.push_back("--");
    run.arguments.push_back(start.program);
    run.environment = {{"XDG_RUNTIME_DIR", session.runtimeDir}, {"PATH", env["PATH"]}, {"HOME", user.home},
                       {"USER", user.name}, {"LOGNAME", user.name}};
    if (!session.busAddress.empty()) run.environment["DBUS_SESSION_BUS_ADDRESS"] = session.busAddress;
    std::string said;
    const int status = platform::runAsUserAndWait(user, run, kUserManagerTimeLimit, &said);
    if (status == 0) {
      log::message("Started through the user's service manager");
      return true;
    }
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    log::text("Not started through the user's service manager", said);
    // A manager that took the request but did not confirm it in time may
    // still start the program: a second start would open the document
    // twice. The unread print file gets its one more start later if not.
    if (status == platform::kTimedOutStatus) {
      writeEvent("the user's service manager did not confirm the start of " + settings_.program + " in time");
      return true;
    }
  }
  std::string error;
  if (!platform::startAsUser(user, start, &error)) {
    writeEvent("CreateProcessAsUser failed. Error: " + error);
    return false;
  }
  return true;
}

std::vector<std::string> JobHandOff::portFoldersOfUsersLoggedIn() {
  log::LogMethod method("GetDocumentsFolderForUser");
  std::vector<std::string> folders;
  for (const uid_t uid : sessions_.usersWithActiveSessions()) {
    std::string error;
    const auto user = platform::lookUpUser(uid, &error);
    if (!user || user->uid == 0) continue;
    std::string said;
    // The user's own folder settings decide where Documents is: read as the user.
    if (platform::runAsUser(
            *user,
            [&](std::string* text) {
              *text = platform::documentsFolderOf(user->home);
              return 0;
            },
            &said, platform::kWorkAsUserTimeLimit, platform::Identity::Files) != 0) {
      log::warning("Documents folder of " + user->name + " not found: " + said);
      continue;
    }
    folders.push_back(said);
  }
  return folders;
}

}  // namespace qh::portwatcher
