#pragma once
// The desktop's colour-scheme preference from the freedesktop settings portal
// (org.freedesktop.portal.Settings, "org.freedesktop.appearance"
// "color-scheme") on the session bus.

#include <chrono>
#include <cstdint>
#include <optional>

namespace vanto_ui::settings_portal {

// How long start-up waits for the portal before it goes on without it.
inline constexpr std::chrono::milliseconds kPortalTimeout{250};

// The portal's answer (0 no preference, 1 dark, 2 light), or none when there
// is no session bus, no portal on it, or no answer within `timeout`. Uses
// DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when that socket
// exists; it never starts a bus of its own.
std::optional<uint32_t> read_color_scheme(std::chrono::milliseconds timeout = kPortalTimeout);

}  // namespace vanto_ui::settings_portal
