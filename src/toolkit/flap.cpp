/*
 * Clamps the flap's openness to 0..1 and eases it with a cubic curve for sliding.
 */
#include "toolkit/flap.h"

#include <algorithm>

namespace vanto_ui::nav_split {

double FlapState::reveal() const { return std::clamp(openness, 0.0, 1.0); }

double FlapState::slide() const {
  const double t = 1.0 - reveal();
  return 1.0 - t * t * t;
}

}  // namespace vanto_ui::nav_split
