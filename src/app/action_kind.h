#pragma once
// The typed-action kind "selvane.action": a decoded view-setting change that
// applies itself to the persisted settings.

#include "toolkit/app.h"

namespace selvane::app {

void register_action_kind(vanto_ui::app::ActionRegistry& registry);

}  // namespace selvane::app
