#pragma once
// The diff side of the Changes screen: a header with the file, its counts and
// the Discard file control, and the diff unified (with hunk controls) or split.

#include "toolkit/frame.h"
#include "ui/view_state.h"

namespace selvane::ui {

// The selected file's diff, or null.
const FileDiff* selected_diff(const app::SelvaneApp& app);
double diff_header_height(Frame& f);
void draw_diff_side(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& area);
// diff_digest of `d`, worked out once per diff shown.
uint64_t shown_file_digest(const app::SelvaneApp& app, ViewState& view, const FileDiff& d);
// hunk_digest of hunk `hunk` of `d`, from the same once-per-diff work.
uint64_t shown_hunk_digest(const app::SelvaneApp& app, ViewState& view, const FileDiff& d, size_t hunk);
// The hunk and control under a point, or none.
const HunkHit* hunk_at(const ViewState& view, double x, double y);
// Clicks that the diff side takes (Discard file, hunk controls); false otherwise.
// Puts the "Discard file?" question to the user for the selected file.
void ask_to_discard_file(app::SelvaneApp& app);
// `clicks` is 2 for the second press of a double-click, which never confirms
// a discard.
bool click_diff(app::SelvaneApp& app, ViewState& view, double x, double y, int clicks);
// A press on a hunk's control (`hit` as drawn, or as a key names it): stage
// or unstage the hunk, ask to discard it then discard it, or act on its
// picked lines. Refused with a notice when the hunk is no longer shown.
void press_hunk_control(app::SelvaneApp& app, ViewState& view, const HunkHit& hit, int clicks);
// Largest allowed diff scroll offset for the selected file, or for `d`.
double max_diff_scroll(const app::SelvaneApp& app, const ViewState& view);
double max_scroll_of(const app::SelvaneApp& app, const ViewState& view, const FileDiff* d);

// The pieces of a diff side, for the Changes screen and the History screen's
// commit diff alike.
struct DiffPanes {
  Rect header, body;
};
// Fills the header band and the body of `area`, recording both in the view.
DiffPanes diff_panes(Frame& f, ViewState& view, const Rect& area);
// "+a  −r" at the header's right; returns its width.
double draw_diff_counts(Frame& f, const Rect& header, const FileDiff& d);
// The path ("old  →  new" for a rename) at the header's left, `width` at most.
void draw_diff_label(Frame& f, const Rect& header, const FileDiff& d, double width);
// Hunks gets the stage, unstage and discard controls (in either layout);
// ReadOnly draws the lines alone.
enum class DiffControls { Hunks, ReadOnly };
void draw_diff_body(Frame& f, app::SelvaneApp& app, ViewState& view, const FileDiff& d, const Rect& body, double scroll,
                    DiffControls controls);

struct SplitRow {
  const DiffLine* left = nullptr;
  const DiffLine* right = nullptr;
};
// Removed runs pair with the added run that follows; other lines fill both sides.
std::vector<SplitRow> split_rows(const FileDiff& diff);

void diff_accessibility(const app::SelvaneApp& app, const ViewState& view,
                        std::vector<vanto_ui::a11y::AccessNode>& out);

}  // namespace selvane::ui
