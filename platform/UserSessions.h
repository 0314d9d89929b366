#pragma once
// Who is logged in where: the graphical session of one user, with what a
// program started in it needs to reach its display and bus.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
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

// One of a user's active graphical sessions, with what decides whether a
// document should open there.
struct SessionCandidate {
  UserSession session;
  bool locked = false;          // the screen is locked
  bool idle = false;            // nobody has used it for a while (logind's idle hint)
  bool remote = false;          // a remote login (xrdp and the like), maybe disconnected
  bool local = false;           // on a seat of this machine
  std::uint64_t lastUsed = 0;   // logind's idle-since hint (microseconds): the last change of use
};

// The session a document goes to: the one in use (active, unlocked, not
// idle) before the others, a local seat before a remote session, the most
// recently used among equals; the earliest listed when all else is equal.
// Nothing for no candidates. `why` says what decided.
std::optional<std::size_t> ChooseSession(const std::vector<SessionCandidate>& candidates, std::string* why = nullptr);

class UserSessions {
 public:
  virtual ~UserSessions() = default;
  // The active graphical session of that user; nothing when the user has
  // none (logged out, only a text console, or the seat shows somebody else).
  virtual std::optional<UserSession> activeSessionOf(uid_t uid) = 0;
  // The users with an active graphical session.
  virtual std::vector<uid_t> usersWithActiveSessions() = 0;
  // A desktop notification in that session (org.freedesktop.Notifications
  // on its bus, sent as the user, waited for at most a few seconds); false
  // and the reason when nobody took it.
  virtual bool notify(const UserSession& session, const std::string& summary, const std::string& body,
                      std::string* error) = 0;
};

// systemd-logind's view through sd-login.
UserSessions& loginSessions();

}  // namespace qh::platform
