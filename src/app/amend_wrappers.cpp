// Amend in the commit box and from automation: the box's text while Amend is
// on, the question before a pushed commit is rewritten, and the sample's
// stand-in.
#include <algorithm>

#include "app/selvane_app.h"
#include "repo/ops/amend.h"
#include "repo/text.h"

namespace selvane::app {
namespace {

constexpr const char* kHeadMoved = "the last commit changed since it was shown; nothing was done";

// The commit message as the sample keeps it: summary, blank line, body.
std::string message_of(const CommitSummary& c) { return c.body.empty() ? c.summary : c.summary + "\n\n" + c.body; }

// The sample refuses what amend_target refuses in a repository.
std::optional<std::string> sample_refusal(const CommitSummary* head) {
  if (head == nullptr) return "nothing to amend: the branch has no commit yet";
  if (head->parents.size() > 1) return "cannot amend a merge commit";
  return std::nullopt;
}

}  // namespace

const CommitSummary* SelvaneApp::shown_head_commit() const {
  for (const CommitSummary& c : snapshot.commits)
    if (std::any_of(c.labels.begin(), c.labels.end(), [](const RefLabel& l) { return l.kind == RefLabelKind::Head; }))
      return &c;
  return nullptr;
}

void SelvaneApp::set_amend(bool on) {
  if (!on) {
    if (amend) commit_input.set_text(amend->kept_text);
    amend.reset();
    return;
  }
  if (amend || refuse_if_busy()) return;
  if (!repo_root) {
    const CommitSummary* head = shown_head_commit();
    if (auto refused = sample_refusal(head)) {
      notice = *refused;
      return;
    }
    amend = AmendState{head->id, commit_input.text(), std::nullopt, false};
    commit_input.set_text(message_of(*head));
    return;
  }
  auto target = amend_target(*repo_root);
  if (!target) {
    notice = target.error().full_text();
    return;
  }
  notice.reset();
  amend = AmendState{target->id, commit_input.text(), std::nullopt, false};
  commit_input.set_text(target->message);
}

void SelvaneApp::amend_from_input(int clicks) {
  if (!amend || refuse_if_busy()) return;
  const std::string message = commit_input.text();
  if (trim(message).empty()) return;
  if (!repo_root) {
    simulate_amend(message);
    return after_commit();
  }
  PushedCommit pushed = PushedCommit::Refuse;
  if (amend->asking_for) {
    // The question is answered by a separate press after it was painted; the
    // second press of a double-click only leaves it standing.
    if (clicks > 1 || !amend->question_shown) return;
    pushed = PushedCommit::Rewrite;
  } else {
    // Asked afresh at the press: the commit may have been pushed since Amend
    // was turned on.
    auto target = amend_target(*repo_root);
    if (!target) {
      notice = target.error().full_text();
      return;
    }
    if (target->id != amend->commit_id) {
      notice = kHeadMoved;
      return reload();
    }
    if (target->pushed_to) {
      amend->asking_for = target->pushed_to;
      amend->question_shown = false;
      notice = target->id.substr(0, 7) + " is already on " + *target->pushed_to +
               ": amending rewrites a pushed commit; press again to rewrite it";
      return;
    }
  }
  amend->asking_for.reset();
  start_commit(
      "amending the last commit",
      [root = *repo_root, message, id = amend->commit_id, pushed](const CommitRun& run) {
        return amend_commit(root, message, id, pushed, run);
      },
      [this](const Result<std::string>& result) {
        finish_commit(result);
        if (!result && result.error().kind() == ErrorKind::Stale) reload();
      });
}

void SelvaneApp::amend_by_request(const std::string& message, bool rewrite_pushed) {
  if (refuse_if_busy()) return;
  const CommitSummary* head = shown_head_commit();
  if (!repo_root) {
    if (auto refused = sample_refusal(head)) {
      notice = *refused;
      return;
    }
    simulate_amend(message);
    return after_commit();
  }
  auto target = amend_target(*repo_root);
  if (!target) {
    notice = target.error().full_text();
    return;
  }
  // A script names no commit: it amends the one the resources showed it.
  if (head == nullptr || head->id != target->id) {
    notice = kHeadMoved;
    return reload();
  }
  start_commit(
      "amending the last commit",
      [root = *repo_root, message, id = target->id,
       pushed = rewrite_pushed ? PushedCommit::Rewrite : PushedCommit::Refuse](const CommitRun& run) {
        return amend_commit(root, message, id, pushed, run);
      },
      [this](const Result<std::string>& result) { finish_commit(result); });
}

void SelvaneApp::simulate_amend(const std::string& message) {
  notice.reset();  // a simulated operation succeeds like a real one
  const CommitSummary* head = shown_head_commit();
  if (head == nullptr) return;
  const SelectionMark mark = mark_selection();
  CommitSummary& row = snapshot.commits[static_cast<size_t>(head - snapshot.commits.data())];
  const auto lf = message.find('\n');
  row.summary = message.substr(0, lf);
  row.body = lf == std::string::npos ? std::string() : std::string(trim(std::string_view(message).substr(lf + 1)));
  row.relative_time = "just now";
  for (FileChange& c : snapshot.staged) row.files.push_back(std::move(c));
  snapshot.staged.clear();
  keep_selection(mark);
}

}  // namespace selvane::app
