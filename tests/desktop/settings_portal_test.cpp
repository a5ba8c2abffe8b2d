// The settings portal asked over a real session bus: a private dbus-daemon
// with a stand-in portal on it, one bus per case.
#include "desktop/settings_portal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "desktop/desktop_theme.h"
#include "session_bus.h"
#include "toolkit/render.h"

namespace vanto_ui {
namespace {

using selvane::test::FakeSettingsPortal;
using selvane::test::SessionBus;

enum class Reach { Address, RuntimeDir };

TEST(SettingsPortal, ColourSchemeAndWindowThemeFromThePortalOnTheSessionBus) {
  ensure_gui(GuiMode::Headless);
  const struct {
    const char* portal;  // the stand-in's behaviour; nullptr for no portal on the bus
    Reach reach;         // DBUS_SESSION_BUS_ADDRESS, or only XDG_RUNTIME_DIR/bus
    const char* gtk_theme;
    std::optional<uint32_t> scheme;
    ThemeKind window;
  } cases[] = {
      {"current 1", Reach::Address, "", 1, ThemeKind::Dark},
      {"current 2", Reach::Address, "Adwaita-dark", 2, ThemeKind::Light},  // the portal outranks the name
      {"current 0", Reach::Address, "Adwaita-dark", 0, ThemeKind::Dark},   // no preference: the name
      {"old 1", Reach::Address, "", 1, ThemeKind::Dark},                   // only Read, value wrapped twice
      {"current 1", Reach::RuntimeDir, "", 1, ThemeKind::Dark},
      {"silent", Reach::Address, "Adwaita-dark", std::nullopt, ThemeKind::Dark},  // given up after the timeout
      {nullptr, Reach::Address, "", std::nullopt, ThemeKind::Light},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.portal ? c.portal : "no portal") +
                 (c.reach == Reach::Address ? " by address" : " by runtime dir"));
    SessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    std::unique_ptr<FakeSettingsPortal> portal;
    if (c.portal) portal = std::make_unique<FakeSettingsPortal>(bus, c.portal);
    if (c.reach == Reach::Address) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
      ::setenv("XDG_RUNTIME_DIR", bus.runtime_dir().c_str(), 1);
    }
    ::setenv("GTK_THEME", c.gtk_theme, 1);
    EXPECT_EQ(settings_portal::read_color_scheme(), c.scheme);
    EXPECT_EQ(desktop_theme::for_window(std::nullopt), c.window);
    // The command line's choice stands whatever the desktop says.
    EXPECT_EQ(desktop_theme::for_window(ThemeKind::Light), ThemeKind::Light);
  }
}

TEST(SettingsPortal, NoSessionBusMeansNoAnswer) {
  ensure_gui(GuiMode::Headless);
  selvane::test::TempDir runtime;  // no "bus" socket in it
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  for (const char* dir : {runtime.path().c_str(), static_cast<const char*>(nullptr)}) {
    if (dir)
      ::setenv("XDG_RUNTIME_DIR", dir, 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(settings_portal::read_color_scheme(), std::nullopt) << (dir ? dir : "no XDG_RUNTIME_DIR");
  }
  // A bus address where no bus listens.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime.path() + "/gone").c_str(), 1);
  EXPECT_EQ(settings_portal::read_color_scheme(), std::nullopt);
}

}  // namespace
}  // namespace vanto_ui
