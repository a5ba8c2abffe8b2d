#include "main/shots.h"
#include "main/window_app.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/env.h"
#include "app/factory.h"
#include "app/stage_commit.h"
#include "repo/diff/diff_digest.h"
#include "sample/sample_branch.h"
#include "sample/sample_discards.h"
#include "toolkit/headless.h"
#include "toolkit/shown_text.h"
#include "ui/diff_view.h"

namespace selvane::shots {

std::unique_ptr<app::SelvaneApp> make_shot_app(bool narrow, const std::optional<std::string>& name) {
  if (!app::env_raw_set("SELVANE_REPO")) ::setenv("SELVANE_SAMPLE", "1", 1);
  if (narrow) ::setenv("SELVANE_FLAP_OPEN", "1", 1);
  if (name == "empty") return app::make_empty_application();
  auto a = app::make_application();
  if (name == "split") {
    a->settings.diff_layout = app::DiffLayout::Split;
    a->split_forced = true;
  } else if (name == "history") {
    a->set_screen(app::Screen::History);
  } else if (name == "branches") {
    a->set_screen(app::Screen::Branches);
  } else if (name == "commit") {
    a->commit_input.set_text("Flush the blur pass before presenting");
  } else if (name == "discard") {
    ui::ask_to_discard_file(*a);
  } else if (name == "amend") {
    // HEAD of the sample's main is a merge: amend the feature branch's tip.
    sample::check_out(a->snapshot, "feature/wgpu-pipeline");
    a->set_amend(true);
  } else if (name == "commit-diff") {
    // "Add compute blur pass" and the change it made to scene.rs.
    a->set_screen(app::Screen::History);
    a->selected_commit = 1;
    a->open_commit_file(1);
  } else if (name == "line-selection") {
    // The first three changed lines of app.rs picked (two removed, one
    // added), with the line cursor on the last of them.
    a->select_change(ChangeArea::Unstaged, 0);
    if (const FileDiff* d = ui::selected_diff(*a)) {
      auto& picked = a->line_selection;
      picked = {d->path, a->selected_area, diff_digest(*d), {}, std::nullopt, std::nullopt};
      for (size_t i = 0; i < d->lines.size() && picked.lines.size() < 3; ++i)
        if (app::pickable(*d, i)) picked.lines.push_back(i);
      if (!picked.lines.empty()) picked.cursor = picked.anchor = picked.lines.back();
    }
  } else if (name == "undo") {
    // Just after a discard: the notice with its Undo, the list under the files.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    a->discards = sample::sample_discards(now);
    a->undo_offer = app::undo_offer_for(a->discards.front());
  }
  return a;
}

vanto_ui::launch::PreOutcome pre_handler(const vanto_ui::launch::LaunchArgs& args) {
  using vanto_ui::launch::PreOutcome;
  using vanto_ui::launch::PreOutcomeKind;
  if (auto message = args.value("--stage-commit")) {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    const std::string path = app::env_text("SELVANE_REPO").value_or(ec ? std::string(".") : cwd.string());
    auto id = app::stage_all_and_commit(path, *message);
    if (!id) return {PreOutcomeKind::Error, id.error()};
    std::cout << "selvane: committed " << *id << " to " << vanto_ui::terminal_text(path) << "\n";
    return {PreOutcomeKind::Handled, {}};
  }
  if (auto out = args.value("--shots-narrow")) {
    auto harness = vanto_ui::headless::FrameHarness::new_with_theme(
        vanto_ui::state::State::create(), std::make_unique<WindowApp>(make_shot_app(true, args.screenshot)), 680, 860,
        vanto_ui::launch::shot_theme(args));
    // A PNG that cannot be written is an error, not a line saying it was.
    if (auto written = harness.render_png(*out); !written) return {PreOutcomeKind::Error, written.error()};
    std::cout << "selvane: wrote shot to " << *out << "\n";
    return {args.then_window ? PreOutcomeKind::NotHandled : PreOutcomeKind::Handled, {}};
  }
  return {};
}

}  // namespace selvane::shots
