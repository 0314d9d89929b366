#pragma once
// Who is logged in where: the graphical session of one user, with what a
// program started in it needs to reach its display and bus.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qh::platform {

struct UserSession {
  std::string id;
  uid_t uid = 0;
  std::string display;         // X11 DISPLAY, when an X server serves the session
  std::string waylandDisplay;  // WAYLAND_DISPLAY, when a Wayland compositor does
  std::string runtimeDir;      // XDG_RUNTIME_DIR
  std::string busAddress;      // DBUS_SESSION_BUS_ADDRESS, when the user bus runs
  std::string xauthority;      // XAUTHORITY, when the display manager keeps the X cookie elsewhere than ~/.Xauthority
};

// DISPLAY, WAYLAND_DISPLAY and XAUTHORITY from the output of
// "systemctl --user show-environment" (NAME=value lines, odd values as
// $'...'), over what `session` holds already.
void takeDisplayFromManager(const std::string& showEnvironment, UserSession& session);

class UserSessions {
 public:
  virtual ~UserSessions() = default;
  // The active graphical session of that user; nothing when the user has
  // none (logged out, only a text console, or the seat shows somebody else).
  virtual std::optional<UserSession> activeSessionOf(uid_t uid) = 0;
  // The users with an active graphical session.
  virtual std::vector<uid_t> usersWithActiveSessions() = 0;
};

// systemd-logind's view through sd-login.
UserSessions& loginSessions();

}  // namespace qh::platform
