#pragma once
// The theme a window opens with when the command line names none: the
// desktop's light or dark preference, asked of the settings portal first and
// read from the GTK theme's name otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/theme.h"

namespace vanto_ui::desktop_theme {

// The decision, on values alone. `chosen` is the command line's --theme and
// wins; then the portal's color-scheme (1 prefers dark, 2 prefers light,
// 0 or anything else says nothing); then a GTK theme whose name contains
// "dark" in any case ("Adwaita-dark", "Adwaita:dark"); light otherwise.
ThemeKind choose(std::optional<ThemeKind> chosen, std::optional<uint32_t> color_scheme,
                 std::string_view gtk_theme_name);

// gtk-theme-name from the [Settings] group of a GTK settings.ini text; "" when
// it names none.
std::string gtk_theme_name_in(std::string_view settings_ini);

// GTK_THEME when set, else gtk-theme-name from the user's GTK 3 settings
// ($XDG_CONFIG_HOME, default ~/.config, then gtk-3.0/settings.ini).
std::string gtk_theme_name();

// The window's theme: `chosen` as it is, else the desktop's preference. Asks
// the portal over the session bus (briefly; see settings_portal.h), so call
// it once, after the GUI application exists.
ThemeKind for_window(std::optional<ThemeKind> chosen);

}  // namespace vanto_ui::desktop_theme
