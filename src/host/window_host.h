#pragma once
// The window: one raster window that owns the application and paints it
// through the same turn as the headless harness.

#include <memory>

#include "toolkit/app.h"
#include "toolkit/application.h"
#include "toolkit/persist.h"
#include "toolkit/theme.h"

namespace vanto_ui {

// Shows the window and runs the event loop until it closes; the exit status.
int run_window(app::App& toolkit_app, std::unique_ptr<Application> application,
               std::unique_ptr<persist::Document> document, uint32_t width, uint32_t height, ThemeKind theme);

}  // namespace vanto_ui
