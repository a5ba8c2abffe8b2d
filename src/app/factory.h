#pragma once
// The application factory: which repository to show, from the environment and
// the working directory.

#include <memory>

#include "app/selvane_app.h"

namespace selvane::app {

// SELVANE_SAMPLE: the built-in sample. Otherwise the repository found from
// SELVANE_REPO or the working directory, or the empty state with the working
// directory offered in the path input.
std::unique_ptr<SelvaneApp> make_application();
// The same for the window: it shows at once and fills in when the first read
// ends; operations wait for their reloads only briefly.
std::unique_ptr<SelvaneApp> make_window_application();
// The empty state with nothing filled in.
std::unique_ptr<SelvaneApp> make_empty_application();

}  // namespace selvane::app
