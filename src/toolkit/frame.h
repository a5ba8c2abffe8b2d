#pragma once
// Everything a frame's painting needs, handed to the application's draw.

#include "toolkit/scene.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"

namespace vanto_ui {

struct Frame {
  Scene& scene;
  Affine transform;
  TextRenderer& text;
  const Theme& theme;
};

}  // namespace vanto_ui
