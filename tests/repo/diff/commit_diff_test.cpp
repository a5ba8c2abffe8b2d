// A commit's own changes against `git show`: the list of files with their
// kinds (renames paired as -M pairs them) and counts, and each file's diff
// equal in content to `git show --format= COMMIT -- FILE`, for additions,
// deletions, edits, renames, binary files, mode changes, a root commit and a
// merge (against its first parent).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "fixture.h"
#include "snapshot_print.h"
#include "repo/diff/commit_diff.h"

using namespace selvane;
using test::sh_quote;
using test::TestRepo;
using test::trimmed;

namespace {

// Builds text for a shell printf format, not finished text: the "\\n" is a backslash and an n,
// which printf turns into a line feed, so lines(2, "a") stands for the two lines "a 1" and "a 2".
std::string lines(int n, const std::string& tag) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += tag + " " + std::to_string(i) + "\\n";
  return s;
}

// One history with every kind of change; tags name the commits.
void build(TestRepo& repo) {
  // The root commit holds every file, then c2 edits, deletes, renames with an edit, changes the
  // binary, sets the exec bit, adds, and appends to the name written with an octal byte. The side
  // branch edits only b.txt, so the no-ff merge differs from its first parent in b.txt alone.
  const std::string script =
      "printf '" + lines(12, "a") + "' > a.txt && printf '" + lines(6, "b") + "' > b.txt && printf '" +
      lines(20, "old") +
      "' > old.txt && printf 'x\\0y' > bin.dat && echo 'echo hi' > run.sh && echo bye > gone.txt && "
      "echo latin > \"$(printf 'caf\\351.txt')\" && "
      "git add -A && git commit -qm root && git tag root && "
      "sed -i 's/^a 3$/A 3/' a.txt && git rm -q gone.txt && git mv old.txt new.txt && sed -i 's/^old 7$/new 7/' "
      "new.txt && "
      "printf 'x\\0z' > bin.dat && chmod +x run.sh && echo added > added.txt && "
      "echo edited >> \"$(printf 'caf\\351.txt')\" && git add -A && git commit -qm c2 && "
      "git tag c2 && git checkout -qb side && sed -i 's/^b 2$/B 2/' b.txt && git commit -qam side && "
      "git checkout -q main && sed -i 's/^a 9$/A 9/' a.txt && git commit -qam main-side && "
      "git merge -q --no-ff -m merged side && git tag merge";
  // One shell runs the whole chain; && stops at the first failing step, so any failure shows as a
  // nonzero status here.
  const auto r = test::run_shell("cd " + sh_quote(repo.root()) + " && " + script);
  ASSERT_EQ(r.status, 0);
}

// git's view of a commit, the merge against its first parent as we show it.
std::string git_show(const TestRepo& repo, const std::string& rev, const std::string& args) {
  // An empty --format leaves only the diff. --diff-merges=first-parent makes a merge show a diff
  // against its first parent instead of nothing or a combined diff.
  return repo.git("show --format= --diff-merges=first-parent " + rev + " " + args);
}

// One commit and one file in it, with the kind and the old path that file must be listed with.
struct Row {
  const char* name;
  const char* rev;
  const char* path;
  const char* old_path;  // the path before a rename, or null
  ChangeKind kind;
};

// Lets gtest name a failing parameter by its row name instead of dumping the struct's bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"added", "c2", "added.txt", nullptr, ChangeKind::Added},
    {"deleted", "c2", "gone.txt", nullptr, ChangeKind::Deleted},
    {"modified", "c2", "a.txt", nullptr, ChangeKind::Modified},
    {"renamed with an edit", "c2", "new.txt", "old.txt", ChangeKind::Renamed},
    {"binary", "c2", "bin.dat", nullptr, ChangeKind::Modified},
    {"mode change", "c2", "run.sh", nullptr, ChangeKind::Modified},
    {"a name that is not UTF-8", "c2", "caf\xe9.txt", nullptr, ChangeKind::Modified},
    {"in the root commit", "root", "a.txt", nullptr, ChangeKind::Added},
    {"a merge against its first parent", "merge", "b.txt", nullptr, ChangeKind::Modified},
};

// Every row reads the same history, so the repository is built once per suite; the tests only read
// it, never write it.
class CommitDiff : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    repo_ = new TestRepo;
    build(*repo_);
  }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  static TestRepo* repo_;
};
TestRepo* CommitDiff::repo_ = nullptr;

TEST_P(CommitDiff, AsGitShowsIt) {
  const Row& row = GetParam();
  const TestRepo& repo = *repo_;
  // Peels a tag to the commit it names, so commit_changes gets a commit id.
  const std::string id = trimmed(repo.git(std::string("rev-parse ") + row.rev + "^{commit}"));
  const auto changes = commit_changes(repo.root(), id);
  ASSERT_TRUE(changes) << changes.error().full_text();
  // Every commit in the shared history touches far fewer files than the list bound, so none are
  // left uncounted.
  EXPECT_EQ(changes->more, 0u);

  // The whole list, as --name-status names it (similarity scores dropped).
  std::string ours, theirs;
  // Any kind other than added, deleted or renamed prints as M, which is how --name-status shows
  // binary and mode changes.
  for (const FileChange& c : changes->files) {
    const char* letter = c.kind == ChangeKind::Added     ? "A"
                         : c.kind == ChangeKind::Deleted ? "D"
                         : c.kind == ChangeKind::Renamed ? "R"
                                                         : "M";
    ours += std::string(letter) + (c.old_path ? "\t" + *c.old_path : "") + "\t" + c.path + "\n";
  }
  // -z: the names as their bytes, not quoted.
  std::istringstream status(git_show(repo, id, "--name-status -z"));
  // With -z each record is the status, then one name, or for a rename the old and then the new
  // name, each ended by NUL. substr keeps only the letter, dropping a score such as R087. This
  // matches ours, which writes old_path before path.
  for (std::string letter; std::getline(status, letter, '\0');) {
    if (letter.empty()) continue;
    theirs += letter.substr(0, 1);
    for (int names = letter[0] == 'R' ? 2 : 1; names > 0; --names) {
      std::string name;
      std::getline(status, name, '\0');
      theirs += "\t" + name;
    }
    theirs += "\n";
  }
  EXPECT_EQ(ours, theirs);

  const FileChange* file = nullptr;
  for (const FileChange& c : changes->files)
    if (c.path == row.path) file = &c;
  ASSERT_NE(file, nullptr) << row.path << " not listed";
  EXPECT_EQ(file->kind, row.kind);
  EXPECT_EQ(file->old_path.value_or(""), row.old_path ? row.old_path : "");

  const auto diff = commit_file_diff(repo.root(), id, *file);
  ASSERT_TRUE(diff) << diff.error().full_text();
  // A rename needs both paths in the pathspec, or git show would see only an added new.txt.
  // sh_quote keeps the non-UTF-8 byte as it is.
  std::string paths = sh_quote(row.path);
  if (row.old_path) paths += " " + sh_quote(row.old_path);
  // git's patch goes through the same parser, so lines and hunks are compared as parsed values.
  // The next check stops an empty git output from passing against an empty diff.
  const FileDiff expected = parse_file_diff(row.path, git_show(repo, id, "-- " + paths));
  ASSERT_FALSE(expected.lines.empty());
  EXPECT_EQ(diff->lines, expected.lines);
  EXPECT_EQ(diff->hunks, expected.hunks);
  EXPECT_EQ(diff->is_binary, expected.is_binary);
  EXPECT_EQ(diff->is_new, row.kind == ChangeKind::Added);
  EXPECT_EQ(diff->is_deleted, row.kind == ChangeKind::Deleted);
  EXPECT_EQ(diff->old_path.value_or(""), row.old_path ? row.old_path : "");
  // Each bool adds 0 or 1. A binary file has no added or removed lines, so its counts must be 0
  // and 0.
  size_t added = 0, removed = 0;
  for (const DiffLine& l : expected.lines) {
    added += l.kind == DiffLineKind::Added;
    removed += l.kind == DiffLineKind::Removed;
  }
  EXPECT_EQ(file->added, added);
  EXPECT_EQ(file->removed, removed);
}

INSTANTIATE_TEST_SUITE_P(Rows, CommitDiff, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return test::param_name(info.param.name); });

TEST(CommitDiffBounds, ACommitOfManyFilesListsTheFirstAndCountsTheRest) {
  TestRepo repo;
  // 1005 files in one commit: the list holds only the bounded number and `more` counts the rest,
  // here 5.
  const auto r = test::run_shell("cd " + sh_quote(repo.root()) +
                                 " && mkdir d && for i in $(seq 1 1005); do "
                                 "echo $i > d/f$i; done && git add -A && git commit -qm many");
  ASSERT_EQ(r.status, 0);
  const auto changes = commit_changes(repo.root(), trimmed(repo.git("rev-parse HEAD")));
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->files.size(), kListedCommitFiles);
  EXPECT_EQ(changes->more, 5u);
}

// Past the shown bound a committed text file is said to be large, with its
// size, not read (and not called binary for it).
TEST(CommitDiffBounds, ALargeFileIsSaidBySize) {
  TestRepo repo;
  // A million numbered lines make a text file past the shown bound. With no filters, its size on
  // disk equals the committed blob's size, which unshown_size must report.
  const auto r = test::run_shell("cd " + sh_quote(repo.root()) +
                                 " && seq 1 1000000 > big.txt && git add big.txt && git commit -qm big");
  ASSERT_EQ(r.status, 0);
  const std::string id = trimmed(repo.git("rev-parse HEAD"));
  const auto changes = commit_changes(repo.root(), id);
  ASSERT_TRUE(changes && changes->files.size() == 1u);
  const auto diff = commit_file_diff(repo.root(), id, changes->files[0]);
  ASSERT_TRUE(diff) << diff.error().full_text();
  EXPECT_EQ(diff->unshown_size, std::filesystem::file_size(repo.root() + "/big.txt"));
  EXPECT_TRUE(diff->hunks.empty());
}

TEST(CommitDiffBounds, AnUnknownCommitIsAnError) {
  TestRepo repo;
  repo.commit_file("f", "1\n", "one");
  const auto changes = commit_changes(repo.root(), std::string(40, '0'));
  ASSERT_FALSE(changes);
  EXPECT_EQ(changes.error().outermost(), "no commit " + std::string(40, '0'));
}

}  // namespace
