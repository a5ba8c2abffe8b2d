#pragma once
// The sheet over the window that shows all git said when it refused (a
// hook's two hundred lines of lint), in the monospace font, scrollable, with
// Copy and Close. The output can run to megabytes: a frame draws only the
// lines in view, from an index of line starts made once per output.

#include <vector>

#include "app/command_output.h"
#include "toolkit/a11y.h"
#include "toolkit/events.h"
#include "ui/view_state.h"

namespace selvane::ui {

void draw_output_sheet(Frame& f, const Rect& window, ViewState& view, const app::CommandOutput& output);
// Moves the text by `pixels` (positive: towards its end), within its length
// as the last frame laid it out.
void scroll_output_sheet(ViewState& view, double pixels);
// Up, Down, Page Up, Page Down, Home and End; false for any other key.
bool output_sheet_scroll_key(ViewState& view, vanto_ui::Key key);
// Copy puts the whole text on the clipboard; Close (or `close`) takes the
// sheet away.
void copy_output(ViewState& view, const app::CommandOutput& output);
// Acts on Copy or Close under the point; a press elsewhere does nothing (the
// sheet stays until it is closed). Returns whether it acted.
bool click_output_sheet(app::SelvaneApp& app, ViewState& view, double x, double y);
// The sheet with its whole text as its description, its buttons, and the
// lines in view as text nodes ("git.output.line:<n>", from 0).
void output_sheet_accessibility(const app::CommandOutput& output, const ViewState& view,
                                std::vector<vanto_ui::a11y::AccessNode>& out);

}  // namespace selvane::ui
