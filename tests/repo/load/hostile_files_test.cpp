// Files of the repository that are not what they should be: the commit-graph
// chain, the shallow file, a prepared message or an exclude file as a link to
// /dev/zero, a named pipe or a huge sparse file. Each load ends, in bounded
// memory, with what git gives: the chain ignored and the history walked
// without it; a shallow file git refuses said as the reason for no history.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "json_query.h"
#include "repo/load/prepared_message.h"
#include "repo/git/repository.h"
#include "repo/git/small_file.h"
#include "repo/snapshot.h"

using namespace selvane;
using test::sh_quote;

namespace {

enum class Kind { ZeroDevice, Pipe, HugeSparse, Garbage };

// Puts `kind` at `path` in place of whatever was there.
void plant(const std::string& path, Kind kind) {
  std::filesystem::remove(path);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  switch (kind) {
    case Kind::ZeroDevice: std::filesystem::create_symlink("/dev/zero", path); break;
    case Kind::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
    case Kind::HugeSparse:
      std::ofstream{path};
      std::filesystem::resize_file(path, uintmax_t{1} << 30);
      break;
    case Kind::Garbage: std::ofstream(path) << "garbage\n"; break;
  }
}

// The snapshot tool's output on `root`, in a process of its own with its
// address space capped, so that a read that would take all memory fails
// there instead of here; `timeout` is only a watchdog against a read that
// waits for ever.
test::CommandResult bounded_snapshot(const std::string& root) {
  return test::run_shell("ulimit -v 2000000; timeout 300 " + std::string(SELVANE_SNAPSHOT_TOOL) + " " + sh_quote(root));
}

std::vector<std::string> commit_ids(const std::string& json) {
  std::vector<std::string> ids;
  for (size_t i = 0;; ++i) {
    auto id = test::json_string_at(json, "/commits/" + std::to_string(i) + "/id");
    if (!id) return ids;
    ids.push_back(*id);
  }
}

std::string git_log(const test::TestRepo& repo) {
  return repo.git("log --format=%H --date-order HEAD --branches --remotes");
}

std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += id + "\n";
  return out;
}

}  // namespace

TEST(HostileFiles, TheChainAndTheShallowFileAreReadBoundedAndAsGitReadsThem) {
  const struct {
    const char* name;
    const char* file;  // under .git
    Kind kind;
    // Whether git itself returns here (it waits for ever on a pipe), and
    // whether it then walks the history; otherwise the load's reason.
    bool git_returns;
    bool history;
    const char* reason;
  } cases[] = {
      {"chain to /dev/zero", "objects/info/commit-graphs/commit-graph-chain", Kind::ZeroDevice, true, true, ""},
      {"chain as a pipe", "objects/info/commit-graphs/commit-graph-chain", Kind::Pipe, false, true, ""},
      {"chain of 1 GiB", "objects/info/commit-graphs/commit-graph-chain", Kind::HugeSparse, true, true, ""},
      {"chain of garbage", "objects/info/commit-graphs/commit-graph-chain", Kind::Garbage, true, true, ""},
      {"single graph as a pipe", "objects/info/commit-graph", Kind::Pipe, false, true, ""},
      {"shallow to /dev/zero", "shallow", Kind::ZeroDevice, true, false,
       "the history: the shallow file is not a regular file"},
      {"shallow as a pipe", "shallow", Kind::Pipe, false, false, "the history: the shallow file is not a regular file"},
      {"shallow of 1 GiB", "shallow", Kind::HugeSparse, true, false, "the history: the shallow file is too large"},
      {"shallow of garbage", "shallow", Kind::Garbage, true, false, "the history: bad shallow line: garbage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo repo;
    for (int i = 0; i < 5; ++i) repo.commit_file("f.txt", std::to_string(i) + "\n", "c" + std::to_string(i));
    repo.git("commit-graph write --reachable --split");
    const std::string before = git_log(repo);
    plant(repo.root() + "/.git/" + c.file, c.kind);

    if (c.git_returns) {
      const auto git = repo.try_git("log --format=%H --date-order HEAD --branches --remotes 2>/dev/null");
      EXPECT_EQ(git.status == 0, c.history) << "git: " << git.out;
      if (c.history) {
        EXPECT_EQ(git.out, before);
      }
    }
    const auto ours = bounded_snapshot(repo.root());
    ASSERT_EQ(ours.status, 0);
    const auto error = test::json_string_at(ours.out, "/load_error");
    if (c.history) {
      EXPECT_EQ(joined(commit_ids(ours.out)), before);
      EXPECT_FALSE(error) << *error;
    } else {
      EXPECT_TRUE(commit_ids(ours.out).empty());
      EXPECT_EQ(error.value_or(""), c.reason);
    }
    // The working tree is read whatever the history's files are.
    EXPECT_EQ(test::json_string_at(ours.out, "/head_label"), "main");
  }
}

// The exclude file is also read by libgit2's status list, which (as git)
// would wait for ever on a pipe there and read a huge one whole: only what
// libgit2 reads bounded is planted there.
TEST(HostileFiles, APreparedMessageOrExcludeFileThatIsNoFileIsLeftOut) {
  for (Kind kind : {Kind::ZeroDevice, Kind::Pipe, Kind::HugeSparse}) {
    SCOPED_TRACE(static_cast<int>(kind));
    test::TestRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("new.txt", "untracked\n");
    plant(repo.root() + "/.git/MERGE_MSG", kind);
    if (kind == Kind::ZeroDevice) plant(repo.root() + "/.git/info/exclude", kind);
    auto repo_handle = open_repository(repo.root());
    ASSERT_TRUE(repo_handle);
    EXPECT_EQ(prepared_commit_message(repo_handle->get()), "");
    const auto ours = bounded_snapshot(repo.root());
    ASSERT_EQ(ours.status, 0);
    EXPECT_EQ(test::json_string_at(ours.out, "/untracked/0/path"), "new.txt");
    EXPECT_EQ(test::json_text_at(ours.out, "/untracked/1"), "absent");
  }
}

// The reader itself, by the kind of file: what it refuses and what it reads.
TEST(HostileFiles, SmallFileReadsOnlyRegularFilesUpToTheirCap) {
  test::TempDir dir;
  const std::string d = dir.path() + "/";
  std::ofstream(d + "ten") << "0123456789";
  std::filesystem::create_symlink(d + "ten", d + "link");
  plant(d + "zero", Kind::ZeroDevice);
  plant(d + "pipe", Kind::Pipe);
  std::filesystem::create_directory(d + "folder");
  const struct {
    std::string path;
    size_t cap;
    LinkAtPath link;
    std::expected<std::string, SmallFileError> want;
  } cases[] = {
      {d + "ten", 10, LinkAtPath::Follow, "0123456789"},
      {d + "ten", 9, LinkAtPath::Follow, std::unexpected(SmallFileError::TooLarge)},
      {d + "link", 10, LinkAtPath::Follow, "0123456789"},
      {d + "link", 10, LinkAtPath::Refuse, std::unexpected(SmallFileError::NotRegular)},
      {d + "zero", 1 << 20, LinkAtPath::Follow, std::unexpected(SmallFileError::NotRegular)},
      {d + "pipe", 1 << 20, LinkAtPath::Follow, std::unexpected(SmallFileError::NotRegular)},
      {d + "folder", 1 << 20, LinkAtPath::Follow, std::unexpected(SmallFileError::NotRegular)},
      {d + "missing", 1 << 20, LinkAtPath::Follow, std::unexpected(SmallFileError::Missing)},
      {d + "ten/below", 1 << 20, LinkAtPath::Follow, std::unexpected(SmallFileError::Missing)},
  };
  for (const auto& c : cases) EXPECT_EQ(read_small_file(c.path, c.cap, c.link), c.want) << c.path;
}

// A pipe in place of one of HEAD's loose objects: said as a damaged object,
// where opening it as a file would wait for ever (libgit2's read would too,
// so the load reads no further than the names).
TEST(HostileFiles, APipeInPlaceOfALooseObjectIsSaidNotWaitedOn) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const std::string tree = test::trimmed(repo.git("rev-parse HEAD^{tree}"));
  const std::string file = repo.root() + "/.git/objects/" + tree.substr(0, 2) + "/" + tree.substr(2);
  std::filesystem::remove(file);
  plant(file, Kind::Pipe);
  const auto ours = bounded_snapshot(repo.root());
  ASSERT_EQ(ours.status, 0);
  EXPECT_EQ(test::json_string_at(ours.out, "/load_error"), "loose object " + tree + " (stored in " + repo.root() +
                                                               "/.git/objects/" + tree.substr(0, 2) + "/" +
                                                               tree.substr(2) + ") is corrupt");
}
