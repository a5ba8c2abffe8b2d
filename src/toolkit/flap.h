#pragma once
// The navigation flap's state: how open it is, and what the user asked for.

#include <cstdint>

namespace vanto_ui::nav_split {

enum class Preference : uint8_t { Closed = 0, Open = 1, Automatic = 2 };
enum class OverlayMode : uint8_t { No = 0, Yes = 1, NotSet = 2 };

struct FlapState {
  double openness = 1;  // 0 closed .. 1 open
  Preference preference = Preference::Automatic;
  OverlayMode last_overlay = OverlayMode::NotSet;
  bool default_open = true;

  // How much of the panel shows: the openness itself, 0..1.
  double reveal() const;
  // Where a sliding panel stands: eased so it arrives quickly and settles
  // gently, 0..1.
  double slide() const;
};

}  // namespace vanto_ui::nav_split
