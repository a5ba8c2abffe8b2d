// The wrappers of the Branches screen and of the operations automation runs
// on references: create, check out, delete a branch; save and apply a stash.
// A checkout and a stash rewrite the working tree, which takes long on a
// large one: they run beside the window, as a commit does, saying what they
// do on the status line (a checkout with Cancel).
#include <algorithm>
#include <memory>

#include "app/selvane_app.h"
#include "repo/ops/local_ops.h"
#include "repo/text.h"

namespace selvane::app {
namespace {

RunWatch watch_of(LocalJob::Control& control) {
  return RunWatch{control.cancel(), [&control](const std::string& now) { control.busy_with(now); }};
}

// The most lines of a refusal the status line shows in place of the sheet.
constexpr long kStatusLines = 4;

std::string commits(size_t n) { return std::to_string(n) + " commit" + (n == 1 ? "" : "s"); }

}  // namespace

void SelvaneApp::show_refusal(const std::string& title, const OpError& error) {
  const std::string text = error.full_text();
  if (!needs_whole_view(text)) {
    notice = text;
    return;
  }
  // git's refusal can run to many lines (a hook's report, git switch's
  // hints): the status line says how it ended, the sheet shows all of it.
  notice = title + " failed: " + summary_line(text);
  command_output = CommandOutput{title, text, *notice};
}

void SelvaneApp::create_branch_from_input() {
  if (refuse_if_busy() || !repo_root) return;
  const std::string name(trim(branch_input.text()));
  if (name.empty()) return;
  auto result = create_branch(*repo_root, name, std::nullopt, AfterCreate::CheckOut);
  apply_result(result);
  if (result) {
    branch_input.set_text("");
    set_focus(Input::None);
  }
}

void SelvaneApp::delete_branch_asking(const std::string& name, bool answer) {
  if (refuse_if_busy() || !repo_root) return;
  const auto asked = std::move(pending_branch_delete);
  pending_branch_delete.reset();
  if (answer && asked && asked->branch == name && asked->shown)
    return apply_result(delete_branch(*repo_root, name, BranchDeletion::Force));
  auto lost = commits_only_on(*repo_root, name);
  if (!lost) return apply_result(std::unexpected(lost.error()));
  if (*lost == 0) return apply_result(delete_branch(*repo_root, name));
  pending_branch_delete = PendingBranchDelete{name, *lost, false};
}

void SelvaneApp::start_checkout(RefOp op, const std::string& name) {
  const auto shown = std::find_if(snapshot.branches.begin(), snapshot.branches.end(),
                                  [&](const BranchInfo& b) { return b.name == name; });
  const bool as_switch = op == RefOp::Checkout && shown != snapshot.branches.end() && shown->is_remote;
  std::string doing = "checking out " + name;
  std::string title = "git checkout";
  if (as_switch) {
    // The name git switch will use, for the status line: worked out from
    // the configuration, which is quick; the switch itself may not be.
    auto local = local_name_for(*repo_root, name);
    if (!local) return apply_result(std::unexpected(local.error()));
    doing = "switching to " + *local;
    title = "git switch " + *local;
  }
  command_output.reset();
  pending_branch_delete.reset();
  // Whether the user stopped it: a checkout stopped part way has written
  // part of the tree, which the lists must then show.
  auto stopped = std::make_shared<bool>(false);
  start_local_job(
      std::move(doing),
      [root = *repo_root, name, as_switch, stopped](LocalJob::Control& control) {
        Status done = as_switch ? switch_to_remote_branch(root, name, watch_of(control))
                                : checkout_ref(root, name, watch_of(control));
        *stopped = control.cancel()->load();
        return done;
      },
      [this, title, stopped](const Status& done) {
        if (done) return apply_result(done);
        undo_offer.reset();
        // git's usual refusals (local changes in the way) fit the status line
        // whole, and their last line ("Aborting") would say nothing alone;
        // git switch's hints for a name on two remotes do not fit.
        const std::string text = done.error().full_text();
        if (std::count(text.begin(), text.end(), '\n') < kStatusLines)
          notice = text;
        else
          show_refusal(title, done.error());
        if (*stopped) reload();
      },
      true);
}

void SelvaneApp::reference_operation(RefOp op, const std::string& name, size_t stash_index) {
  if (refuse_if_busy() || !repo_root) return;
  switch (op) {
    case RefOp::Checkout:
    case RefOp::Detach: return start_checkout(op, name);
    case RefOp::Delete: {
      auto lost = commits_only_on(*repo_root, name);
      if (!lost) return apply_result(std::unexpected(lost.error()));
      if (*lost > 0) {
        notice = "the branch '" + name + "' is not fully merged: " + commits(*lost) +
                 " would be lost; delete it with force to lose them";
        return;
      }
      return apply_result(delete_branch(*repo_root, name));
    }
    case RefOp::ForceDelete: return apply_result(delete_branch(*repo_root, name, BranchDeletion::Force));
    case RefOp::ApplyStash: {
      const Status result = apply_stash(*repo_root, stash_index);
      apply_result(result);
      // An apply that conflicts has still written the files and the index:
      // the lists must show the conflicts beside its notice.
      if (!result) reload();
      return;
    }
  }
}

void SelvaneApp::open_stash_form(bool open) {
  if (!open) {
    stash_form.reset();
    if (focused_input == Input::StashMessage) set_focus(Input::None);
    return;
  }
  if (!stash_form) stash_form = StashForm{};
  set_focus(Input::StashMessage);
}

void SelvaneApp::save_stash_from_form() {
  if (!stash_form || refuse_if_busy()) return;
  if (!repo_root) {
    notice = "stashing is unavailable in the demonstration repository";
    return;
  }
  const StashUntracked untracked = stash_form->include_untracked ? StashUntracked::Include : StashUntracked::Leave;
  command_output.reset();
  // Not cancellable: a git stash stopped between saving and cleaning the
  // working tree leaves the changes in both places.
  start_local_job(
      "saving a stash",
      [root = *repo_root, message = stash_input.text(), untracked](LocalJob::Control& control) -> Status {
        auto saved = save_stash(root, message, untracked, watch_of(control));
        if (!saved) return std::unexpected(saved.error());
        return {};
      },
      [this](const Status& done) {
        if (!done) {
          undo_offer.reset();
          return show_refusal("git stash push", done.error());
        }
        apply_result(done);
        stash_input.set_text("");
        open_stash_form(false);
        card_first_row[2] = 0;  // the new stash is stash@{0}, the top row
      });
}

}  // namespace selvane::app
