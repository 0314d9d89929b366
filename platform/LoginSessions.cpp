// Sessions from systemd-logind (sd-login). A session counts when logind
// says it is active and it has a display: an X11 display name, or a Wayland
// session. logind records neither the Wayland socket nor where the display
// manager keeps the X cookie; desktops hand both to the user's service
// manager, so its environment is asked (as the user) and wins over the
// guesses ("wayland-0", ~/.Xauthority).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>
#include <vector>

#include "Log.h"
#include "UserAccounts.h"
#include "UserSessions.h"

namespace qh::platform {

namespace {

// What "systemctl --user show-environment" prints, run as the user with a
// time limit; empty when the user's manager does not answer.
std::string managerEnvironment(uid_t uid, const std::string& runtimeDir, const std::string& busAddress) {
  const auto user = lookUpUser(uid, nullptr);
  if (!user || uid == 0) return {};
  std::string output;
  const int result = runAsUser(
      *user,
      [&](std::string* said) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return 1;
        // The daemon blocks SIGTERM (its event loop takes it): unblocked and
        // at its default, it lets "timeout" stop what overruns.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string runtime = "XDG_RUNTIME_DIR=" + runtimeDir;
        std::string bus = "DBUS_SESSION_BUS_ADDRESS=" + busAddress;
        char* envp[] = {runtime.data(), bus.data(), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        char* argv[] = {const_cast<char*>("/usr/bin/timeout"), const_cast<char*>("5"),
                        const_cast<char*>("systemctl"), const_cast<char*>("--user"),
                        const_cast<char*>("show-environment"), nullptr};
        pid_t pid = -1;
        const bool started = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp) == 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[1]);
        char buffer[4096];
        for (ssize_t n; started && said->size() < 65536 && (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
          if (n > 0) said->append(buffer, static_cast<std::size_t>(n));
          else if (errno != EINTR) break;
        }
        ::close(fds[0]);
        int status = 0;
        while (started && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return started && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
      },
      &output);
  return result == 0 ? output : std::string();
}

// The manager's answer for a session, kept a minute: a job that waits for
// its user's program is looked at every few seconds, and each question
// starts processes as the user (and takes its time limit when the user's
// manager does not answer).
std::string managerEnvironmentOfSession(uid_t uid, const std::string& sessionId, const std::string& runtimeDir,
                                        const std::string& busAddress) {
  struct Answer {
    std::string sessionId;
    std::string busAddress;
    std::chrono::steady_clock::time_point at;
    std::string environment;
  };
  static std::mutex mutex;
  static std::map<uid_t, Answer> answers;
  constexpr std::chrono::seconds kKept {60};
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    const auto found = answers.find(uid);
    if (found != answers.end() && found->second.sessionId == sessionId && found->second.busAddress == busAddress &&
        now - found->second.at < kKept) {
      return found->second.environment;
    }
  }
  std::string environment = managerEnvironment(uid, runtimeDir, busAddress);
  std::lock_guard lock(mutex);
  answers[uid] = {sessionId, busAddress, now, environment};
  return environment;
}

std::string take(char* value) {
  std::string result = value != nullptr ? value : "";
  std::free(value);
  return result;
}

class LoginSessions final : public UserSessions {
 public:
  std::optional<UserSession> activeSessionOf(uid_t uid) override {
    char** sessions = nullptr;
    const int count = sd_uid_get_sessions(uid, 1, &sessions);
    std::vector<SessionCandidate> candidates;
    for (int i = 0; i < count && sessions != nullptr; ++i) {
      if (auto described = describe(uid, sessions[i], false)) candidates.push_back(candidateOf(std::move(*described)));
      std::free(sessions[i]);
    }
    std::free(sessions);
    std::string why;
    const auto chosen = ChooseSession(candidates, &why);
    if (!chosen) return std::nullopt;
    if (candidates.size() > 1) {
      log::text("Session chosen for user " + std::to_string(uid), candidates[*chosen].session.id + ": " + why);
    }
    // Only the chosen session's manager is asked (as the user, with a time limit).
    return describe(uid, candidates[*chosen].session.id.c_str(), true);
  }

  bool notify(const UserSession& session, const std::string& summary, const std::string& body,
              std::string* error) override {
    const auto user = lookUpUser(session.uid, error);
    if (!user) return false;
    if (session.busAddress.empty()) {
      if (error) *error = "the session has no bus";
      return false;
    }
    // The bus takes only its user: the call is made by a child that has
    // become them, so nothing of root reaches their bus.
    std::string said;
    const int result = runAsUser(
        *user,
        [&](std::string* text) {
          sd_bus* bus = nullptr;
          sd_bus_error failure = SD_BUS_ERROR_NULL;
          sd_bus_message* reply = nullptr;
          int r = sd_bus_new(&bus);
          if (r >= 0) r = sd_bus_set_address(bus, session.busAddress.c_str());
          if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
          if (r >= 0) r = sd_bus_set_method_call_timeout(bus, 5'000'000);
          if (r >= 0) r = sd_bus_start(bus);
          if (r >= 0) {
            r = sd_bus_call_method(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                   "org.freedesktop.Notifications", "Notify", &failure, &reply, "susssasa{sv}i",
                                   "Quillharbor", 0u, "printer-error", summary.c_str(), body.c_str(), 0, 0, -1);
          }
          if (r < 0) {
            *text = sd_bus_error_is_set(&failure) ? std::string(failure.name) + ": " + failure.message
                                                  : std::string(std::strerror(-r));
          }
          sd_bus_message_unref(reply);
          sd_bus_error_free(&failure);
          sd_bus_flush_close_unref(bus);
          return r < 0 ? 1 : 0;
        },
        &said);
    if (result != 0 && error) *error = said;
    return result == 0;
  }

  std::vector<uid_t> usersWithActiveSessions() override {
    uid_t* uids = nullptr;
    const int count = sd_get_uids(&uids);
    std::vector<uid_t> result;
    for (int i = 0; i < count && uids != nullptr; ++i) {
      if (hasActiveSession(uids[i])) result.push_back(uids[i]);
    }
    std::free(uids);
    return result;
  }

 private:
  // Asked every few seconds for every user: logind only, no process started.
  static bool hasActiveSession(uid_t uid) {
    char** sessions = nullptr;
    const int count = sd_uid_get_sessions(uid, 1, &sessions);
    bool found = false;
    for (int i = 0; i < count && sessions != nullptr; ++i) {
      found = found || describe(uid, sessions[i], false).has_value();
      std::free(sessions[i]);
    }
    std::free(sessions);
    return found;
  }

  // What logind knows of the session's use: its seat and remoteness from
  // sd-login, its lock and idle hints over the system bus (unknown hints
  // count as in use).
  static SessionCandidate candidateOf(UserSession session) {
    SessionCandidate c;
    const char* id = session.id.c_str();
    c.remote = sd_session_is_remote(id) > 0;
    char* seat = nullptr;
    c.local = sd_session_get_seat(id, &seat) >= 0 && seat != nullptr && *seat != '\0';
    std::free(seat);
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) >= 0) {
      char* path = nullptr;
      if (sd_bus_path_encode("/org/freedesktop/login1/session", id, &path) >= 0) {
        const auto flag = [&](const char* property) {
          int value = 0;
          sd_bus_error error = SD_BUS_ERROR_NULL;
          const bool ok = sd_bus_get_property_trivial(bus, "org.freedesktop.login1", path,
                                                      "org.freedesktop.login1.Session", property, &error, 'b',
                                                      &value) >= 0;
          sd_bus_error_free(&error);
          return ok && value != 0;
        };
        c.locked = flag("LockedHint");
        c.idle = flag("IdleHint");
        std::uint64_t since = 0;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        if (sd_bus_get_property_trivial(bus, "org.freedesktop.login1", path, "org.freedesktop.login1.Session",
                                        "IdleSinceHint", &error, 't', &since) >= 0) {
          c.lastUsed = since;
        }
        sd_bus_error_free(&error);
        std::free(path);
      }
      sd_bus_unref(bus);
    }
    c.session = std::move(session);
    return c;
  }

  static std::optional<UserSession> describe(uid_t uid, const char* id, bool askManager) {
    if (sd_session_is_active(id) <= 0) return std::nullopt;
    char* typeText = nullptr;
    sd_session_get_type(id, &typeText);
    const std::string type = take(typeText);
    char* displayText = nullptr;
    sd_session_get_display(id, &displayText);
    UserSession s;
    s.id = id;
    s.uid = uid;
    s.display = take(displayText);
    s.runtimeDir = "/run/user/" + std::to_string(uid);
    if (type == "wayland") s.waylandDisplay = "wayland-0";
    if (s.display.empty() && s.waylandDisplay.empty()) return std::nullopt;
    // The runtime folder is the user's: a link there could name another
    // user's bus, which the program would then be given.
    struct stat st {};
    const std::string bus = s.runtimeDir + "/bus";
    if (::lstat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == uid) s.busAddress = "unix:path=" + bus;
    if (askManager && !s.busAddress.empty()) {
      takeDisplayFromManager(managerEnvironmentOfSession(uid, s.id, s.runtimeDir, s.busAddress), s);
    }
    return s;
  }
};

}  // namespace

void takeDisplayFromManager(const std::string& showEnvironment, UserSession& session) {
  std::istringstream lines(showEnvironment);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    // Quoted values need an escape the names and paths asked for never hold.
    if (value.rfind("$'", 0) == 0) continue;
    if (value.empty()) continue;
    if (name == "DISPLAY") session.display = value;
    else if (name == "WAYLAND_DISPLAY") session.waylandDisplay = value;
    else if (name == "XAUTHORITY" && value.front() == '/') session.xauthority = value;
  }
}

UserSessions& loginSessions() {
  static LoginSessions sessions;
  return sessions;
}

std::optional<std::size_t> ChooseSession(const std::vector<SessionCandidate>& candidates, std::string* why) {
  if (candidates.empty()) return std::nullopt;
  // Lower is better, criterion by criterion.
  const auto rank = [](const SessionCandidate& c) {
    return std::tuple {c.locked || c.idle ? 1 : 0, c.local ? 0 : 1, c.remote ? 1 : 0};
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const auto a = rank(candidates[i]);
    const auto b = rank(candidates[best]);
    if (a < b || (a == b && candidates[i].lastUsed > candidates[best].lastUsed)) best = i;
  }
  if (why != nullptr) {
    const SessionCandidate& c = candidates[best];
    *why = std::string(c.locked ? "locked" : c.idle ? "idle" : "in use") + ", " +
           (c.local ? "on a seat of this machine" : c.remote ? "remote" : "without a seat") +
           (candidates.size() > 1 ? ", best of " + std::to_string(candidates.size()) + " sessions" : std::string());
  }
  return best;
}

}  // namespace qh::platform
