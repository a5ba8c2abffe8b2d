#pragma once
// The commit box while Amend is on: which commit its message came from, what
// the box held before, and the question asked before a pushed commit is
// rewritten.

#include <optional>
#include <string>

namespace selvane::app {

struct AmendState {
  std::string commit_id;  // the last commit when Amend was turned on
  std::string kept_text;  // the box's text before, given back when Amend goes off
  // Set while "rewrite the commit already on <upstream>?" waits for a second,
  // separate press; it confirms only once it has been drawn.
  std::optional<std::string> asking_for;
  bool question_shown = false;
};

}  // namespace selvane::app
