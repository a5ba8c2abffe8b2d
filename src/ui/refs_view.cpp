#include "ui/refs_view.h"

#include "repo/text.h"
#include "toolkit/button.h"
#include "ui/draw_util.h"

namespace selvane::ui {
namespace {

namespace paint = vanto_ui::paint;
namespace surface = vanto_ui::surface;
using vanto_ui::Colors::lift;

// The card's frame, title and count; returns the inner rectangle for rows.
Rect section_card(Frame& f, const Rect& r, const char* title, size_t count) {
  const auto& th = f.theme;
  surface::card(f.scene, f.transform, r, th.surface, 10, th);
  const auto ts = ui_style(13, 2);
  text(f, title, r.x0 + 16, centred_top(f, ts, r.y0, 40), ts, th.text);
  const std::string n = std::to_string(count);
  const double bh = std::max(line_height(f, ui_style(12, 1)) + 2.5, 18.0);
  const double bx = r.x0 + 16 + text_width(f, title, ts) + 8;
  const double bw = text_width(f, n, ui_style(12)) + 12;
  const double by = r.y0 + (40 - bh) / 2;
  surface::card(f.scene, f.transform, {bx, by, bx + bw, by + bh}, lift(th, 0.72), bh / 2, th);
  text(f, n, bx + 6, centred_top(f, ui_style(12), by, bh), ui_style(12), th.text_muted);
  divider_h(f, r.x0 + 12, r.x1 - 12, r.y0 + 40, lift(th, 0.35));
  return {r.x0, r.y0 + 48, r.x1, r.y1 - 12};
}

void add_hit(ViewState& view, RefHit hit, const Rect& clip) {
  hit.rect = hit.rect.intersect(clip);
  if (!hit.rect.is_empty()) view.ref_hits.push_back(std::move(hit));
}

}  // namespace

void draw_refs_screen(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& c) {
  const auto& th = f.theme;
  const auto& s = app.snapshot;
  view.ref_hits.clear();
  paint::fill_rect(f.scene, f.transform, c, th.page);
  paint::fill_rect(f.scene, f.transform, {c.x0, c.y0, c.x1, c.y0 + 56}, th.surface);
  divider_h(f, c.x0, c.x1, c.y0 + 56, surface::edge_on(th, th.surface));
  text(f, s.head_label, c.x0 + 16, c.y0 + 12, ui_style(14), th.text);
  std::string upstream_state = "detached";
  for (const auto& b : s.branches) {
    if (!b.is_head) continue;
    upstream_state = b.upstream.value_or("no upstream") + "  \u2191" + std::to_string(b.ahead) + " \u2193" +
                     std::to_string(b.behind);
    break;
  }
  text(f, upstream_state, c.x0 + 16, c.y0 + 32, ui_style(11.5), th.text_muted);

  // Remote buttons, right to left: Push, Pull, Fetch.
  double right = c.x1 - 16;
  const char* labels[] = {"Fetch", "Pull", "Push"};
  for (int op = 2; op >= 0; --op) {
    const double w = std::max(text_width(f, labels[op], ui_style(12, 1)) + 32, 72.0);
    const Rect r{right - w, c.y0 + 13, right, c.y0 + 43};
    const bool hover = static_cast<int>(app.hovered_remote) == op;
    vanto_ui::Button::paint(f, 1, 6, labels[op], r, hover, false, 12, 1, op == 2 ? 1 : 0);
    view.ref_hits.push_back({RefHit::Remote, r, {}, static_cast<size_t>(op)});
    right = r.x0 - 8;
  }
  view.branch_input_rect = {};
  view.branch_button_rect = {};
  if (app.is_real_repository()) {
    Rect input{std::max(c.x1 - 558, c.x0 + 180), c.y0 + 14, c.x1 - 378, c.y0 + 42};
    if (input.width() < 60) input = {};
    view.branch_input_rect = input;
    view.branch_button_rect = {c.x1 - 370, c.y0 + 14, c.x1 - 300, c.y0 + 42};
    vanto_ui::Button::paint(f, 1, 6, "Branch", view.branch_button_rect, false,
                            trim(app.branch_input.text()).empty(), 12, 1, 1);
  }
  app.branch_input.apply_layout_external(view.branch_input_rect);
  app.branch_input.draw(f);

  const double bt = c.y0 + 72, bb = c.y1 - 16, bl = c.x0 + 16;
  const double cw = (c.x1 - c.x0 - 48) / 2, rh = (bb - bt - 16) / 2;

  {  // Branches
    const Rect in = section_card(f, {bl, bt, bl + cw, bt + rh}, "Branches", s.branches.size());
    f.scene.push_clip(f.transform, in);
    const double K = in.x1 - 16;
    double y = in.y0 + 4;
    for (const auto& b : s.branches) {
      if (y > in.y1 - 18) break;
      const Color dot = b.is_head ? th.accent : b.is_remote ? th.positive : th.text_muted;
      paint::fill_round(f.scene, f.transform, {in.x0 + 16, y + 6, in.x0 + 22, y + 12}, dot, 3);
      const auto ns = ui_style(12.5, b.is_head ? 2 : 0);
      text_fit(f, b.name, in.x0 + 30, y, ns, b.is_head ? th.accent : th.text, in.x1 - in.x0 - 170);
      const bool deletable = !b.is_head && !b.is_remote;
      if (deletable) {
        text(f, "\u2715", K - 14, y, ui_style(12, 1), th.danger);
        add_hit(view, {RefHit::Delete, {K - 16, y, K, y + 16}, b.name, 0}, in);
      }
      const double id_right = deletable ? K - 24 : K;
      const double id_w = text_width(f, b.target_short, mono(11));
      text(f, b.target_short, id_right - id_w, y + 1, mono(11), th.text_subtle);
      if (b.ahead != 0 || b.behind != 0) {
        const std::string arrows = "\u2191" + std::to_string(b.ahead) + " \u2193" + std::to_string(b.behind);
        const double aw = text_width(f, arrows, ui_style(10.5));
        text(f, arrows, id_right - id_w - 10 - aw, y + 1, ui_style(10.5), th.text_muted);
      }
      if (!b.is_head)
        add_hit(view, {RefHit::Checkout, {in.x0, y - 2, deletable ? K - 16 - th.space_gap : K, y + 20}, b.name, 0}, in);
      y += 26;
    }
    f.scene.pop_clip();
  }
  {  // Tags
    const Rect in = section_card(f, {bl + cw + 16, bt, bl + 2 * cw + 16, bt + rh}, "Tags", s.tags.size());
    f.scene.push_clip(f.transform, in);
    const double Bh = std::max(line_height(f, ui_style(12, 1)) + 2.5, 18.0);
    double y = in.y0 + 4;
    for (const auto& t : s.tags) {
      if (y > in.y1 - Bh) break;
      const double pw = text_width(f, t.name, ui_style(12)) + 12;
      paint::fill_round(f.scene, f.transform, {in.x0 + 16, y, in.x0 + 16 + pw, y + Bh}, th.warning.with_alpha(220 / 255.0), Bh / 2);
      text(f, t.name, in.x0 + 22, centred_top(f, ui_style(12), y, Bh), ui_style(12), th.page);
      const double id_w = text_width(f, t.target_short, mono(11));
      text(f, t.target_short, in.x1 - 16 - id_w, centred_top(f, mono(11), y, Bh), mono(11), th.text_subtle);
      if (t.message)
        text_fit(f, *t.message, in.x0 + 16 + pw + 16, centred_top(f, ui_style(11), y, Bh), ui_style(11), th.text_muted,
                 in.x1 - in.x0 - pw - 98);
      y += std::max(Bh + 10, 28.0);
    }
    f.scene.pop_clip();
  }
  {  // Stashes
    const Rect in = section_card(f, {bl, bt + rh + 16, bl + cw, bb}, "Stashes", s.stashes.size());
    f.scene.push_clip(f.transform, in);
    if (s.stashes.empty()) text(f, "No stashed changes", in.x0 + 16, in.y0 + 6, ui_style(12), th.text_subtle);
    double y = in.y0 + 4;
    for (const auto& st : s.stashes) {
      if (y > in.y1 - 18) break;
      const std::string label = "stash@{" + std::to_string(st.index) + "}";
      text(f, label, in.x0 + 16, y + 1, mono(11), th.accent);
      const double lw = text_width(f, label, mono(11));
      text_fit(f, st.message, in.x0 + 16 + lw + 8, y, ui_style(12), th.text, in.x1 - in.x0 - lw - 90);
      const double aw = text_width(f, "Apply", ui_style(11, 1));
      text(f, "Apply", in.x1 - 14 - aw, y + 1, ui_style(11, 1), th.accent);
      add_hit(view, {RefHit::Apply, {in.x1 - 14 - aw - 6, y - 2, in.x1, y + 18}, {}, st.index}, in);
      y += 26;
    }
    f.scene.pop_clip();
  }
  {  // Remotes
    const Rect in = section_card(f, {bl + cw + 16, bt + rh + 16, bl + 2 * cw + 16, bb}, "Remotes", s.remotes.size());
    f.scene.push_clip(f.transform, in);
    double y = in.y0 + 4;
    for (const auto& r : s.remotes) {
      if (y > in.y1 - 28) break;
      text(f, r.name, in.x0 + 16, y, ui_style(12.5, 1), th.text);
      text_fit(f, r.url, in.x0 + 16, y + 16, ui_style(11), th.text_muted, in.x1 - in.x0 - 32);
      y += 40;
    }
    f.scene.pop_clip();
  }
}

app::RemoteButton remote_button_at(const ViewState& view, double x, double y) {
  for (const RefHit& h : view.ref_hits)
    if (h.kind == RefHit::Remote && h.rect.contains(x, y)) return static_cast<app::RemoteButton>(h.number);
  return app::RemoteButton::None;
}

bool click_refs_screen(app::SelvaneApp& app, ViewState& view, double x, double y) {
  if (view.branch_button_rect.contains(x, y)) {
    app.create_branch_from_input();
    return true;
  }
  for (const RefHit& h : view.ref_hits) {
    if (!h.rect.contains(x, y)) continue;
    switch (h.kind) {
      case RefHit::Remote: {
        const auto kind = static_cast<remote::RemoteKind>(h.number);
        if (!app.is_real_repository()) {
          // The sample has nothing to talk to: Pull and Push only settle the counts.
          for (auto& b : app.snapshot.branches) {
            if (!b.is_head) continue;
            if (kind == remote::RemoteKind::Pull) b.behind = 0;
            if (kind == remote::RemoteKind::Push) b.ahead = 0;
          }
          break;
        }
        if (auto started = app.start_remote_operation(kind, std::nullopt, std::nullopt); !started)
          app.notice = started.error();
        break;
      }
      case RefHit::Checkout: app.reference_operation(app::RefOp::Checkout, h.name); break;
      case RefHit::Delete: app.reference_operation(app::RefOp::Delete, h.name); break;
      case RefHit::Apply: app.reference_operation(app::RefOp::ApplyStash, "", h.number); break;
    }
    return true;
  }
  return false;
}

void refs_accessibility(const app::SelvaneApp& app, const ViewState& view, std::vector<vanto_ui::a11y::AccessNode>& out) {
  using vanto_ui::a11y::AccessNode;
  using vanto_ui::a11y::Role;
  for (const RefHit& h : view.ref_hits) {
    AccessNode node;
    node.role = Role::Button;
    node.rect = h.rect;
    switch (h.kind) {
      case RefHit::Remote: {
        static const char* ids[] = {"git.remote.fetch", "git.remote.pull", "git.remote.push"};
        static const char* names[] = {"Fetch from remote", "Pull from remote", "Push to remote"};
        node.id = ids[h.number];
        node.name = names[h.number];
        break;
      }
      case RefHit::Checkout:
        node.id = "git.branch.checkout:" + h.name;
        node.name = "Check out " + h.name;
        break;
      case RefHit::Delete:
        node.id = "git.branch.delete:" + h.name;
        node.name = "Delete " + h.name;
        break;
      case RefHit::Apply:
        node.id = "git.stash.apply:" + std::to_string(h.number);
        node.name = "Apply stash " + std::to_string(h.number);
        break;
    }
    out.push_back(std::move(node));
  }
  if (!view.branch_input_rect.is_empty()) {
    AccessNode input = app.branch_input.accessibility();
    input.id = "git.new-branch-name";
    input.name = "New branch name";
    out.push_back(std::move(input));
  }
  if (!view.branch_button_rect.is_empty()) {
    AccessNode button;
    button.role = Role::Button;
    button.id = "git.create-branch";
    button.name = "Create branch";
    button.rect = view.branch_button_rect;
    out.push_back(std::move(button));
  }
}

}  // namespace selvane::ui
