/*
 * Checks that load_snapshot turns a repository built with the git CLI into a RepoSnapshot whose
 * fields match what git itself reports: head label, identity, change lists and their line counts,
 * per-file diffs, commits with ref labels, tags, branches with ahead/behind counts, remotes and
 * stashes. Each test builds its state through TestRepo or a fast-import stream, loads it, and
 * compares the result with literal values or with git's own output. The cases also cover a missing
 * repository, an unborn branch, a bare clone, a merge conflict, the 400-row history window,
 * undecodable bytes and oversize files.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "repo/git/repository.h"
#include "repo/history/history_layout.h"
#include "repo/snapshot.h"
#include "snapshot_print.h"
#include "toolkit/format.h"

using namespace selvane;
using test::sh_quote;
using test::TestRepo;
using test::trimmed;

namespace {

// Loads with relative times. A failed load records a non-fatal failure naming the path and returns
// an empty RepoSnapshot, so the test goes on and fails on its field checks instead of crashing on
// the optional.
RepoSnapshot load(const std::string& path) {
  auto snap = load_snapshot(path, vanto_ui::format::relative);
  EXPECT_TRUE(snap.has_value()) << path;
  return snap ? *snap : RepoSnapshot{};
}

// Exact-name linear search that returns null when no branch matches. The pointer lives in
// s.branches, so it is only good until s is loaded again.
const BranchInfo* branch(const RepoSnapshot& s, const std::string& name) {
  for (const auto& b : s.branches)
    if (b.name == name) return &b;
  return nullptr;
}

}  // namespace

// A plain directory and a path that does not exist both load as absent, not as an error.
TEST(Snapshot, NoRepositoryIsAbsent) {
  test::TempDir empty;
  EXPECT_FALSE(load_snapshot(empty.path(), vanto_ui::format::relative).has_value());
  EXPECT_FALSE(load_snapshot(empty.path() + "/missing/deeper", vanto_ui::format::relative).has_value());
}

TEST(Snapshot, UnbornRepository) {
  TestRepo repo;
  repo.write("a.txt", "one\ntwo\n");
  repo.git("add a.txt");
  repo.write("b.txt", "x\n");
  const RepoSnapshot s = load(repo.root());
  // The branch the first commit will start, as `git status` names it.
  EXPECT_EQ(s.head_label, test::trimmed(repo.git("symbolic-ref --short HEAD")));
  EXPECT_EQ(s.head_label, "main");
  // The working directory ends in a slash, and the name is the last component of the root path.
  EXPECT_EQ(s.workdir, repo.root() + "/");
  EXPECT_EQ(s.name, repo.root().substr(repo.root().rfind('/') + 1));
  EXPECT_EQ(s.user_name, "Ada Lovelace");
  EXPECT_EQ(s.user_email, "ada@example.com");
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0], (FileChange{"a.txt", std::nullopt, 2, 0, ChangeArea::Staged, ChangeKind::Added}));
  ASSERT_EQ(s.untracked.size(), 1u);
  EXPECT_EQ(s.untracked[0], (FileChange{"b.txt", std::nullopt, 1, 0, ChangeArea::Untracked, ChangeKind::Untracked}));
  EXPECT_TRUE(s.commits.empty());
  // One graph lane is reported even when there are no commits to lay out.
  EXPECT_EQ(s.graph_lanes, 1u);
  // The second argument picks the staged (true) or working-tree (false) diff. a.txt's working copy
  // equals the index, so it has no working-tree diff.
  const FileDiff* staged = s.diff_for("a.txt", true);
  ASSERT_NE(staged, nullptr);
  EXPECT_TRUE(staged->is_new);
  // An untracked file's diff is read from the working-tree side and marked as new.
  EXPECT_EQ(s.diff_for("b.txt", false)->is_new, true);
  EXPECT_EQ(s.diff_for("a.txt", false), nullptr);
}

TEST(Repository, WorkingTreeRootFromAnywhereInside) {
  TestRepo repo;
  repo.commit_file("src/deep/f.rs", "fn main() {}\n", "first");
  test::TempDir bare;
  test::run_shell("git clone -q --bare " + sh_quote(repo.root()) + " " + sh_quote(bare.path() + "/b.git"));
  test::TempDir nothing;
  // A subdirectory resolves to the top of its working tree. A bare repository and a non-repository
  // both have no working tree.
  const struct {
    std::string path;
    std::optional<std::string> root;
  } cases[] = {
      {repo.root(), repo.root() + "/"},
      {repo.root() + "/src/deep", repo.root() + "/"},
      {bare.path() + "/b.git", std::nullopt},
      {nothing.path(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(working_tree_root(c.path), c.root) << c.path;
}

// A bare clone still loads, with history and a head label but an empty name, no workdir and no
// change lists.
TEST(Snapshot, SubdirectoryFindsTheRootAndBareRepositoryHasNoWorkdir) {
  TestRepo repo;
  repo.commit_file("src/deep/f.rs", "fn main() {}\n", "first");
  EXPECT_EQ(load(repo.root() + "/src/deep").workdir, repo.root() + "/");

  test::TempDir bare;
  test::run_shell("git clone -q --bare " + sh_quote(repo.root()) + " " + sh_quote(bare.path() + "/b.git"));
  const RepoSnapshot s = load(bare.path() + "/b.git");
  EXPECT_EQ(s.name, "");
  EXPECT_EQ(s.workdir, "");
  EXPECT_EQ(s.head_label, "main");
  ASSERT_EQ(s.commits.size(), 1u);
  EXPECT_TRUE(s.staged.empty());
  EXPECT_TRUE(s.unstaged.empty());
}

TEST(Snapshot, ChangeListsAndCountsMatchGit) {
  TestRepo repo;
  repo.commit_file("keep.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "base");
  repo.write("gone.txt", "bye\n");
  repo.git("add gone.txt");
  repo.git("commit -q -m gone");
  repo.write("old-name.txt", "same content here\nand more\nand more still\n");
  repo.git("add old-name.txt");
  repo.git("commit -q -m rename-base");

  // Staged then edited again: listed twice with separate counts.
  repo.write("keep.txt", "1\n2\nthree\n4\n5\n6\n7\n8\n9\n10\n");
  repo.git("add keep.txt");
  repo.write("keep.txt", "1\n2\nthree\n4\n5\n6\n7\n8\nnine\nnine-and-a-half\n10\n");
  repo.git("rm -q gone.txt");
  repo.git("mv old-name.txt new-name.txt");
  repo.write("untracked/dir/u.txt", "u\n");

  const RepoSnapshot s = load(repo.root());
  std::vector<std::string> staged;
  // Each entry is encoded as path and the integer value of its kind, so one vector comparison
  // checks both the order and the kinds.
  for (const auto& c : s.staged) staged.push_back(c.path + ":" + std::to_string(static_cast<int>(c.kind)));
  EXPECT_EQ(staged, (std::vector<std::string>{"gone.txt:2", "keep.txt:1", "new-name.txt:3"}));
  EXPECT_EQ(s.staged[2].old_path, std::optional<std::string>("old-name.txt"));
  ASSERT_EQ(s.unstaged.size(), 1u);
  EXPECT_EQ(s.unstaged[0].path, "keep.txt");
  ASSERT_EQ(s.untracked.size(), 1u);
  EXPECT_EQ(s.untracked[0].path, "untracked/dir/u.txt");

  // The counts are git's own numstat figures.
  auto numstat = [&](const std::string& args, const std::string& path) {
    const std::string out = repo.git("diff --numstat " + args + " -- " + path);
    return trimmed(out.substr(0, out.find('\t', out.find('\t') + 1)));
  };
  const auto& keep_staged = s.staged[1];
  const auto& keep_unstaged = s.unstaged[0];
  EXPECT_EQ(std::to_string(keep_staged.added) + "\t" + std::to_string(keep_staged.removed),
            numstat("--cached --no-renames", "keep.txt"));
  EXPECT_EQ(std::to_string(keep_unstaged.added) + "\t" + std::to_string(keep_unstaged.removed),
            numstat("", "keep.txt"));
  // gone.txt held one line, so its deletion counts exactly one removed line.
  EXPECT_EQ(s.staged[0].removed, 1u);
  EXPECT_TRUE(s.diff_for("gone.txt", true)->is_deleted);
  // The rename has one diff, under its new name, as `git diff --cached` shows it.
  EXPECT_EQ(s.diff_for("new-name.txt", true)->old_path, std::optional<std::string>("old-name.txt"));
  EXPECT_EQ(s.diff_for("old-name.txt", true), nullptr);
  // Diff line text is stored without its trailing line feed.
  EXPECT_EQ(s.diff_for("untracked/dir/u.txt", false)->lines.back().text, "u");
}

// Both branches rewrite c.txt's only line, so the merge stops with a conflict. The entry sits in
// the staged list yet reports the Unstaged area, and appears in no other list.
TEST(Snapshot, MergeConflictIsListedOnceAsStagedEntry) {
  TestRepo repo;
  repo.commit_file("c.txt", "base\n", "base");
  repo.git("checkout -q -b side");
  repo.commit_file("c.txt", "side\n", "side");
  repo.git("checkout -q main");
  repo.commit_file("c.txt", "main\n", "main");
  EXPECT_NE(repo.try_git("merge -q side 2>/dev/null").status, 0);
  const RepoSnapshot s = load(repo.root());
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].path, "c.txt");
  EXPECT_EQ(s.staged[0].area, ChangeArea::Unstaged);
  EXPECT_EQ(s.staged[0].kind, ChangeKind::Conflicted);
  EXPECT_TRUE(s.unstaged.empty());
  EXPECT_TRUE(s.untracked.empty());
}

TEST(Snapshot, HeadLabelsTagsBranchesAndUpstreams) {
  TestRepo repo;
  const std::string first = repo.commit_file("f.txt", "1\n", "first");
  // The message's blank lines and indentation are trimmed: "second\n\n  body line\n\n" gives
  // summary "second" and body "body line".
  const std::string second = repo.commit_file("f.txt", "2\n", "second\n\n  body line\n\n");
  repo.git("tag light");
  // The annotated tag targets the first commit and carries a message padded with spaces; the
  // lightweight tag sits on the second commit.
  repo.git("tag -a annotated -m '  release notes  ' " + first);
  repo.git("remote add origin https://example.com/r.git");
  repo.git("update-ref refs/remotes/origin/main " + first);
  // main tracks origin/main, which stays on the first commit, so main is one commit ahead and none
  // behind.
  repo.git("branch -q -u origin/main");
  repo.git("branch -q topic " + first);

  RepoSnapshot s = load(repo.root());
  EXPECT_EQ(s.head_label, "main");
  ASSERT_EQ(s.commits.size(), 2u);
  EXPECT_EQ(s.commits[0].id, second);
  EXPECT_EQ(s.commits[0].summary, "second");
  EXPECT_EQ(s.commits[0].body, "body line");
  EXPECT_EQ(s.commits[0].author_name, "Ada Lovelace");
  // The relative formatter shows a commit made moments before the load as "just now".
  EXPECT_EQ(s.commits[0].relative_time, "just now");
  EXPECT_EQ(s.commits[0].parents, std::vector<std::string>{first});
  EXPECT_EQ(s.commits[0].labels,
            (std::vector<RefLabel>{
                {"HEAD", RefLabelKind::Head}, {"main", RefLabelKind::Branch}, {"light", RefLabelKind::Tag}}));
  // The annotated tag's reference points at the tag object: it labels nothing.
  EXPECT_EQ(s.commits[1].labels,
            (std::vector<RefLabel>{{"topic", RefLabelKind::Branch}, {"origin/main", RefLabelKind::Remote}}));
  EXPECT_EQ(s.commits[1].body, "");

  // Tags are expected in name order. The annotated tag's short target is the first 7 characters of
  // the tag object's id, which differs from the commit id.
  ASSERT_EQ(s.tags.size(), 2u);
  EXPECT_EQ(s.tags[0].name, "annotated");
  EXPECT_EQ(s.tags[0].message, "release notes");
  EXPECT_EQ(s.tags[0].target_short, trimmed(repo.git("rev-parse refs/tags/annotated")).substr(0, 7));
  EXPECT_NE(s.tags[0].target_short, first.substr(0, 7));
  EXPECT_EQ(s.tags[1].name, "light");
  // A lightweight tag has no message.
  EXPECT_EQ(s.tags[1].message, std::nullopt);
  EXPECT_EQ(s.tags[1].target_short, second.substr(0, 7));

  const BranchInfo* main = branch(s, "main");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->is_head);
  EXPECT_EQ(main->upstream, "origin/main");
  EXPECT_EQ(main->ahead, 1u);
  EXPECT_EQ(main->behind, 0u);
  const BranchInfo* remote = branch(s, "origin/main");
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(remote->is_remote);
  EXPECT_FALSE(remote->is_head);
  // A remote-tracking branch has neither an upstream nor a symbolic target.
  EXPECT_EQ(remote->upstream, std::nullopt);
  EXPECT_EQ(remote->points_to, std::nullopt);
  // A remote's HEAD, as a clone leaves it, names the branch it points to and its commit.
  repo.git("symbolic-ref refs/remotes/origin/HEAD refs/remotes/origin/main");
  // s is replaced here, so the main and remote pointers taken above must not be used after this
  // line.
  s = load(repo.root());
  const BranchInfo* remote_head = branch(s, "origin/HEAD");
  ASSERT_NE(remote_head, nullptr);
  EXPECT_EQ(remote_head->points_to, "origin/main");
  // origin/HEAD reports the commit of the branch it names, the first commit.
  EXPECT_EQ(remote_head->target_short, first.substr(0, 7));
  // The symbolic ref is removed after s was loaded, so the checks below still read the snapshot
  // that holds it.
  repo.git("symbolic-ref -d refs/remotes/origin/HEAD");
  EXPECT_FALSE(branch(s, "topic")->is_head);
  EXPECT_EQ(s.remotes, (std::vector<RemoteInfo>{{"origin", "https://example.com/r.git"}}));

  repo.git("checkout -q --detach " + first);
  s = load(repo.root());
  // A detached head is labelled with the first 7 characters of its commit id, and no branch claims
  // to be head.
  EXPECT_EQ(s.head_label, "detached @ " + first.substr(0, 7));
  EXPECT_TRUE(std::none_of(s.branches.begin(), s.branches.end(), [](const BranchInfo& b) { return b.is_head; }));
}

// Stash 0 is the newest. Its custom message yields no branch, while the default "WIP on main: "
// form yields "main".
TEST(Snapshot, StashesParseTheirBranch) {
  TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  repo.write("f.txt", "2\n");
  repo.git("stash push -q");
  repo.write("f.txt", "3\n");
  repo.git("stash push -q -m 'my own words'");
  const RepoSnapshot s = load(repo.root());
  ASSERT_EQ(s.stashes.size(), 2u);
  EXPECT_EQ(s.stashes[0].index, 0u);
  EXPECT_EQ(s.stashes[0].message, "On main: my own words");
  EXPECT_EQ(s.stashes[0].branch, "");
  EXPECT_EQ(s.stashes[1].index, 1u);
  EXPECT_EQ(s.stashes[1].branch, "main");
  EXPECT_TRUE(s.stashes[1].message.starts_with("WIP on main: "));
}

// The stream holds 407 commits: a0..a4, b0..b1, the merge, c0..c397 and "old tip". The walk shows
// "old tip" (row 0), then c397..c0 (rows 1..398), then the merge at row 399, the last of 400.
TEST(Snapshot, HistoryWindowIsCappedAndBoundaryMergeHasNoEdges) {
  TestRepo repo;
  test::HistoryStream h;
  // Two old lines of history joined by a merge, then 399 commits on top: the
  // merge is the 400th row and both its parents fall outside the window.
  int a = h.commit("refs/heads/main", {}, "a0");
  const int oldest = a;
  for (int i = 1; i < 5; ++i) a = h.commit("refs/heads/main", {a}, "a" + std::to_string(i));
  int b = h.commit("refs/heads/side", {}, "b0");
  b = h.commit("refs/heads/side", {b}, "b1");
  int top = h.commit("refs/heads/main", {a, b}, "merge");
  for (int i = 0; i < 398; ++i) top = h.commit("refs/heads/main", {top}, "c" + std::to_string(i));
  h.commit("refs/heads/old", {oldest}, "old tip");  // newest commit, but only on "old"
  test::fast_import(repo, h.text());
  // Deleting side leaves b0 and b1 reachable only through the merge.
  repo.git("branch -q -D side");
  // main~403 follows first parents from c397 back through the merge and a4..a1 to a0, which lies
  // outside the window.
  repo.git("branch -q -f ancient main~403");
  repo.git("reset -q --hard");

  RepoSnapshot s = load(repo.root());
  ASSERT_EQ(s.commits.size(), 400u);
  // The walk is topological and by time; "old tip" is the newest commit.
  EXPECT_EQ(s.commits[0].summary, "old tip");
  const auto merge_row =
      std::find_if(s.commits.begin(), s.commits.end(), [](const CommitSummary& c) { return c.summary == "merge"; });
  ASSERT_NE(merge_row, s.commits.end());
  EXPECT_EQ(merge_row - s.commits.begin(), 399);
  const HistoryLayout layout = layout_history(s.commits);
  // Neither parent of the merge is in the window, so no edge may start from row 399.
  for (const auto& e : layout.edges) EXPECT_NE(e.child_row, 399u);
  EXPECT_GE(s.graph_lanes, 1u);

  // A branch outside the window is listed; no row carries its label.
  ASSERT_NE(branch(s, "ancient"), nullptr);
  for (const auto& c : s.commits)
    for (const auto& l : c.labels) EXPECT_NE(l.name, "ancient");
}

TEST(Snapshot, BadBytesBinaryAndHugeContentDoNotBreakTheLoad) {
  TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  repo.write("caf\xe9.txt", "latin-1 name\n");
  // The explicit length keeps the embedded zero bytes, which the C-string constructor would cut at
  // the first one.
  repo.write("blob.bin", std::string("\0\1\2\3binary", 10));
  repo.write("latin.txt", "ol\xe9\nnext\n");
  std::string huge;
  for (int i = 0; i < 200000; ++i) huge += "line " + std::to_string(i) + "\n";
  repo.write("huge.txt", huge);
  // The commit's message and author contain Latin-1 bytes that are not valid UTF-8.
  repo.git("-c i18n.commitEncoding=latin1 commit -q --allow-empty -m 'r\xe9sum\xe9' --author='J\xe9r\xf4me <j@x>'");

  const RepoSnapshot s = load(repo.root());
  ASSERT_EQ(s.commits.size(), 2u);
  // Each bad byte in the summary becomes one U+FFFD.
  EXPECT_EQ(s.commits[0].summary, "r\uFFFDsum\uFFFD");
  EXPECT_EQ(s.commits[0].author_name, "?");
  std::vector<std::string> paths;
  for (const auto& c : s.untracked) paths.push_back(c.path);
  // A path is its bytes: the row names the file on disk, not its shown text.
  EXPECT_NE(std::find(paths.begin(), paths.end(), "caf\xe9.txt"), paths.end());
  EXPECT_EQ(std::find(paths.begin(), paths.end(), "caf\uFFFD.txt"), paths.end());
  EXPECT_TRUE(s.diff_for("blob.bin", false)->is_binary);
  // Bad bytes in content keep their line and its line feed.
  const FileDiff* latin = s.diff_for("latin.txt", false);
  ASSERT_NE(latin, nullptr);
  // The hunk's rows begin at first_line, and exactly two content rows follow it. The bad byte
  // neither split nor joined the lines around it.
  ASSERT_EQ(latin->lines.size(), latin->hunks[0].first_line + 3);
  EXPECT_EQ(latin->lines[latin->hunks[0].first_line + 1].text, "ol\uFFFD");
  EXPECT_EQ(latin->lines[latin->hunks[0].first_line + 2].text, "next");
  // All 200000 added lines of huge.txt form a single hunk, and its count is exact.
  EXPECT_EQ(s.diff_for("huge.txt", false)->hunks.size(), 1u);
  const auto huge_entry =
      std::find_if(s.untracked.begin(), s.untracked.end(), [](const FileChange& c) { return c.path == "huge.txt"; });
  ASSERT_NE(huge_entry, s.untracked.end());
  EXPECT_EQ(huge_entry->added, 200000u);
}

TEST(Snapshot, AFileTooLargeToShowIsListedWithoutReadingItsText) {
  TestRepo repo;
  repo.commit_file("small.txt", "1\n", "first");
  // Text past the limit: listed, marked as having no textual diff, never parsed.
  std::string line(99, 'x');
  line += '\n';
  std::string big;
  while (big.size() <= (5u << 20)) big += line;
  repo.write("big.txt", big);
  repo.write("small.txt", "2\n");
  const RepoSnapshot s = load(repo.root());
  // small.txt is tracked and edited, so big.txt is the only untracked entry.
  ASSERT_EQ(s.untracked.size(), 1u);
  EXPECT_EQ(s.untracked[0].path, "big.txt");
  const FileDiff* d = s.diff_for("big.txt", false);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->is_binary);
  // The oversize file is marked binary and keeps at most a handful of rows.
  EXPECT_LT(d->lines.size(), 10u);
  EXPECT_FALSE(s.diff_for("small.txt", false)->is_binary);
}
