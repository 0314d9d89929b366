// What the hand-off takes from the user's service manager: the display the
// desktop runs on and where its X cookie is, which logind does not record.

#include <gtest/gtest.h>

#include "platform/UserSessions.h"

namespace qh::test {
namespace {

TEST(SessionEnvironment, DisplayAndCookieComeFromTheManagersEnvironment) {
  const struct {
    const char* desktop;
    std::string shown;  // "systemctl --user show-environment"
    std::string display, wayland, xauthority;
  } cases[] = {
      {"X11 under a display manager that keeps the cookie in the runtime folder",
       "HOME=/home/carol\nDISPLAY=:1\nXAUTHORITY=/run/user/994/gdm/Xauthority\nLANG=de_CH.UTF-8\n", ":1", "",
       "/run/user/994/gdm/Xauthority"},
      {"Wayland with an X server for older programs", "WAYLAND_DISPLAY=wayland-1\nDISPLAY=:0\n", ":0", "wayland-1", ""},
      {"a manager that knows nothing of the desktop", "HOME=/home/carol\nPATH=/usr/bin:/bin\n", ":9", "", ""},
      {"values that need quoting are no display", "DISPLAY=$'\\n:0'\nXAUTHORITY=relative/cookie\n", ":9", "", ""},
      {"no answer at all", "", ":9", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop);
    platform::UserSession session;
    session.display = ":9";  // what logind said
    platform::takeDisplayFromManager(c.shown, session);
    EXPECT_EQ(session.display, c.display);
    EXPECT_EQ(session.waylandDisplay, c.wayland);
    EXPECT_EQ(session.xauthority, c.xauthority);
  }
}

}  // namespace
}  // namespace qh::test

namespace qh::test {
namespace {

// Which of a user's sessions a document opens in: the one in use, a local
// seat before a remote session (an xrdp session left disconnected stays
// "active"), the most recently used among equals.
TEST(SessionChoice, TheSessionInUseOnThisMachineWins) {
  const auto session = [](const char* id, bool locked, bool idle, bool remote, bool local, std::uint64_t used) {
    platform::SessionCandidate c;
    c.session.id = id;
    c.locked = locked;
    c.idle = idle;
    c.remote = remote;
    c.local = local;
    c.lastUsed = used;
    return c;
  };
  const struct {
    const char* what;
    std::vector<platform::SessionCandidate> candidates;
    std::optional<std::string> chosen;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"one", {session("c1", true, true, true, false, 0)}, "c1"},
      {"a disconnected remote session before the seat in use",
       {session("rdp", false, true, true, false, 500), session("seat", false, false, false, true, 100)}, "seat"},
      {"a locked seat after a remote session in use",
       {session("seat", true, false, false, true, 900), session("rdp", false, false, true, false, 100)}, "rdp"},
      {"both in use: the local seat", {session("rdp", false, false, true, false, 900), session("seat", false, false, false, true, 1)},
       "seat"},
      {"equals: the most recently used",
       {session("older", false, false, false, true, 100), session("newer", false, false, false, true, 200)}, "newer"},
      {"all the same: the first", {session("first", false, false, false, true, 7), session("second", false, false, false, true, 7)},
       "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    const auto index = platform::ChooseSession(c.candidates, &why);
    ASSERT_EQ(index.has_value(), c.chosen.has_value());
    if (index) {
      EXPECT_EQ(c.candidates[*index].session.id, *c.chosen);
      EXPECT_FALSE(why.empty());
    }
  }
}

}  // namespace
}  // namespace qh::test
