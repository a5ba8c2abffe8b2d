#pragma once
// The sheet of keys that "?" shows over the window: the described rows of the
// window's key table, in the table's order.

#include <span>

#include "toolkit/a11y.h"
#include "ui/key_table.h"
#include "ui/view_state.h"

namespace selvane::ui {

void draw_shortcut_sheet(Frame& f, const Rect& window, ViewState& view, std::span<const KeyBinding> keys);
vanto_ui::a11y::AccessNode shortcut_sheet_accessibility(const ViewState& view, std::span<const KeyBinding> keys);

}  // namespace selvane::ui
