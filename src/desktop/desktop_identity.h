#pragma once
// Ties the window to the program's desktop entry: the desktop file name (the
// Wayland app id, and the hint X11 desktops match launchers by) and the icon
// of that name from the icon theme.

#include <string>

namespace vanto_ui {

// `application_id` names the installed "<id>.desktop" and the icon "<id>";
// an empty id leaves both alone. Call after ensure_gui.
void set_desktop_identity(const std::string& application_id);

}  // namespace vanto_ui
