/*
 * Tracks which load steps are running, with one atomic counter per LoadStep, and turns the running
 * steps into a sentence. A Step adds one to its counter when built, moves that one to another step
 * with then(), and takes it off when destroyed, so a step stops showing however its scope is left.
 * running() and running_text() only read the counters. A null LoadProgress makes every Step do
 * nothing.
 */
#include "repo/load/load_progress.h"

namespace selvane {

std::string_view step_name(LoadStep step) {
  switch (step) {
    case LoadStep::References: return "reading the references";
    case LoadStep::ObjectCheck: return "checking the objects HEAD needs";
    case LoadStep::UntrackedWalk: return "listing untracked files";
    case LoadStep::Status: return "comparing the working tree with the index";
    case LoadStep::WorktreeDiffs: return "reading the unstaged diffs";
    case LoadStep::StagedDiffs: return "reading the staged diffs";
    case LoadStep::History: return "walking the history";
    case LoadStep::Branches: return "reading the branches";
    case LoadStep::Tags: return "reading the tags";
    case LoadStep::Stashes: return "reading the stashes";
    case LoadStep::Remotes: return "reading the remotes";
  }
  return "reading the repository";
}

LoadProgress::Step::Step(LoadProgress* progress, LoadStep step) : progress_(progress), step_(step) {
  if (progress_ == nullptr) return;
  // A counter rather than a flag, so two overlapping Steps of the same kind keep it shown until
  // the later one ends.
  ++progress_->running_[static_cast<size_t>(step_)];
  if (progress_->on_enter) progress_->on_enter(step_);
}

void LoadProgress::Step::then(LoadStep next) {
  if (progress_ == nullptr) return;
  --progress_->running_[static_cast<size_t>(step_)];
  step_ = next;
  ++progress_->running_[static_cast<size_t>(step_)];
  if (progress_->on_enter) progress_->on_enter(step_);
}

LoadProgress::Step::~Step() {
  if (progress_ != nullptr) --progress_->running_[static_cast<size_t>(step_)];
}

std::vector<LoadStep> LoadProgress::running() const {
  std::vector<LoadStep> out;
  for (size_t i = 0; i < kLoadStepCount; ++i)
    if (running_[i].load() > 0) out.push_back(static_cast<LoadStep>(i));
  return out;
}

std::string LoadProgress::running_text() const {
  std::string text;
  const auto steps = running();
  for (size_t i = 0; i < steps.size(); ++i) {
    // Commas between names and " and " before the last, so three steps give "a, b and c", one
    // gives just its name and none gives "".
    if (i > 0) text += i + 1 == steps.size() ? " and " : ", ";
    text += step_name(steps[i]);
  }
  return text;
}

}  // namespace selvane
