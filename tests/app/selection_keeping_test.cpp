// Where the changes selection goes when the lists are read again: a table of
// lists before and after, with the selection (and the hunk the diff was at)
// before, and where it must be after.

#include <gtest/gtest.h>

#include <sstream>

#include "app/selection_keeping.h"

namespace selvane::app {
namespace {

constexpr uint8_t S = 0, U = 1, T = 2, None = kNoSelection;

// "S:a,b U:c T:x": the paths of each list; a list left out is empty.
RepoSnapshot lists(const std::string& layout) {
  RepoSnapshot s;
  std::istringstream words(layout);
  for (std::string word; words >> word;) {
    const ChangeArea area = word[0] == 'S'   ? ChangeArea::Staged
                            : word[0] == 'U' ? ChangeArea::Unstaged
                                             : ChangeArea::Untracked;
    std::istringstream paths(word.substr(2));
    for (std::string path; std::getline(paths, path, ',');)
      s.changes(area).push_back(FileChange{path, std::nullopt, 1, 1, area, ChangeKind::Modified});
  }
  return s;
}

// A diff of `path` on the unstaged side with one hunk per name: hunk "h2"
// changes the line "h2" (its numbers say where it is, as git's would).
RepoSnapshot with_hunks(RepoSnapshot s, const std::string& path, const std::vector<std::string>& hunks) {
  std::string text = "diff --git a/" + path + " b/" + path + "\n--- a/" + path + "\n+++ b/" + path + "\n";
  int at = 1;
  for (const std::string& h : hunks) {
    const std::string where = std::to_string(at);
    text.append("@@ -").append(where).append(" +").append(where).append(" @@\n-").append(h);
    text.append("\n+").append(h).append(" edited\n");
    at += 10;
  }
  s.diffs.insert_or_assign(DiffKey{path, false}, parse_file_diff(path, text));
  return s;
}

// Where the selection must be: a row, and for the same file its hunk.
KeptSelection at(uint8_t area, size_t index) { return {area, index, false, std::nullopt, false}; }
KeptSelection same(uint8_t area, size_t index, std::optional<size_t> hunk = std::nullopt, bool same_hunk = false) {
  return {area, index, true, hunk, same_hunk};
}

struct Case {
  const char* name;
  RepoSnapshot before;
  uint8_t area;
  size_t index;
  std::optional<size_t> hunk;
  RepoSnapshot after;
  KeptSelection expected;
};

TEST(SelectionKeeping, StaysWithTheFileOrItsNeighbourAndWithTheHunk) {
  const std::vector<std::string> three = {"h1", "h2", "h3"};
  const Case cases[] = {
      {"a re-read with no change keeps the file and the hunk", with_hunks(lists("U:a,b,c"), "b", three), U, 1, 1,
       with_hunks(lists("U:a,b,c"), "b", three), same(U, 1, 1, true)},
      {"a file staged in part stays selected in its list", lists("U:a,b"), U, 1, std::nullopt, lists("S:b U:a,b"),
       same(U, 1)},
      {"the third file of ten stays selected after a hunk of it is staged",
       with_hunks(lists("U:f0,f1,f2,f3,f4,f5,f6,f7,f8,f9"), "f2", three), U, 2, 1,
       with_hunks(lists("S:f2 U:f0,f1,f2,f3,f4,f5,f6,f7,f8,f9"), "f2", {"h1", "h3"}), same(U, 2, 1)},
      {"a file that left from the middle gives way to the next row", lists("U:a,b,c"), U, 1, std::nullopt,
       lists("S:b U:a,c"), at(U, 1)},
      {"a file that left as the last row gives way to the one before", lists("U:a,b,c"), U, 2, std::nullopt,
       lists("S:c U:a,b"), at(U, 1)},
      {"the only file of its list is followed into the list it went to", lists("S:a U:b"), U, 0, std::nullopt,
       lists("S:a,b"), at(S, 1)},
      {"an untracked file staged as the last of its list is followed", lists("U:a T:x"), T, 0, std::nullopt,
       lists("S:x U:a"), at(S, 0)},
      {"the only file gone from every list leaves the first row of the first list", lists("S:b U:c T:x"), S, 0,
       std::nullopt, lists("U:c T:x"), at(U, 0)},
      {"rows that appeared meanwhile do not pull the selection", lists("U:a,b,c"), U, 1, std::nullopt,
       lists("S:b U:a,aa,c"), at(U, 2)},
      {"neighbours gone too: the nearest one left", lists("U:a,b,c,d"), U, 1, std::nullopt, lists("U:a,d"), at(U, 1)},
      {"the hunk is found again after the one above it went", with_hunks(lists("U:b"), "b", three), U, 0, 2,
       with_hunks(lists("U:b"), "b", {"h1", "h3"}), same(U, 0, 1, true)},
      {"a hunk that went leaves the next one in its place", with_hunks(lists("U:b"), "b", three), U, 0, 1,
       with_hunks(lists("U:b"), "b", {"h1", "h3"}), same(U, 0, 1)},
      {"the last hunk gone leaves the one before", with_hunks(lists("U:b"), "b", three), U, 0, 2,
       with_hunks(lists("U:b"), "b", {"h1", "h2"}), same(U, 0, 1)},
      {"nothing selected and nothing listed stays so", lists(""), None, 0, std::nullopt, lists(""), at(None, 0)},
      {"nothing selected, then changes appear: the first row", lists(""), None, 0, std::nullopt, lists("U:a T:x"),
       at(U, 0)},
      {"everything committed: no selection", lists("S:a,b"), S, 1, std::nullopt, lists(""), at(None, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeptSelection kept = keep_selection(mark_selection(c.before, c.area, c.index, c.hunk), c.after);
    EXPECT_EQ(kept.area, c.expected.area);
    EXPECT_EQ(kept.index, c.expected.index);
    EXPECT_EQ(kept.same_file, c.expected.same_file);
    EXPECT_EQ(kept.hunk, c.expected.hunk);
    EXPECT_EQ(kept.same_hunk, c.expected.same_hunk);
  }
}

}  // namespace
}  // namespace selvane::app
