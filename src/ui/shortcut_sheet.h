#pragma once
// The sheet of keys that "?" shows over the window.

#include "toolkit/a11y.h"
#include "ui/view_state.h"

namespace selvane::ui {

void draw_shortcut_sheet(Frame& f, const Rect& window, ViewState& view);
vanto_ui::a11y::AccessNode shortcut_sheet_accessibility(const ViewState& view);

}  // namespace selvane::ui
