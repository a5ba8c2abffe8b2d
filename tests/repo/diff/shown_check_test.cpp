// An operation on a hunk or a whole file acts only on the diff the user saw:
// when the file changed on disk after the snapshot was read, it refuses and
// changes nothing.

#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "repo/diff/diff_digest.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

using namespace selvane;
using test::TestRepo;

namespace {

std::string lines(int from, int to, const std::string& tag = "line") {
  std::string s;
  for (int i = from; i <= to; ++i) s += tag + " " + std::to_string(i) + "\n";
  return s;
}

// Thirty lines with a change at the top and one at the bottom: two hunks.
std::string two_changes(const std::string& top, const std::string& bottom) {
  return top + "\n" + lines(2, 29) + bottom + "\n";
}

struct Row {
  const char* name;
  bool staged_side;  // the operation works on the staged diff
  // Runs the operation with what the snapshot showed.
  std::function<Status(const std::string& root, const FileDiff& shown)> operation;
};

const Row kRows[] = {
    {"stage hunk", false,
     [](const std::string& root, const FileDiff& shown) {
       return apply_hunk(root, "f.txt", 1, HunkDirection::Stage, hunk_digest(shown, 1));
     }},
    {"discard hunk", false,
     [](const std::string& root, const FileDiff& shown) {
       return discard_hunk(root, "f.txt", 1, hunk_digest(shown, 1));
     }},
    {"discard file", false,
     [](const std::string& root, const FileDiff& shown) { return discard_path(root, "f.txt", diff_digest(shown)); }},
    {"unstage hunk", true,
     [](const std::string& root, const FileDiff& shown) {
       return apply_hunk(root, "f.txt", 1, HunkDirection::Unstage, hunk_digest(shown, 1));
     }},
    // Line 4 of hunk 1 is "-line 30".
    {"stage lines", false,
     [](const std::string& root, const FileDiff& shown) {
       return apply_lines(root, "f.txt", 1, {3}, LineAction::Stage, hunk_digest(shown, 1));
     }},
    {"discard lines", false,
     [](const std::string& root, const FileDiff& shown) {
       return apply_lines(root, "f.txt", 1, {3}, LineAction::Discard, hunk_digest(shown, 1));
     }},
    {"unstage lines", true,
     [](const std::string& root, const FileDiff& shown) {
       return apply_lines(root, "f.txt", 1, {3}, LineAction::Unstage, hunk_digest(shown, 1));
     }},
};

}  // namespace

TEST(ShownCheck, AnOperationRefusesWhenTheFileMovedAfterItsDiffWasShown) {
  for (const Row& row : kRows) {
    TestRepo repo;
    repo.commit_file("f.txt", "line 1\n" + lines(2, 30), "base");
    repo.write("f.txt", two_changes("TOP", "line 30 edited"));
    if (row.staged_side) repo.git("add f.txt");
    const auto shown = load_snapshot(repo.root(), vanto_ui::format::relative);
    ASSERT_TRUE(shown) << row.name;
    const FileDiff* diff = shown->diff_for("f.txt", row.staged_side);
    ASSERT_NE(diff, nullptr) << row.name;
    ASSERT_EQ(diff->hunks.size(), 2u) << row.name;

    // Edited in a terminal after the snapshot: the second hunk is another change.
    repo.write("f.txt", two_changes("TOP", "line 30 edited again"));
    if (row.staged_side) repo.git("add f.txt");
    const std::string file = repo.read("f.txt");
    const std::string index = repo.git("diff --cached");
    const auto refused = row.operation(repo.root(), *diff);
    ASSERT_FALSE(refused) << row.name;
    EXPECT_EQ(refused.error().outermost(), "the diff of f.txt changed since it was shown; nothing was done")
        << row.name;
    EXPECT_EQ(repo.read("f.txt"), file) << row.name;
    EXPECT_EQ(repo.git("diff --cached"), index) << row.name;

    // With what is on disk now shown, the same operation goes through.
    const auto fresh = load_snapshot(repo.root(), vanto_ui::format::relative);
    ASSERT_TRUE(row.operation(repo.root(), *fresh->diff_for("f.txt", row.staged_side))) << row.name;
  }
}

TEST(ShownCheck, AnEarlierHunkStagedMeanwhileDoesNotMakeALaterOneStale) {
  // Staging hunk 0 renumbers nothing the user saw in hunk 1: its lines are the same.
  TestRepo repo;
  repo.commit_file("f.txt", "line 1\n" + lines(2, 30), "base");
  repo.write("f.txt", two_changes("TOP", "line 30 edited"));
  const auto shown = load_snapshot(repo.root(), vanto_ui::format::relative);
  const FileDiff diff = *shown->diff_for("f.txt", false);
  ASSERT_TRUE(apply_hunk(repo.root(), "f.txt", 0, HunkDirection::Stage, hunk_digest(diff, 0)));
  // Now the bottom change is hunk 0 of the fresh diff, and has the digest hunk 1 had.
  const auto now = load_snapshot(repo.root(), vanto_ui::format::relative);
  EXPECT_EQ(hunk_digest(*now->diff_for("f.txt", false), 0), hunk_digest(diff, 1));
}
