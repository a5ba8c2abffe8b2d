/*
 * Decides whether the window opens light or dark. for_window returns the command line's theme when
 * one is given. Otherwise it asks the settings portal for the colour scheme and reads the GTK
 * theme name, from GTK_THEME or the user's GTK 3 settings.ini, then lets choose apply the order of
 * preference. choose and gtk_theme_name_in work on values alone and touch neither the environment
 * nor the bus.
 */
#include "desktop/desktop_theme.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop/settings_portal.h"

namespace vanto_ui::desktop_theme {

namespace {

// Whitespace is tested through unsigned char, so bytes above 127 never reach isspace as negative
// values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "Adwaita-Dark" lowers to "adwaita-dark" and matches; an empty name never matches, which makes
// the result light.
bool names_dark(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("dark") != std::string::npos;
}

// An unset variable and an empty one both come back as "".
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

ThemeKind choose(std::optional<ThemeKind> chosen, std::optional<uint32_t> color_scheme,
                 std::string_view gtk_theme_name) {
  if (chosen) return *chosen;
  // This compares the optional itself: an empty one equals neither 1 nor 2, so a missing portal
  // answer falls through to the GTK name, as 0 does.
  if (color_scheme == 1u) return ThemeKind::Dark;
  if (color_scheme == 2u) return ThemeKind::Light;
  return names_dark(gtk_theme_name) ? ThemeKind::Dark : ThemeKind::Light;
}

std::string gtk_theme_name_in(std::string_view settings_ini) {
  // GLib's key-file format: [groups], key=value lines, '#' comments. GTK
  // reads its keys from [Settings] only.
  bool in_settings = false;
  std::string name;
  while (!settings_ini.empty()) {
    const size_t end = settings_ini.find('\n');
    const std::string_view line = trim(settings_ini.substr(0, end));
    // Consumes the line and its newline; a last line with no newline takes the rest of the text
    // and ends the loop.
    settings_ini.remove_prefix(end == std::string_view::npos ? settings_ini.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other header, such as "[Settings-extra]", stops matching until "[Settings]" appears
      // again.
      in_settings = line == "[Settings]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_settings || eq == std::string_view::npos || trim(line.substr(0, eq)) != "gtk-theme-name") continue;
    std::string_view value = trim(line.substr(eq + 1));
    // One pair of surrounding quotes is removed: "\"Adwaita-dark\"" gives Adwaita-dark, while a
    // lone quote is kept.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    name = value;  // the last one counts, as in GLib
  }
  return name;
}

std::string gtk_theme_name() {
  if (std::string named = env("GTK_THEME"); !named.empty()) return named;
  std::string config = env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored in favour of $HOME/.config; with no HOME there is no
  // name.
  if (config.empty() || config.front() != '/') {
    const std::string home = env("HOME");
    if (home.empty()) return {};
    config = home + "/.config";
  }
  std::ifstream in(config + "/gtk-3.0/settings.ini");
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return gtk_theme_name_in(text.str());
}

ThemeKind for_window(std::optional<ThemeKind> chosen) {
  // The command line's choice needs no question to the bus.
  if (chosen) return *chosen;
  // Both arguments are evaluated before choose runs, so settings.ini is read even when the portal
  // has answered.
  return choose(std::nullopt, settings_portal::read_color_scheme(), gtk_theme_name());
}

}  // namespace vanto_ui::desktop_theme
