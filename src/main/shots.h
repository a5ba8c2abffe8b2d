#pragma once
// Screenshot mode: the named screenshots, and the command-line flags that run
// without a window ("--stage-commit", "--shots-narrow").

#include <memory>
#include <optional>
#include <string>

#include "app/selvane_app.h"
#include "host/launch.h"

namespace selvane::shots {

// The application for a screenshot name (absent: the normal application).
std::unique_ptr<app::SelvaneApp> make_shot_app(bool narrow, const std::optional<std::string>& name);
vanto_ui::launch::PreOutcome pre_handler(const vanto_ui::launch::LaunchArgs& args);

}  // namespace selvane::shots
