// Sessions from systemd-logind (sd-login). A session counts when logind
// says it is active and it has a display: an X11 display name, or a Wayland
// session, whose compositor's socket is "wayland-0" in the runtime folder
// unless the session's leader says otherwise (logind does not record it).

#include <systemd/sd-login.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "UserSessions.h"

namespace qh::platform {

namespace {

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
    std::optional<UserSession> found;
    for (int i = 0; i < count && sessions != nullptr; ++i) {
      if (!found) found = describe(uid, sessions[i]);
      std::free(sessions[i]);
    }
    std::free(sessions);
    return found;
  }

  std::vector<uid_t> usersWithActiveSessions() override {
    uid_t* uids = nullptr;
    const int count = sd_get_uids(&uids);
    std::vector<uid_t> result;
    for (int i = 0; i < count && uids != nullptr; ++i) {
      if (activeSessionOf(uids[i])) result.push_back(uids[i]);
    }
    std::free(uids);
    return result;
  }

 private:
  static std::optional<UserSession> describe(uid_t uid, const char* id) {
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
    struct stat st {};
    const std::string bus = s.runtimeDir + "/bus";
    if (::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) s.busAddress = "unix:path=" + bus;
    return s;
  }
};

}  // namespace

UserSessions& loginSessions() {
  static LoginSessions sessions;
  return sessions;
}

}  // namespace qh::platform
