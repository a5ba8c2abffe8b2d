// Loads that stay bounded: a long list of changes is read by name, each
// file's diff when it is shown, and a loose object cut short is said instead
// of read (libgit2 1.5 would never return from it).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "fixture.h"
#include "snapshot_print.h"
#include "json_query.h"
#include "repo/diff/diff_collect.h"
#include "repo/diff/diff_digest.h"
#include "repo/ops/local_ops.h"
#include "repo/git/repository.h"
#include "repo/diff/shown_check.h"
#include "repo/snapshot.h"
#include "repo/load/snapshot_reader.h"

using namespace selvane;

namespace {

// The paths git lists in one status column: 'X' the index, 'Y' the working
// tree ('?' for untracked).
std::set<std::string> git_paths(const test::TestRepo& repo, char column) {
  std::istringstream in(repo.git("status --porcelain=v1 -uall"));
  std::set<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 4) continue;
    const bool hit = column == '?' ? line[0] == '?' : (column == 'X' ? line[0] : line[1]) != ' ' && line[0] != '?';
    std::string path = line.substr(3);
    if (const size_t arrow = path.find(" -> "); arrow != std::string::npos) path = path.substr(arrow + 4);
    if (hit) out.insert(path);
  }
  return out;
}

std::set<std::string> paths_of(const std::vector<FileChange>& list) {
  std::set<std::string> out;
  for (const auto& c : list) out.insert(c.path);
  return out;
}

void write_many(const test::TestRepo& repo, const std::string& dir, size_t count) {
  std::filesystem::create_directories(repo.root() + "/" + dir);
  for (size_t i = 0; i < count; ++i)
    std::ofstream(repo.root() + "/" + dir + "/f" + std::to_string(i) + ".txt") << "content " << i << "\n";
}

}  // namespace

TEST(BoundedLoad, LongListsAreReadByNameAndEachDiffWhenShown) {
  const size_t many = kMostDiffsReadAtLoad + 1;
  const struct {
    const char* name;
    std::function<void(test::TestRepo&)> prepare;
    ChangeArea long_area;
    DiffKey shown;
    ChangeKind shown_kind;
    const char* added_line;  // a line the shown file's diff adds
  } cases[] = {
      {"untracked",
       [&](test::TestRepo& r) { write_many(r, "many", many); },
       ChangeArea::Untracked,
       {"many/f7.txt", false},
       ChangeKind::Untracked,
       "content 7"},
      {"staged, with a rename among them",
       [&](test::TestRepo& r) {
         r.commit_file("old.txt", "kept\nlines\nhere\n", "base");
         write_many(r, "many", many);
         r.git("mv old.txt renamed.txt");
         r.write("renamed.txt", "kept\nlines\nhere\nand one\n");
         r.git("add -A");
       },
       ChangeArea::Staged,
       {"renamed.txt", true},
       ChangeKind::Renamed,
       "and one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo repo;
    repo.commit_file("tracked.txt", "one\n", "first");
    c.prepare(repo);
    repo.write("tracked.txt", "one\ntwo\n");  // a short list beside the long one
    auto snap = load_snapshot(repo.root(), {});
    ASSERT_TRUE(snap);
    // Every name is there, as git lists it.
    EXPECT_EQ(paths_of(snap->untracked), git_paths(repo, '?'));
    EXPECT_EQ(paths_of(snap->staged), git_paths(repo, 'X'));
    EXPECT_EQ(paths_of(snap->unstaged), git_paths(repo, 'Y'));
    // The long area's diffs are left to be read; the short list's are read.
    for (uint8_t area = 0; area < 3; ++area)
      EXPECT_EQ(snap->diffs_when_shown[area], area == static_cast<uint8_t>(c.long_area)) << int(area);
    EXPECT_EQ(snap->diff_for(c.shown.first, c.shown.second), nullptr);
    // The snapshot tool says which lists it printed without their diffs.
    const auto printed = test::run_shell(std::string(SELVANE_SNAPSHOT_TOOL) + " " + test::sh_quote(repo.root()));
    ASSERT_EQ(printed.status, 0);
    auto printed_flag = [&](bool value) { return value ? "true" : "false"; };
    EXPECT_EQ(test::json_text_at(printed.out, "/diffs_when_shown/staged"),
              printed_flag(c.long_area == ChangeArea::Staged));
    EXPECT_EQ(test::json_text_at(printed.out, "/diffs_when_shown/untracked"),
              printed_flag(c.long_area == ChangeArea::Untracked));
    const FileDiff* short_list = snap->diff_for("tracked.txt", false);
    ASSERT_NE(short_list, nullptr);
    EXPECT_EQ(short_list->lines.back().text, "two");

    // Read when shown: the file's own diff, whose digest the operations' check accepts.
    auto read = read_file_diff(repo.root(), c.shown, c.shown_kind);
    ASSERT_TRUE(read) << read.error().full_text();
    ASSERT_TRUE(*read);
    const FileDiff& diff = (*read)->diff;
    EXPECT_EQ((*read)->added, std::count_if(diff.lines.begin(), diff.lines.end(),
                                            [](const DiffLine& l) { return l.kind == DiffLineKind::Added; }));
    EXPECT_NE(std::find_if(diff.lines.begin(), diff.lines.end(),
                           [&](const DiffLine& l) { return l.kind == DiffLineKind::Added && l.text == c.added_line; }),
              diff.lines.end());
    if (c.shown_kind == ChangeKind::Renamed) {
      EXPECT_EQ(diff.old_path, std::optional<std::string>("old.txt"));
    }
    auto handle = open_repository(repo.root());
    ASSERT_TRUE(handle);
    const ShownDiff shown{c.shown.second, std::nullopt, diff_digest(diff)};
    EXPECT_TRUE(check_still_shown(handle->get(), c.shown.first, shown));
    // And refuses once the file changes.
    repo.write(c.shown.first, "changed since\n");
    if (c.shown.second) repo.git("add " + test::sh_quote(c.shown.first));
    auto fresh = open_repository(repo.root());
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(check_still_shown(fresh->get(), c.shown.first, shown));
  }
}

namespace {

// What `git status --porcelain=v2 -uall` lists, as the snapshot's rows would
// say it: staged rows (with a rename's source), unstaged rows, untracked names.
struct GitLists {
  std::set<std::pair<std::string, std::string>> staged;  // (path, renamed from)
  std::set<std::string> unstaged, untracked;
};
GitLists git_lists(const test::TestRepo& repo) {
  GitLists out;
  for (const std::string& line : test::lines_of(repo.git("status --porcelain=v2 -uall"))) {
    if (line.starts_with("? ")) {
      out.untracked.insert(line.substr(2));
      continue;
    }
    // "1 XY sub mH mI mW hH hI path", "2 XY ... Xscore path<TAB>from"
    std::istringstream fields(line);
    std::string kind, xy, skip;
    fields >> kind >> xy;
    for (int i = 0; i < (kind == "2" ? 7 : 6); ++i) fields >> skip;
    std::string path;
    std::getline(fields >> std::ws, path);
    std::string from;
    if (const size_t tab = path.find('\t'); tab != std::string::npos) {
      from = path.substr(tab + 1);
      path.resize(tab);
    }
    if (xy[0] != '.') out.staged.emplace(path, from);
    if (xy[1] != '.') out.unstaged.insert(path);
  }
  return out;
}

// Added and removed lines.
using Lines = std::pair<uint32_t, uint32_t>;

// Over a whole `git diff --numstat` output.
Lines numstat_sums(const std::string& numstat) {
  Lines sums{0, 0};
  for (const std::string& line : test::lines_of(numstat)) {
    std::istringstream fields(line);
    uint32_t added = 0, removed = 0;
    fields >> added >> removed;
    sums.first += added;
    sums.second += removed;
  }
  return sums;
}

Lines row_sums(const std::vector<FileChange>& rows) {
  Lines sums{0, 0};
  for (const auto& c : rows) {
    sums.first += c.added;
    sums.second += c.removed;
  }
  return sums;
}

}  // namespace

// The status list names every row and the working-tree diff is read for the
// paths it gave, not by a walk of its own: on either side of the bound, each
// list is git's, and each list is read whole or by name as a count of the
// whole working-tree diff would say (a type change there is two entries).
TEST(BoundedLoad, ListsJustUnderAndJustOverTheBoundAreGitsWithTheirDiffs) {
  const size_t most = kMostDiffsReadAtLoad;
  // Beside the generated files the working tree always holds a staged rename
  // with an edit, a file staged and edited again, a deleted file and a file
  // turned into a symbolic link: four entries of the working-tree diff (the
  // link is two) on top of the modified ones.
  const size_t fixed_others = 4;
  const struct {
    const char* name;
    size_t untracked;
    size_t modified;
    std::array<bool, 3> by_name;  // staged, unstaged, untracked
  } cases[] = {
      {"untracked just under", most, 1, {false, false, false}},
      {"untracked just over", most + 1, 1, {false, false, true}},
      {"modified just under", 1, most - fixed_others, {false, false, false}},
      {"modified just over, by one entry of a type change", 1, most - fixed_others + 1, {false, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo repo;
    for (size_t i = 0; i < c.modified; ++i) repo.write("tracked/f" + std::to_string(i) + ".txt", "one\n");
    repo.write("from.txt", "kept\nlines\nhere\n");
    repo.write("both.txt", "one\n");
    repo.write("gone.txt", "one\n");
    repo.write("link.txt", "one\ntwo\n");
    repo.git("add -A");
    repo.git("commit -q -m base");
    for (size_t i = 0; i < c.modified; ++i) repo.write("tracked/f" + std::to_string(i) + ".txt", "one\nmore\n");
    repo.git("mv from.txt to.txt");
    repo.write("to.txt", "kept\nlines\nhere\nand one\n");
    repo.write("both.txt", "one\nstaged\n");
    repo.git("add to.txt both.txt");
    repo.write("both.txt", "one\nstaged\nand not\n");
    std::filesystem::remove(repo.root() + "/gone.txt");
    std::filesystem::remove(repo.root() + "/link.txt");
    std::filesystem::create_symlink("target", repo.root() + "/link.txt");
    write_many(repo, "new", c.untracked);

    auto snap = load_snapshot(repo.root(), {});
    ASSERT_TRUE(snap);
    const GitLists git = git_lists(repo);
    std::set<std::pair<std::string, std::string>> staged;
    for (const auto& row : snap->staged) staged.emplace(row.path, row.old_path.value_or(""));
    EXPECT_EQ(staged, git.staged);
    EXPECT_EQ(paths_of(snap->unstaged), git.unstaged);
    EXPECT_EQ(paths_of(snap->untracked), git.untracked);
    EXPECT_EQ(snap->diffs_when_shown, c.by_name);

    // A list read whole has every row's diff and git's line counts; a list
    // read by name has none of either.
    const Lines untracked_lines{static_cast<uint32_t>(c.untracked), 0};
    const struct {
      ChangeArea area;
      std::pair<uint32_t, uint32_t> git_sums;
    } areas[] = {
        {ChangeArea::Staged, numstat_sums(repo.git("diff --cached -M --numstat"))},
        {ChangeArea::Unstaged, numstat_sums(repo.git("diff --numstat"))},
        {ChangeArea::Untracked, untracked_lines},
    };
    for (const auto& a : areas) {
      SCOPED_TRACE(area_name(a.area));
      const bool by_name = c.by_name[static_cast<size_t>(a.area)];
      const auto& rows = snap->changes(a.area);
      const auto with_diff = std::count_if(rows.begin(), rows.end(), [&](const FileChange& row) {
        return snap->diff_for(row.path, a.area == ChangeArea::Staged) != nullptr;
      });
      EXPECT_EQ(static_cast<size_t>(with_diff), by_name ? 0 : rows.size());
      EXPECT_EQ(row_sums(rows), by_name ? Lines(0, 0) : a.git_sums);
    }
  }
}

// Staging one file of a long untracked list reads that file again and keeps
// the rest, as long as the list stays on the same side of the bound; either
// way the result is a full load's. A diff read when its file was shown is a
// full load's business, so it is not kept.
TEST(BoundedLoad, AStageInALongUntrackedListReloadsItsPathsAsAFullLoadWould) {
  const size_t most = kMostDiffsReadAtLoad;
  const struct {
    const char* name;
    size_t untracked;
    bool kept;  // whether the rows not staged were kept
  } cases[] = {
      {"stays by name", most + 2, true},
      {"drops to the bound: every diff is read", most + 1, false},
      {"read whole before and after", most, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo repo;
    repo.commit_file("tracked.txt", "one\n", "first");
    repo.write("tracked.txt", "one\ntwo\n");
    write_many(repo, "many", c.untracked);
    SnapshotReader reader(repo.root());
    auto shown = reader.load({});
    ASSERT_TRUE(shown);
    // A planted count on the row nobody touched shows whether it was kept;
    // a diff planted for an untracked file stands for one read when shown.
    RepoSnapshot marked = *shown;
    ASSERT_EQ(marked.unstaged.size(), 1u);
    marked.unstaged[0].added = 999;
    const std::string shown_file = "many/f5.txt";
    if (marked.diffs_when_shown[static_cast<size_t>(ChangeArea::Untracked)]) {
      auto read = read_file_diff(repo.root(), {shown_file, false}, ChangeKind::Untracked);
      ASSERT_TRUE(read && *read);
      marked.diffs.emplace(DiffKey{shown_file, false}, (*read)->diff);
      for (auto& row : marked.untracked)
        if (row.path == shown_file) row.added = 1;
    }

    ASSERT_TRUE(stage_path(repo.root(), "many/f1.txt"));
    auto again = reader.reload_paths(marked, {"many/f1.txt"}, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->unstaged[0].added, c.kept ? 999u : 1u);
    again->unstaged[0].added = 1;
    EXPECT_EQ(*again, *load_snapshot(repo.root(), {}));
  }
}

TEST(BoundedLoad, ALooseObjectCutShortIsSaidNotRead) {
  const struct {
    const char* name;
    const char* object;     // what to cut, as rev-parse names it
    const char* git_fails;  // a git command that fails on it too
  } cases[] = {
      {"HEAD's commit", "HEAD", "status"},
      {"HEAD's tree", "HEAD^{tree}", "status"},
      {"a tree below it", "HEAD:sub", "ls-tree -r HEAD"},
      {"a blob whose patch is shown", "HEAD:a.txt", "diff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo repo;
    repo.write("sub/b.txt", "b\n");
    repo.git("add sub/b.txt");
    repo.commit_file("a.txt", "hello\n", "first");
    repo.write("a.txt", "changed\n");
    const std::string id = test::trimmed(repo.git(std::string("rev-parse ") + c.object));
    const std::string file = repo.root() + "/.git/objects/" + id.substr(0, 2) + "/" + id.substr(2);
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    EXPECT_NE(repo.try_git(c.git_fails).status, 0);

    auto snap = load_snapshot(repo.root(), {});  // returns: the test would time out otherwise
    ASSERT_TRUE(snap);
    EXPECT_NE(snap->load_error.find("loose object " + id + " (stored in "), std::string::npos) << snap->load_error;
    EXPECT_NE(snap->load_error.find(") is corrupt"), std::string::npos) << snap->load_error;
    EXPECT_EQ(snap->head_label, "main");
  }
}

namespace {

// `lines` numbered lines of 64 bytes each: plain text, however large.
std::string text_of_lines(size_t lines) {
  std::string s;
  s.reserve(lines * 64);
  char line[65];
  for (size_t i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "%063zu\n", i);
    s += line;
  }
  return s;
}

}  // namespace

// A text file past the load's bound is said to be large (not binary, which it
// is not) with its size, and reads whole on request up to the higher bound;
// past that it stays unread. Each side the file can be on: untracked, changed
// in the working tree, staged.
TEST(BoundedLoad, ALargeTextFileIsShownBySizeAndReadOnRequest) {
  const size_t over_load = (kLargestShownFile / 64) + 1000;  // lines, just past 4 MiB
  const size_t over_request = (kLargestShownOnRequest / 64) + 1000;
  test::TestRepo repo;
  repo.write("tracked.txt", "small\n");
  repo.write("staged.txt", "small\n");
  repo.git("add -A");
  repo.git("commit -qm base");
  repo.write("untracked.txt", text_of_lines(over_load));
  repo.write("tracked.txt", text_of_lines(over_load));
  repo.write("staged.txt", text_of_lines(over_load));
  repo.git("add staged.txt");
  repo.write("huge.txt", text_of_lines(over_request));

  const auto snap = load_snapshot(repo.root(), {});
  ASSERT_TRUE(snap);
  const struct {
    const char* path;
    bool staged;
    ChangeKind kind;
    size_t lines;  // of the file read on request; 0: still too large
  } cases[] = {
      {"untracked.txt", false, ChangeKind::Untracked, over_load},
      {"tracked.txt", false, ChangeKind::Modified, over_load},
      {"staged.txt", true, ChangeKind::Modified, over_load},
      {"huge.txt", false, ChangeKind::Untracked, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const FileDiff* at_load = snap->diff_for(c.path, c.staged);
    ASSERT_NE(at_load, nullptr);
    EXPECT_TRUE(at_load->hunks.empty());
    EXPECT_EQ(at_load->unshown_size, std::filesystem::file_size(repo.root() + "/" + c.path));

    const auto asked = read_file_diff(repo.root(), DiffKey{c.path, c.staged}, c.kind, kLargestShownOnRequest);
    ASSERT_TRUE(asked && *asked);
    const FileDiff& whole = (*asked)->diff;
    if (c.lines == 0) {
      EXPECT_EQ(whole.unshown_size, at_load->unshown_size);
      continue;
    }
    EXPECT_EQ(whole.unshown_size, 0u);
    EXPECT_FALSE(whole.is_binary);
    EXPECT_EQ((*asked)->added, c.lines);
    EXPECT_EQ((*asked)->removed, c.kind == ChangeKind::Untracked ? 0u : 1u);
  }
}
