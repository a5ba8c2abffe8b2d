// The window opens in the desktop's light or dark preference, as the settings
// portal on the session bus gives it, when the command line names no theme.

#include <gtest/gtest.h>

#include <QColor>

#include "fixture.h"
#include "live_window.h"
#include "session_bus.h"
#include "toolkit/theme.h"

namespace selvane::test {
namespace {

TEST(RealWindowTheme, FollowsTheDesktopsPreference) {
  XServer x;
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const struct {
    const char* portal;
    const char* gtk_theme;
    const vanto_ui::Theme& theme;
  } cases[] = {
      {"current 1", "Adwaita", vanto_ui::Theme::dark()},
      {"current 2", "Adwaita-dark", vanto_ui::Theme::light()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portal);
    SessionBus bus;
    FakeSettingsPortal portal(bus, c.portal);
    LiveWindow w(x, SELVANE_BINARY, repo.root(),
                 {1280, 800, 1, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"GTK_THEME", c.gtk_theme}}});
    if (::testing::Test::HasFailure()) return;
    // The header band's corner is the theme's surface colour.
    const QColor corner = w.grab().pixelColor(1, 1);
    const vanto_ui::Color want = c.theme.surface;
    EXPECT_EQ(corner, QColor(want.r, want.g, want.b));
  }
}

}  // namespace
}  // namespace selvane::test
