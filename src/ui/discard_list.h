#pragma once
// The Changes panel's "Recently Discarded" section: the newest discards,
// each with a Restore control until it has been undone. Drawn only when
// there is something in it, so a repository never discarded from looks as
// it always did.

#include "toolkit/frame.h"
#include "ui/view_state.h"

namespace selvane::ui {

// Row geometry shared with the file sections above it.
struct ListRows {
  double header = 30, row = 30;
};

// Paints the section from `y` in the panel's list region and records a
// Restore hit for each restorable row; returns where the section ends.
double draw_discard_list(Frame& f, const app::SelvaneApp& app, ViewState& view, const Rect& panel, const ListRows& rows,
                         double y);

}  // namespace selvane::ui
