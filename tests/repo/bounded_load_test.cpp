// Loads that stay bounded: a long list of changes is read by name, each
// file's diff when it is shown, and a loose object cut short is said instead
// of read (libgit2 1.5 would never return from it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "fixture.h"
#include "json_query.h"
#include "repo/diff_collect.h"
#include "repo/diff_digest.h"
#include "repo/repository.h"
#include "repo/shown_check.h"
#include "repo/snapshot.h"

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
