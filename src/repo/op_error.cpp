/*
 * Turns libgit2 failures into readable text and joins OpError chains. git_error_text reads this
 * thread's last libgit2 error, then adds the class and code names from the two lookup functions.
 * from_git wraps that text as an OpError with a single cause. Because the last error is per-thread
 * state that the next libgit2 call replaces, the text must be built right after the failing call.
 */
#include "repo/op_error.h"

#include <git2/errors.h>

#include <array>
#include <string_view>

namespace selvane {

// Example: the chain {"git add a.txt", "not found"} gives "git add a.txt: not found". The
// separator goes only between parts, so a single-part chain comes back unchanged.
std::string OpError::full_text() const {
  std::string out;
  for (const auto& part : chain_) {
    if (!out.empty()) out += ": ";
    out += part;
  }
  return out;
}

OpError OpError::from_git(int code) { return OpError(git_error_text(code)); }

std::string git_error_class_name(int klass) {
  // Each position is the class number, so slot 0 holds an empty name that is never returned.
  static constexpr std::array<std::string_view, 35> names = {
      "",           "NoMemory", "Os",       "Invalid",    "Reference", "Zlib",     "Repository", "Config", "Regex",
      "Odb",        "Index",    "Object",   "Net",        "Tag",       "Tree",     "Indexer",    "Ssl",    "Submodule",
      "Thread",     "Stash",    "Checkout", "FetchHead",  "Merge",     "Ssh",      "Filter",     "Revert", "Callback",
      "CherryPick", "Describe", "Rebase",   "Filesystem", "Patch",     "Worktree", "Sha1",       "Http"};
  // Zero, negative and unknown classes all give empty, which tells git_error_text to leave the
  // class part out.
  if (klass < 1 || klass >= static_cast<int>(names.size())) return {};
  return std::string(names[static_cast<size_t>(klass)]);
}

std::string git_error_code_name(int code) {
  // Any code without a case here, such as -1, falls to default and gives empty.
  switch (code) {
    case -3: return "NotFound";
    case -4: return "Exists";
    case -5: return "Ambiguous";
    case -6: return "BufSize";
    case -7: return "User";
    case -8: return "BareRepo";
    case -9: return "UnbornBranch";
    case -10: return "Unmerged";
    case -11: return "NotFastForward";
    case -12: return "InvalidSpec";
    case -13: return "Conflict";
    case -14: return "Locked";
    case -15: return "Modified";
    case -16: return "Auth";
    case -17: return "Certificate";
    case -18: return "Applied";
    case -19: return "Peel";
    case -20: return "Eof";
    case -21: return "Invalid";
    case -22: return "Uncommitted";
    case -23: return "Directory";
    case -24: return "MergeConflict";
    case -33: return "HashsumMismatch";
    case -34: return "IndexDirty";
    case -35: return "ApplyFail";
    case -36: return "Owner";
    // libgit2 1.5 has no constant for the time-out code; later versions do.
    case -37: return "Timeout";
    default: return {};
  }
}

std::string git_error_text(int code) {
  const git_error* last = git_error_last();
  std::string text;
  int klass = 0;
  // With no last error, the message stays empty and klass stays 0, which has no name, so only the
  // code part can appear.
  if (last != nullptr) {
    if (last->message != nullptr) text = last->message;
    klass = last->klass;
  }
  // Example: message "bad", klass 3, code -3 gives "bad; class=Invalid (3); code=NotFound (-3)".
  if (const auto name = git_error_class_name(klass); !name.empty())
    text += "; class=" + name + " (" + std::to_string(klass) + ")";
  if (const auto name = git_error_code_name(code); !name.empty())
    text += "; code=" + name + " (" + std::to_string(code) + ")";
  return text;
}

}  // namespace selvane
