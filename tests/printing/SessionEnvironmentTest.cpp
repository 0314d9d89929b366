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
