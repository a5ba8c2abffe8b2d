// The untracked list against `git status --untracked-files=all`, on trees
// built to exercise the ignore rules and what counts as tracked: each row
// builds one repository with the git CLI, then the snapshot's lists must be
// git's, and the untracked rows in byte order; and the check of single paths
// that a reload after an operation uses must agree with the walk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "agreement.h"
#include "fixture.h"
#include "snapshot_print.h"
#include "repo/ops/local_ops.h"
#include "repo/git/repository.h"
#include "repo/snapshot.h"
#include "repo/load/snapshot_reader.h"
#include "repo/load/untracked_walk.h"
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
    // What git takes for a repository of its own: a .git that is a git
    // directory or a file naming one; anything else lists the folder's files.
    {"an empty .git folder is no repository", "mkdir -p fake/.git && mk fake/a fake/d/b"},
    {"a .git file of garbage is no repository", "mk gf/a && printf 'garbage\\n' > gf/.git"},
    {"a .git file naming nothing is no repository", "mk gn/a && printf 'gitdir: nowhere\\n' > gn/.git"},
    {"a .git file naming a repository",
     "mk gl/a && git init -q --bare ../outside.git && printf 'gitdir: ../../outside.git\\n' > gl/.git"},
    {"a hand-made git directory",
     "mkdir -p hm/.git/objects hm/.git/refs && printf 'ref: refs/heads/x\\n' > hm/.git/HEAD && mk hm/a"},
    {"a git directory with a detached HEAD",
     "mkdir -p dh/.git/objects dh/.git/refs && printf '%040d\\n' 0 > dh/.git/HEAD && mk dh/a"},
    {"a git directory with a HEAD of nonsense",
     "mkdir -p bh/.git/objects bh/.git/refs && echo nonsense > bh/.git/HEAD && mk bh/a"},
    {"a git directory without refs", "mkdir -p nr/.git/objects && echo 'ref: refs/heads/x' > nr/.git/HEAD && mk nr/a"},
    {"a .git link to a repository",
     "git init -q real && mk real/f && mkdir ln && ln -s ../real/.git ln/.git && mk ln/a"},
    {"a linked worktree inside the tree", "git worktree add -q wt 2>/dev/null && mk wt/new"},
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

// A chain of folders made one below the other with openat, deeper than the
// system's path limit allows any path from the top to name, with a file at
// some depths; removed the same way (remove_all would stop at the limit).
class DeepTree {
 public:
  DeepTree(const std::string& root, const std::string& part, int levels, const std::set<int>& files_at)
      : root_(root), part_(part) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
      EXPECT_EQ(::mkdirat(fd, part.c_str(), 0755), 0);
      const int below = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = below;
      if (files_at.count(i) && fd >= 0) {
        const int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_EQ(::write(file, "deep\n", 5), 5);
        ::close(file);
      }
    }
    EXPECT_GE(fd, 0);
    ::close(fd);
  }
  ~DeepTree() {
    const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    remove_below(fd, part_);
    ::close(fd);
  }

 private:
  static void remove_below(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* d = ::readdir(dir))
      if (std::string_view(d->d_name) != "." && std::string_view(d->d_name) != "..")
        entries.emplace_back(d->d_name, d->d_type == DT_DIR);
    for (const auto& [entry, folder] : entries)
      folder ? remove_below(::dirfd(dir), entry) : void(::unlinkat(::dirfd(dir), entry.c_str(), 0));
    ::closedir(dir);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
  }
  std::string root_, part_;
};

// A folder too deep for its path to fit the system's limit: git lists what
// is above it, passes it by and warns of it once; a load lists the same and
// says the same warning as its own.
TEST(UntrackedWalk, AFolderPastThePathLimitIsPassedByWithGitsWarning) {
  TestRepo repo;
  repo.commit_file("t.txt", "t\n", "base");
  const std::string part(200, 'd');
  const DeepTree deep(repo.root(), part, 25, {5, 24});
  test::expect_lists_agree(repo.root());

  // 21 folders of 201 bytes are past 4096 with their slash; 20 are not.
  std::string too_deep;
  for (int i = 0; i < 21; ++i) too_deep += part + "/";
  const std::string warning = "could not open directory '" + too_deep + "': File name too long";
  const auto snap = load_snapshot(repo.root(), vanto_ui::format::relative);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->load_error, warning);
  ASSERT_EQ(snap->untracked.size(), 1u);
  EXPECT_EQ(snap->untracked[0].path.size(), 6 * part.size() + 6 + 5);

  // git's own line, cut where its message buffer ends.
  const auto git = test::run_shell("cd " + sh_quote(repo.root()) + " && git status --porcelain -uall 2>&1 >/dev/null");
  ASSERT_FALSE(git.out.empty());
  const std::string said = git.out.substr(0, git.out.size() - 1);
  EXPECT_EQ(("warning: " + warning).substr(0, said.size()), said);
  EXPECT_EQ(std::count(git.out.begin(), git.out.end(), '\n'), 1);
}

}  // namespace
