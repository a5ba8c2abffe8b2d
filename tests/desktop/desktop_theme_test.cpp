// The theme a window opens with: the decision on values, and the GTK theme's
// name as the user's settings give it.
#include "desktop/desktop_theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "fixture.h"

namespace vanto_ui::desktop_theme {
namespace {

// Short names keep each row of the table on one line.
constexpr auto L = ThemeKind::Light;
constexpr auto D = ThemeKind::Dark;

TEST(DesktopTheme, CommandLineThenPortalThenGtkThemeName) {
  // The rows read color_scheme 1 as dark, 2 as light, and 0 or an undefined value as no
  // preference.
  const struct {
    std::optional<ThemeKind> chosen;
    std::optional<uint32_t> color_scheme;
    const char* gtk_theme;
    ThemeKind expected;
  } cases[] = {
      {L, 1, "Adwaita-dark", L},  // --theme wins over both
      {D, 2, "Adwaita", D},
      {std::nullopt, 1, "", D},  // the portal's preference
      {std::nullopt, 2, "Adwaita-dark", L},
      {std::nullopt, 0, "Adwaita-dark", D},  // no preference: the theme's name
      {std::nullopt, 0, "Adwaita", L},
      {std::nullopt, 7, "Breeze-Dark", D},  // a value the portal does not define says nothing
      {std::nullopt, 7, "", L},
      {std::nullopt, std::nullopt, "Adwaita:dark", D},  // GTK_THEME's variant form
      {std::nullopt, std::nullopt, "Yaru-DARK", D},
      {std::nullopt, std::nullopt, "Darcula", L},
      {std::nullopt, std::nullopt, "", L},
  };
  for (const auto& c : cases) {
    // The failure message prints the row's inputs, so a failing row can be found in the table.
    EXPECT_EQ(choose(c.chosen, c.color_scheme, c.gtk_theme), c.expected)
        << (c.chosen ? (*c.chosen == D ? "dark" : "light") : "-") << " "
        << (c.color_scheme ? std::to_string(*c.color_scheme) : "-") << " '" << c.gtk_theme << "'";
  }
}

// The rows show the rules: spaces and quotes around the value go, CRLF endings are accepted, the
// last assignment wins, and only gtk-theme-name inside [Settings] counts.
TEST(DesktopTheme, GtkThemeNameFromSettingsIni) {
  const struct {
    const char* ini;
    const char* name;
  } cases[] = {
      {"[Settings]\ngtk-theme-name=Adwaita-dark\n", "Adwaita-dark"},
      {"[Settings]\n  gtk-theme-name = \"Arc-Dark\"  \n", "Arc-Dark"},
      {"[Settings]\r\ngtk-theme-name=Windows-dark\r\n", "Windows-dark"},
      {"[Settings]\ngtk-theme-name=First\ngtk-theme-name=Second-dark", "Second-dark"},
      {"# gtk-theme-name=Commented-dark\n[Settings]\ngtk-icon-theme-name=Papirus-Dark\n", ""},
      {"[Other]\ngtk-theme-name=Elsewhere-dark\n[Settings]\ngtk-font-name=Cantarell 11\n", ""},
      {"gtk-theme-name=NoGroup-dark\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(gtk_theme_name_in(c.ini), c.name) << c.ini;
}

TEST(DesktopTheme, GtkThemeNameFromTheEnvironmentElseTheSettingsFile) {
  // The temporary folder serves as HOME, so ~/.config in every case is inside it.
  selvane::test::TempDir home;
  const std::string xdg = home.path() + "/xdg";
  const struct {
    const char* gtk_env;     // GTK_THEME; nullptr for unset
    const char* xdg_config;  // XDG_CONFIG_HOME; nullptr for unset (then ~/.config)
    const char* file_under;  // where settings.ini is written: "xdg", "home" or nullptr
    const char* expected;
  } cases[] = {
      {"Adwaita:dark", "xdg", "xdg", "Adwaita:dark"},
      {nullptr, "xdg", "xdg", "FromXdg-dark"},
      {"", "xdg", "xdg", "FromXdg-dark"},
      {nullptr, nullptr, "home", "FromHome-dark"},
      {nullptr, "xdg", "home", ""},  // XDG_CONFIG_HOME set: ~/.config is not looked at
      {nullptr, "xdg", nullptr, ""},
  };
  for (const auto& c : cases) {
    // Both possible settings folders are removed before each case, so a file from an earlier case
    // cannot answer.
    std::filesystem::remove_all(home.path() + "/xdg");
    std::filesystem::remove_all(home.path() + "/.config");
    ::setenv("HOME", home.path().c_str(), 1);
    if (c.gtk_env)
      ::setenv("GTK_THEME", c.gtk_env, 1);
    else
      ::unsetenv("GTK_THEME");
    if (c.xdg_config)
      ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    // settings.ini goes under gtk-3.0 in either XDG_CONFIG_HOME or ~/.config, with a name showing
    // which one was read.
    if (c.file_under) {
      const bool under_xdg = std::string(c.file_under) == "xdg";
      const std::string dir = (under_xdg ? xdg : home.path() + "/.config") + "/gtk-3.0";
      std::filesystem::create_directories(dir);
      std::ofstream(dir + "/settings.ini")
          << "[Settings]\ngtk-theme-name=" << (under_xdg ? "FromXdg-dark" : "FromHome-dark") << "\n";
    }
    // The row with an empty GTK_THEME shows that an empty variable is passed over for the settings
    // file.
    EXPECT_EQ(gtk_theme_name(), c.expected) << (c.gtk_env ? c.gtk_env : "-") << " " << (c.xdg_config ? "xdg" : "-")
                                            << " " << (c.file_under ? c.file_under : "-");
  }
}

}  // namespace
}  // namespace vanto_ui::desktop_theme
