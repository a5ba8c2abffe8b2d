// The untracked list against `git status --untracked-files=all`, on trees
// built to exercise the ignore rules and what counts as tracked: each row
// builds one repository with the git CLI, then the snapshot's lists must be
// git's, and the untracked rows in byte order; and the check of single paths
// that a reload after an operation uses must agree with the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "agreement.h"
#include "fixture.h"
#include "repo/local_ops.h"
#include "repo/repository.h"
#include "repo/snapshot.h"
#include "repo/snapshot_reader.h"
#include "repo/untracked_walk.h"
#include "toolkit/format.h"

using namespace selvane;
using test::sh_quote;
using test::TestRepo;

namespace {

struct Row {
  const char* name;
  const char* script;  // sh, in the new repository (which has one commit)
};

// Files under a name, for the scripts below: `mk a b/c` creates each with
// its own path as content, folders and all.
constexpr const char* kHelpers =
    "mk() { for f in \"$@\"; do mkdir -p \"$(dirname \"$f\")\" && printf '%s\\n' \"$f\" > \"$f\"; done; }; ";

const Row kRows[] = {
    {"plain files at every depth", "mk a b/c b/d/e tracked/t && git add tracked && git commit -qm t && mk tracked/new"},
    {"a name pattern at any depth, turned around",
     "printf '*.log\\n!keep.log\\n' > .gitignore && mk a.log x/b.log x/keep.log x/y/c.log x/y/keep.log c.txt"},
    {"folder-only patterns",
     "printf 'build/\\n' > .gitignore && mk build/a src/build/b src/x && ln -s x src/build2 && "
     ": > build3 && mkdir -p sub && : > sub/build"},
    {"anchored and path patterns",
     "printf '/top\\ndoc/*.txt\\n' > .gitignore && mk top sub/top doc/a.txt doc/x/b.txt sub/doc/c.txt"},
    {"double stars",
     "printf '**/cache\\na/**/z\\nlogs/**\\n' > .gitignore && "
     "mk cache/x q/cache/y a/z a/b/c/z ab/z logs/1 logs/d/2 logs2/3"},
    {"a deeper file turns a pattern around",
     "printf '*.tmp\\n' > .gitignore && mk a.tmp sub/a.tmp sub/keep.tmp sub/deeper/keep.tmp && "
     "printf '!keep.tmp\\n' > sub/.gitignore"},
    {"nothing inside an ignored folder comes back",
     "printf 'out/\\n!out/keep.txt\\n' > .gitignore && mk out/keep.txt out/x"},
    {"an ignored folder that holds tracked files",
     "mk vendor/tracked && git add vendor && git commit -qm v && printf 'vendor/\\n' > .gitignore && "
     "mk vendor/new vendor/sub/new2"},
    {"info/exclude and the user's excludes file",
     "printf 'excluded*\\n' > .git/info/exclude && printf 'mine*\\n!mine-kept\\n' > ../user-ignore && "
     "git config core.excludesFile \"$PWD/../user-ignore\" && mk excluded1 mine1 mine-kept other && "
     "printf '!excluded2\\n' > .gitignore && mk excluded2"},
    {"nested repository, empty and all-ignored folders",
     "git init -q nested && mk nested/f && mkdir -p empty/deeper && printf '*.o\\n' > .gitignore && mk objs/a.o "
     "objs/b.o"},
    {"a submodule entry is tracked, not its files",
     "git init -q sm && mk sm/f sm/d/g && (cd sm && git add -A && git -c user.name=x -c user.email=x@x commit -qm s) "
     "&& "
     "git update-index --add --cacheinfo 160000,$(git -C sm rev-parse HEAD),sm && git commit -qm sm"},
    {"a tracked file replaced by a folder, and a folder by a file",
     "mk x y/z && git add -A && git commit -qm xy && rm x && mk x/inside && rm -r y && mk y"},
    {"quoted and odd names",
     "printf 'sp\\\\ \\n\\\\#h\\n[ab].c\\nf?.txt\\n' > .gitignore && "
     "mk 'sp ' sp '#h' a.c c.c f1.txt f12.txt \"$(printf 'caf\\351')\" \"$(printf 'new\\nline')\""},
    {"an ignore file that starts with a byte-order mark",
     "printf '\\357\\273\\277*.bak\\n' > .gitignore && mk a.bak b.txt"},
    {"an ignore file behind a symbolic link is not read",
     "printf '*.x\\n' > real-ignore && ln -s real-ignore .gitignore && mk a.x"},
    {"a link to a folder is a file",
     "mk real/f && git add real && git commit -qm r && ln -s real link && "
     "ln -s /tmp outside"},
    {"staged deletion of a file still on disk", "mk k && git add k && git commit -qm k && git rm -q --cached k"},
    {"names compared without case",
     "git config core.ignorecase true && printf 'CASE*\\n' > .gitignore && mk case1 CASE2 d/e"},
};

class UntrackedAgreement : public ::testing::TestWithParam<Row> {};

TEST_P(UntrackedAgreement, ListsAreGits) {
  TestRepo repo;
  repo.git("commit -q --allow-empty -m init");
  const auto run = test::run_shell("cd " + sh_quote(repo.root()) + " && " + kHelpers + GetParam().script);
  ASSERT_EQ(run.status, 0) << GetParam().script;
  test::expect_lists_agree(repo.root());
  const auto snap = load_snapshot(repo.root(), vanto_ui::format::relative);
  ASSERT_TRUE(snap);
  EXPECT_TRUE(std::is_sorted(snap->untracked.begin(), snap->untracked.end(),
                             [](const FileChange& a, const FileChange& b) { return a.path < b.path; }));

  // Asked about every file in the tree (those inside nested repositories
  // too), the check by name must pick out just what the walk lists.
  auto handle = open_repository(repo.root());
  ASSERT_TRUE(handle);
  const auto walked = list_untracked(handle->get());
  std::vector<std::string> candidates;
  const auto files = test::run_shell("cd " + sh_quote(repo.root()) +
                                     " && find . -path ./.git -prune -o \\( -type f -o -type l \\) -print0");
  for (size_t at = 0; at < files.out.size();) {
    const size_t end = files.out.find('\0', at);
    candidates.push_back(files.out.substr(at + 2, end - at - 2));
    at = end + 1;
  }
  if (walked) candidates.insert(candidates.end(), walked->begin(), walked->end());
  const auto named = untracked_among(handle->get(), candidates);
  ASSERT_EQ(named.has_value(), walked.has_value());
  if (walked) {
    EXPECT_EQ(*named, *walked);
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, UntrackedAgreement, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return test::param_name(info.param.name); });

// Read without waiting: a pipe where an ignore file should be is no ignore
// file (if the walk opened it blocking, this test would never end).
TEST(UntrackedWalk, APipeNamedGitignoreIsPassedBy) {
  TestRepo repo;
  repo.write("sub/a.txt", "a\n");
  ASSERT_EQ(test::run_shell("mkfifo " + sh_quote(repo.root() + "/sub/.gitignore")).status, 0);
  auto handle = open_repository(repo.root());
  ASSERT_TRUE(handle);
  const auto listed = list_untracked(handle->get());
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, std::vector<std::string>{"sub/a.txt"});  // a pipe is not content git tracks
}

// status.showUntrackedFiles=no: `git status` lists no untracked file, and
// neither does a load or a reload of named paths.
TEST(UntrackedWalk, NoneWhereTheUserToldGitNotToListThem) {
  TestRepo repo;
  repo.commit_file("t.txt", "t\n", "base");
  repo.write("t.txt", "changed\n");
  repo.write("new.txt", "n\n");
  repo.git("config status.showUntrackedFiles no");
  ASSERT_EQ(repo.git("status --porcelain"), " M t.txt\n");
  SnapshotReader reader(repo.root());
  const auto before = reader.load({});
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->untracked.empty());
  EXPECT_EQ(before->unstaged.size(), 1u);
  ASSERT_TRUE(stage_path(repo.root(), "t.txt"));
  const auto after = reader.reload_paths(*before, {"t.txt", "new.txt"}, {});
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->untracked.empty());
  EXPECT_EQ(after->staged.size(), 1u);
}

// Where git looks for the user's excludes file when core.excludesFile is not set.
TEST(UntrackedWalk, ReadsTheUsersDefaultExcludesFile) {
  test::TempDir config;
  ASSERT_EQ(test::run_shell("mkdir -p " + sh_quote(config.path() + "/git") + " && printf 'secret*\\n' > " +
                            sh_quote(config.path() + "/git/ignore"))
                .status,
            0);
  TestRepo repo;
  repo.write("secret.key", "k\n");
  repo.write("plain.txt", "p\n");
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  auto repo_handle = open_repository(repo.root());
  ASSERT_TRUE(repo_handle);
  const auto listed = list_untracked(repo_handle->get());
  test::expect_lists_agree(repo.root());
  ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, std::vector<std::string>{"plain.txt"});
}

}  // namespace
