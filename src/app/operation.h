#pragma once
// The operations a user or a script can ask of a repository or the window, and
// the four view-setting changes, with their fixed JSON form: a variant without
// fields is the JSON string of its name; one with fields is an object with a
// single member named after the variant holding an object of its fields.
//
// A `path` field holds the file's bytes as the snapshot lists them, which
// need not be UTF-8 while JSON text must be. A path that is valid UTF-8 is
// written as it is ({"StageFile":{"path":"a.txt"}}). Any other path also gets
// a member "path_hex" with its bytes in hexadecimal, two lowercase digits per
// byte, and "path" holds only its shown form with U+FFFD for the bad bytes:
// {"StageFile":{"path":"caf\uFFFD.txt","path_hex":"636166e92e747874"}}.
// The reader takes "path_hex" (either case) whenever it is present, and then
// needs no "path" at all; the catalogue's resource ids carry the same hex.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace selvane {

namespace op {
struct ShowChanges {};
struct ShowHistory {};
struct ShowBranches {};
struct OpenChange {
  std::string area, path;
};
struct OpenCommit {
  std::string id;
};
struct StageAll {};
struct UnstageAll {};
struct StageFile {
  std::string path;
};
struct UnstageFile {
  std::string path;
};
struct DiscardFile {
  std::string path;
};
struct Commit {
  std::string message;
};
struct CreateBranch {
  std::string name;
};
struct CheckoutBranch {
  std::string name;
};
// `force`: delete even when the branch has commits that neither HEAD nor its
// upstream holds (`git branch -D`). Written to JSON only when set.
struct DeleteBranch {
  std::string name;
  bool force = false;
};
struct SaveStash {
  std::string message;
};
struct ApplyStash {
  uint64_t index = 0;
};
struct Fetch {
  std::string remote;
};
struct Pull {
  std::string remote;
};
struct Push {
  std::string remote;
};
// Reads the repository again, for changes made outside the program.
struct Refresh {};
// Replaces the last commit with the index and this message; one already on
// its upstream only when `rewrite_pushed` says so.
struct AmendCommit {
  std::string message;
  bool rewrite_pushed = false;
};
// Shows what a commit of the history changed in one file.
struct OpenCommitFile {
  std::string id, path;
};
// Puts back what the newest discard not yet undone removed.
struct UndoDiscard {};
// Some lines of hunk `hunk` (counted from 0) of a file's diff: `lines` names
// them as "2,3,5-7", the hunk's lines counted from 1 after its "@@" line.
// Staging and discarding read the unstaged diff, unstaging the staged one.
struct StageLines {
  std::string path;
  uint64_t hunk = 0;
  std::string lines;
};
struct UnstageLines {
  std::string path;
  uint64_t hunk = 0;
  std::string lines;
};
struct DiscardLines {
  std::string path;
  uint64_t hunk = 0;
  std::string lines;
};
}  // namespace op

// The order is fixed (the index is part of the JSON reader's table); new
// variants go at the end.
using SelvaneOperation =
    std::variant<op::ShowChanges, op::ShowHistory, op::ShowBranches, op::OpenChange, op::OpenCommit, op::StageAll,
                 op::UnstageAll, op::StageFile, op::UnstageFile, op::DiscardFile, op::Commit, op::CreateBranch,
                 op::CheckoutBranch, op::DeleteBranch, op::SaveStash, op::ApplyStash, op::Fetch, op::Pull, op::Push,
                 op::Refresh, op::AmendCommit, op::OpenCommitFile, op::UndoDiscard, op::StageLines, op::UnstageLines,
                 op::DiscardLines>;

// What an operation is, for who may run it and how: it changes only the
// view, it changes the repository here, or it talks to a remote (which runs
// on the worker and reports through the lifecycle).
enum class OperationCategory { View, Change, Remote };
OperationCategory category_of(const SelvaneOperation& operation);

namespace act {
struct SetDiffLayout {
  std::string layout;
};
struct SetShowWhitespace {
  bool on = false;
};
struct SetSyntaxHighlight {
  bool on = false;
};
struct SetWrapLines {
  bool on = false;
};
}  // namespace act

using SelvaneAction =
    std::variant<act::SetDiffLayout, act::SetShowWhitespace, act::SetSyntaxHighlight, act::SetWrapLines>;

inline constexpr std::string_view kOperationPayloadType = "selvane.operation";
inline constexpr std::string_view kActionPayloadType = "selvane.action";

// Compact JSON, no white space.
std::string to_json(const SelvaneOperation& operation);
std::string to_json(const SelvaneAction& action);
// Accepts any JSON white space and ignores unknown members; fails on a missing
// field, an unknown variant, a value of the wrong type or trailing text.
std::expected<SelvaneOperation, std::string> operation_from_json(std::string_view text);
std::expected<SelvaneAction, std::string> action_from_json(std::string_view text);

// The variant's name ("StageFile").
std::string variant_name(const SelvaneOperation& operation);
std::string variant_name(const SelvaneAction& action);

}  // namespace selvane
