#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "temp_dir.h"
#include "toolkit/persist.h"

using namespace vanto_ui::persist;
namespace fs = std::filesystem;

namespace {

using Dir = vanto_test::TempDir;

// The uid and gid the storage tests run as when the suite runs as root, who
// writes through any mode bits: "nobody".
constexpr uid_t kOtherUid = 65534;

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Persist, RoundTripThroughTheFile) {
  Dir dir;
  const fs::path file = dir.path / "state" / "document.json";
  {
    auto doc = Document::open_file(file);
    EXPECT_TRUE(doc->root().empty());
    ASSERT_TRUE(doc->put({}, "settings", Node::map()));
    ASSERT_TRUE(doc->put({"settings"}, "diff_layout", Node::text("split")));
    ASSERT_TRUE(doc->put({"settings"}, "wrap_lines", Node::boolean(true)));
    EXPECT_FALSE(doc->put({"missing"}, "x", Node::boolean(true)));
    EXPECT_FALSE(doc->put({"settings", "diff_layout"}, "x", Node::boolean(true)));  // a text, not a map
  }
  auto again = Document::open_file(file);
  ASSERT_NE(again->get({"settings"}, "diff_layout"), nullptr);
  EXPECT_EQ(*again->get({"settings"}, "diff_layout")->as_text(), "split");
  EXPECT_EQ(*again->get({"settings"}, "wrap_lines")->as_bool(), true);
  EXPECT_EQ(again->get({"settings"}, "absent"), nullptr);
  EXPECT_EQ(again->get({"nope"}, "diff_layout"), nullptr);
  // Only the document is left in the folder: the temporary file was renamed.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(Persist, AnUnchangedPutDoesNotRewrite) {
  Dir dir;
  const fs::path file = dir.path / "document.json";
  auto doc = Document::open_file(file);
  ASSERT_TRUE(doc->put({}, "flag", Node::boolean(true)));
  fs::remove(file);
  ASSERT_TRUE(doc->put({}, "flag", Node::boolean(true)));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(doc->put({}, "flag", Node::boolean(false)));
  EXPECT_TRUE(fs::exists(file));
}

TEST(Persist, CorruptFilesAreMovedAsideNotLost) {
  const std::string deep = std::string(30000, '[') + std::string(30000, ']');
  std::string deep_objects;
  for (int i = 0; i < 30000; ++i) deep_objects += "{\"a\":";
  deep_objects += "true" + std::string(30000, '}');
  const struct {
    std::string bad;
    std::string reason;
  } cases[] = {
      {"{not json", "it is not JSON"},
      {"[1, 2]", "it holds values other than maps, texts and booleans"},
      {"{\"settings\": {\"n\": 3}}", "it holds values other than maps, texts and booleans"},
      {deep, "it is nested deeper than 32 levels"},
      {deep_objects, "it is nested deeper than 32 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad.substr(0, 40));
    Dir dir;
    const fs::path file = dir.path / "document.json";
    std::ofstream(file) << c.bad;
    auto doc = Document::open_file(file);
    EXPECT_TRUE(doc->root().empty());
    ASSERT_TRUE(doc->problem());
    EXPECT_NE(doc->problem()->find("(" + c.reason + "); it was moved to " + file.string() + ".corrupt-"),
              std::string::npos)
        << *doc->problem();
    bool found_aside = false;
    for (const auto& e : fs::directory_iterator(dir.path)) {
      if (e.path().filename().string().starts_with("document.json.corrupt-")) {
        found_aside = true;
        EXPECT_EQ(slurp(e.path()), c.bad);
      }
    }
    EXPECT_TRUE(found_aside);
    // A fresh document is written where the bad one was.
    EXPECT_EQ(doc->file(), file);
    ASSERT_TRUE(doc->put({}, "k", Node::boolean(true)));
    EXPECT_EQ(slurp(file), "{\n  \"k\": true\n}\n");
  }
}

// A planted symlink at the name an earlier version used for its temporary
// file (document.json.tmp-<pid>) is never followed: the victim stays as it was.
TEST(Persist, APlantedSymlinkIsNeverWrittenThrough) {
  Dir dir;
  const fs::path victim = dir.path / "victim";
  std::ofstream(victim) << "precious\n";
  const fs::path state = dir.path / "state";
  ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
  fs::create_symlink(victim, state / ("document.json.tmp-" + std::to_string(::getpid())));
  fs::create_symlink(victim, state / "document.json.tmp");
  auto doc = Document::open_file(state / "document.json");
  ASSERT_TRUE(doc->put({}, "k", Node::text("v")));
  EXPECT_EQ(slurp(victim), "precious\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(state / "document.json")));
  EXPECT_EQ(slurp(state / "document.json"), "{\n  \"k\": \"v\"\n}\n");
  EXPECT_FALSE(doc->problem());
}

// A directory someone else could write is never used: the document lives in
// memory, says why, and leaves the directory as it found it.
TEST(Persist, DirectoriesOthersCanWriteAreRefused) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    std::function<fs::path(const fs::path&)> make;  // returns the document's folder
    std::string expected;                           // in the problem, after the folder's path
  } cases[] = {
      {"open to all",
       [](const fs::path& d) {
         fs::create_directory(d / "s");
         ::chmod((d / "s").c_str(), 0777);
         return d / "s";
       },
       " is writable by other users (mode 777)"},
      {"group-writable",
       [](const fs::path& d) {
         fs::create_directory(d / "s");
         ::chmod((d / "s").c_str(), 0770);
         return d / "s";
       },
       " is writable by other users (mode 770)"},
      // As root, a directory handed to nobody; otherwise one root owns.
      {"another user's",
       [root](const fs::path& d) {
         if (!root) return fs::path("/usr/bin");
         fs::create_directory(d / "s");
         EXPECT_EQ(::chown((d / "s").c_str(), kOtherUid, kOtherUid), 0);
         return d / "s";
       },
       root ? " belongs to another user (uid 65534)" : " belongs to another user (uid 0)"},
      {"a symlink to a private one",
       [](const fs::path& d) {
         fs::create_directory(d / "real");
         ::chmod((d / "real").c_str(), 0700);
         fs::create_directory_symlink(d / "real", d / "s");
         return d / "s";
       },
       " is a symbolic link, not a directory"},
      {"a file",
       [](const fs::path& d) {
         std::ofstream(d / "s") << "x";
         return d / "s";
       },
       ": Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dir dir;
    const fs::path folder = c.make(dir.path);
    auto doc = Document::open_file(folder / "document.json");
    EXPECT_FALSE(doc->file());
    ASSERT_TRUE(doc->problem());
    EXPECT_NE(doc->problem()->find("settings are kept in memory only: "), std::string::npos) << *doc->problem();
    EXPECT_NE(doc->problem()->find(folder.string() + c.expected), std::string::npos) << *doc->problem();
    ASSERT_TRUE(doc->put({}, "k", Node::boolean(true)));
    EXPECT_EQ(*doc->get({}, "k")->as_bool(), true);  // kept in memory
    EXPECT_FALSE(fs::exists(folder / "document.json"));
  }
}

namespace {

// Runs `scenario` in a child process and returns what it returned. As root
// the child becomes "nobody" first, since root writes through any mode bits;
// `folder` is then handed to nobody. A file size limit applies when given.
std::string in_child(const fs::path& folder, const std::function<std::string()>& scenario,
                     std::optional<rlim_t> file_size_limit = std::nullopt) {
  const bool root = ::geteuid() == 0;
  if (root) {
    ::chmod(folder.parent_path().c_str(), 0755);  // nobody must reach it
    EXPECT_EQ(::chown(folder.c_str(), kOtherUid, kOtherUid), 0);
  }
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (root && (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0)) ::_exit(3);
    if (file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      const rlimit limit{*file_size_limit, *file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    const std::string out = scenario();
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return out;
}

}  // namespace

// A disk that refuses the write never stops the program: the change is kept
// in memory, the put says why, and the document records the problem.
TEST(Persist, StorageFailuresAreProblemsNotAborts) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> before;  // in the child, given the folder
    std::optional<rlim_t> file_size_limit;
    std::string put_error;                  // the put's error after "cannot write <file>: "; empty: the put succeeds
    std::vector<std::string> problem;       // each in the document's problem
    std::optional<std::string> file_after;  // the document file afterwards; none: absent
  } cases[] = {
      {"read-only folder",
       [](const fs::path& f) { ::chmod(f.c_str(), 0500); },
       std::nullopt,
       "Permission denied",
       {"settings could not be saved: cannot write "},
       std::nullopt},
      {"full disk",
       [](const fs::path&) {},
       rlim_t{1},
       "File too large",
       {"settings could not be saved: cannot write "},
       std::nullopt},
      {"unreadable document",
       [](const fs::path& f) {
         std::ofstream(f / "document.json") << "{}";
         ::chmod((f / "document.json").c_str(), 0);
       },
       std::nullopt,
       "",
       {"settings are kept in memory only: cannot read "},
       "{}"},
      {"corrupt document in a read-only folder",
       [](const fs::path& f) {
         std::ofstream(f / "document.json") << "{oops";
         ::chmod(f.c_str(), 0500);
       },
       std::nullopt,
       "",
       {"could not be read (it is not JSON) and moving it to ",
        "failed: Permission denied; settings are kept in memory only"},
       "{oops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dir dir;
    const fs::path folder = dir.path / "state";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const fs::path file = folder / "document.json";
    const std::string out = in_child(
        folder,
        [&] {
          c.before(folder);
          auto doc = Document::open_file(file);
          auto put = doc->put({}, "k", Node::text("v"));
          const bool kept = doc->get({}, "k") && *doc->get({}, "k")->as_text() == "v";
          return std::string(put ? "ok" : put.error()) + "|" + (kept ? "kept" : "lost") + "|" +
                 doc->problem().value_or("");
        },
        c.file_size_limit);
    const std::string expected_put = c.put_error.empty() ? "ok" : "cannot write " + file.string() + ": " + c.put_error;
    EXPECT_EQ(out.substr(0, out.find('|')), expected_put) << out;
    EXPECT_NE(out.find("|kept|"), std::string::npos) << out;
    for (const auto& fragment : c.problem) EXPECT_NE(out.find(fragment), std::string::npos) << out;
    if (c.file_after)
      EXPECT_EQ(slurp(file), *c.file_after);  // what could not be read is never overwritten
    else
      EXPECT_FALSE(fs::exists(file));
    // Nothing half-written is left behind.
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_FALSE(e.path().filename().string().starts_with("document.json.tmp")) << e.path();
  }
}
