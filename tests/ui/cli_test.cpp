// The program as a user runs it: the command-line flags that work without a
// window, and named screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "actions/catalogue.h"
#include "fixture.h"

using namespace selvane;
using actions::hex;
using test::sh_quote;

namespace {

// The program under test, as the build passes it in; it is pasted into shell command lines
// unquoted.
const std::string kSelvane = SELVANE_BINARY;

test::CommandResult run(const std::string& env_and_args) {
  // The caller's text goes straight after env's own options, so a test may add more env options
  // (-u, -C) or VAR=value words before the program path. DISPLAY and WAYLAND_DISPLAY are cleared
  // so no run opens a window, and SELVANE_SAMPLE is cleared so the program works on a real
  // repository. 2>&1 merges standard error into r.out, which the tests compare whole.
  return test::run_shell("env -u DISPLAY -u WAYLAND_DISPLAY -u SELVANE_SAMPLE " + env_and_args + " 2>&1");
}

}  // namespace

TEST(Cli, StageCommitFromASubdirectory) {
  test::TestRepo repo;
  repo.commit_file("src/a.txt", "a\n", "first");
  repo.write("src/a.txt", "b\n");
  repo.write("src/new.txt", "new\n");
  const std::string sub = repo.root() + "/src";
  // SELVANE_REPO names src, not the root, so the program must find the repository above it; the
  // message then reports the path as given.
  const auto r = run("SELVANE_REPO=" + sh_quote(sub) + " " + kSelvane + " --stage-commit 'Scripted commit'");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string id = repo.git("rev-parse --short=7 HEAD");
  // rev-parse ends its output with a line feed; dropping it lets the id sit inside the expected
  // message.
  id.pop_back();
  EXPECT_EQ(r.out, "selvane: committed " + id + " to " + sub + "\n");
  EXPECT_EQ(repo.git("log -1 --format=%s"), "Scripted commit\n");
  // Empty status means the edit and the untracked new.txt were both staged and committed.
  EXPECT_EQ(repo.git("status --porcelain"), "");
}

TEST(Cli, StageCommitWithABlankMessageKeepsTheStagedChanges) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "b\n");
  // A message of spaces only: git aborts the commit and the run exits 2.
  const auto r = run("SELVANE_REPO=" + sh_quote(repo.root()) + " " + kSelvane + " --stage-commit '   '");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "selvane: could not create commit: Aborting commit due to empty commit message.\n");
  // The staging done before the refused commit is kept, so a.txt is still in the index.
  EXPECT_EQ(repo.git("diff --cached --name-only"), "a.txt\n");
}

// The command line as users of Linux programs expect it: one row per line
// typed, with what it prints and the exit status.
TEST(Cli, HelpVersionPathAndUnknownOptions) {
  test::TestRepo repo;
  repo.commit_file("dir/a.txt", "a\n", "first");
  test::TempDir plain;
  const std::string in_repo = sh_quote(repo.root() + "/dir");
  const struct {
    std::string args;
    int status;
    // Substrings, not whole output, so version numbers and help wording may change without
    // breaking a row.
    std::vector<std::string> printed;  // each must appear in the output
  } rows[] = {
      {"--help", 0, {"Usage: selvane [OPTION]... [PATH]", "--ctl-timeout", "--scale", "SELVANE_REPO", "Exit status:"}},
      {"-h", 0, {"Usage: selvane"}},
      {"--version", 0, {"selvane ", "libgit2 1.", "libssh ", "libcurl ", "Qt 5."}},
      {"--list-resources --version", 0, {"libgit2 "}},
      {"--bogus", 2, {"selvane: unknown option --bogus (see selvane --help)"}},
      {"--list-resources " + in_repo, 0, {"\"selvane.repo:" + hex(repo.root() + "/") + "\""}},
      {in_repo + " --list-resources", 0, {"selvane.changes", "selvane.history"}},
      {"--list-resources " + sh_quote(plain.path()), 2, {"selvane: no git repository at or above " + plain.path()}},
      {"--list-resources " + in_repo + " " + sh_quote(plain.path()), 2, {"one repository path at most"}},
  };
  for (const auto& row : rows) {
    // SELVANE_REPO is cleared so the repository comes only from the row's arguments. For example,
    // the row with in_repo resolves dir up to the root, and the id is the hex of the root with a
    // trailing slash.
    const auto r = run("-u SELVANE_REPO -u SELVANE_SAMPLE " + kSelvane + " " + row.args);
    EXPECT_EQ(r.status, row.status) << row.args << "\n" << r.out;
    for (const auto& text : row.printed) EXPECT_NE(r.out.find(text), std::string::npos) << row.args << ": " << text;
  }
}

// "--" ends the options, as in any getopt program: every word after it is
// the repository's path, whatever it starts with.
TEST(Cli, DoubleDashEndsTheOptions) {
  test::TestRepo repo;
  // Directories whose names start with dashes, so a word after "--" can name a real path that
  // looks like an option.
  repo.commit_file("-sub/a.txt", "a\n", "first");
  repo.commit_file("--help/b.txt", "b\n", "second");
  const std::string repo_id = "\"selvane.repo:" + hex(repo.root() + "/") + "\"";
  const struct {
    std::string args;
    int status;
    std::string printed;
  } rows[] = {
      {"--list-resources -- -sub", 0, repo_id},
      {"--list-resources -- --help", 0, repo_id},
      {"--list-resources -- -nowhere", 2, "selvane: no git repository at or above -nowhere"},
      {"--list-resources -- -sub --help", 2, "selvane: one repository path at most, not -sub and --help"},
      {"--list-resources -sub", 2, "selvane: unknown option -sub (see selvane --help)"},
      {"--list-resources -sub --", 2, "selvane: unknown option -sub (see selvane --help)"},
      {"--list-resources --", 0, repo_id},
      // A launcher flag after "--" is a path too: without it no list is asked for.
      {"-- --list-resources", 1, "selvane: no display"},
  };
  for (const auto& row : rows) {
    // env -C starts the program in the repository, so relative names like -sub and --help resolve
    // there.
    const auto r = run("-C " + sh_quote(repo.root()) + " -u SELVANE_REPO " + kSelvane + " " + row.args);
    EXPECT_EQ(r.status, row.status) << row.args << "\n" << r.out;
    EXPECT_NE(r.out.find(row.printed), std::string::npos) << row.args << ": " << r.out;
  }
}

TEST(Cli, NarrowShotAndNamedShots) {
  test::TempDir dir;
  const std::string narrow = dir.path() + "/narrow.png";
  // The narrow shot needs no repository, so SELVANE_REPO is cleared and nothing else is set.
  auto r = run("-u SELVANE_REPO " + kSelvane + " --shots-narrow " + sh_quote(narrow));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("selvane: wrote shot to " + narrow + "\n"), std::string::npos);
  // Over 10000 bytes shows a picture was drawn, not only a PNG header.
  EXPECT_GT(std::filesystem::file_size(narrow), 10000u);

  // A directory that does not exist cannot take the file: exit 2 with the path named.
  r = run("-u SELVANE_REPO " + kSelvane + " --shots-narrow /nonexistent-dir/n.png");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("selvane: cannot write PNG /nonexistent-dir/n.png"), std::string::npos);

  for (const char* shot : {"changes", "split", "history", "branches", "commit", "discard", "empty", "amend",
                           "commit-diff", "undo", "line-selection"}) {
    const std::string out = dir.path() + "/" + shot + ".png";
    r = run("-u SELVANE_REPO " + kSelvane + " --screenshot " + shot + " --theme dark --out " + sh_quote(out));
    EXPECT_EQ(r.status, 0) << shot << ": " << r.out;
    EXPECT_TRUE(std::filesystem::exists(out)) << shot;
  }
  // The screens by the names their tabs show give the same pictures.
  const struct {
    const char* given;
    const char* same_as;
  } aliases[] = {{"History", "history"}, {"'Branches & Remotes'", "branches"}, {"CHANGES", "changes"}};
  for (const auto& a : aliases) {
    const std::string out = dir.path() + "/alias.png";
    r = run("-u SELVANE_REPO " + kSelvane + " --screenshot " + a.given + " --theme dark --out " + sh_quote(out));
    ASSERT_EQ(r.status, 0) << a.given << ": " << r.out;
    // cmp exits 0 only when the two files are byte for byte the same.
    EXPECT_EQ(run("cmp " + sh_quote(out) + " " + sh_quote(dir.path() + "/" + a.same_as + ".png")).status, 0) << a.given;
  }
  // "remotes" names no screen, so the shot is refused with exit 2.
  r = run("-u SELVANE_REPO " + kSelvane + " --screenshot remotes --out " + sh_quote(dir.path() + "/x.png"));
  EXPECT_EQ(r.status, 2);
  // Twice the pixels for a HiDPI picture; the layout is the same.
  const std::string big = dir.path() + "/big.png";
  r = run("-u SELVANE_REPO " + kSelvane + " --screenshot changes --scale 2 --size 640x400 --out " + sh_quote(big));
  ASSERT_EQ(r.status, 0) << r.out;
  // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type, so
  // the width is at byte 16 and the height at byte 20, both big-endian.
  std::ifstream png(big, std::ios::binary);
  unsigned char header[24] = {};
  png.read(reinterpret_cast<char*>(header), sizeof header);
  const auto be32 = [&](int at) {
    return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
  };
  // 640x400 at scale 2 gives 1280x800 pixels.
  EXPECT_EQ(be32(16), 1280);
  EXPECT_EQ(be32(20), 800);
  // Scale 9 is refused with exit 2.
  EXPECT_EQ(run(kSelvane + " --screenshot changes --scale 9").status, 2);
}

namespace {

// Runs selvane on the repository with its own HOME (a private document).
test::CommandResult selvane_on(const test::TestRepo& repo, const std::string& args) {
  // Settings the program stores go under the test repository's .git, not the real home directory,
  // and every call in one test sees the same ones.
  return run("HOME=" + sh_quote(repo.root() + "/.git") + " SELVANE_REPO=" + sh_quote(repo.root()) + " " + kSelvane +
             " " + args);
}

}  // namespace

TEST(Automation, ListResourcesAndInvokeActionsAsAUserWould) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "b\n");
  auto listed = selvane_on(repo, "--list-resources");
  ASSERT_EQ(listed.status, 0) << listed.out;
  // A changed file is listed as a resource whose id carries the hex of its path.
  EXPECT_NE(listed.out.find("\"id\": \"selvane.diff:unstaged:" + hex("a.txt") + "\""), std::string::npos);

  const std::string repo_id = "selvane.repo:" + hex(repo.root() + "/");
  const struct {
    std::string args;
    std::string check;
    std::string expected;
  } steps[] = {
      {"--invoke selvane.diff:unstaged:" + hex("a.txt") + " stage", "diff --cached --name-only", "a.txt\n"},
      {"--invoke " + repo_id + " commit --arg 'value=Made by a script'", "log -1 --format=%s", "Made by a script\n"},
      {"--invoke " + repo_id + " create-branch --arg value=topic", "symbolic-ref --short HEAD", "topic\n"},
  };
  for (const auto& s : steps) {
    const auto r = selvane_on(repo, s.args);
    // Every action that succeeds prints only "ok" on its own line.
    EXPECT_EQ(r.status, 0) << s.args << ": " << r.out;
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_EQ(repo.git(s.check), s.expected) << s.args;
  }
  repo.write("a.txt", "stashed\n");
  EXPECT_EQ(selvane_on(repo, "--invoke " + repo_id + " save-stash --arg value=later").status, 0);
  // Saving the stash puts a.txt back to "b", the content of the commit made above; applying stash
  // 0 brings the stashed text back.
  EXPECT_EQ(repo.read("a.txt"), "b\n");
  EXPECT_EQ(selvane_on(repo, "--invoke selvane.stash:0 apply").status, 0);
  EXPECT_EQ(repo.read("a.txt"), "stashed\n");

  repo.git("add a.txt");
  // With no value argument the commit has no message and is refused with exit 1.
  const auto refused = selvane_on(repo, "--invoke " + repo_id + " commit");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "selvane: commit message cannot be empty\n");
  const auto unknown = selvane_on(repo, "--invoke selvane.nowhere open");
  // An id that names no resource exits 2, where a refused action exits 1.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "selvane: no resource selvane.nowhere\n");

  // Unstaging first gives stage-all a change to act on.
  repo.git("reset -q");
  repo.write(".git/index.lock", "");  // another git holds the index
  const auto locked = selvane_on(repo, "--press git.changes.stage-all:Unstaged");
  EXPECT_EQ(locked.status, 1) << locked.out;
  // Refused before anything moves, in git's words.
  EXPECT_EQ(locked.out, "unable to create '" + repo.root() +
                            "/.git/index.lock': file exists; another git process seems to be running in this "
                            "repository (remove the file if none is)\n");
  std::filesystem::remove(repo.root() + "/.git/index.lock");
  const auto pressed = selvane_on(repo, "--press git.changes.stage-all:Unstaged");
  EXPECT_EQ(pressed.status, 0) << pressed.out;
  // The press reports the count of changes still waiting.
  EXPECT_EQ(pressed.out, "1 pending change\n");
  EXPECT_EQ(repo.git("diff --cached --name-only"), "a.txt\n");
  // An element id that matches nothing exits 1.
  EXPECT_EQ(selvane_on(repo, "--press git.no-such-element").status, 1);
}

// A name that is not UTF-8 is listed, addressed by its hex (a resource id)
// or by its element id, and acted on as itself, beside the UTF-8 name that
// shows the same.
TEST(Automation, NamesThatAreNotUtf8AreAddressedByTheirBytes) {
  test::TestRepo repo;
  // latin holds the single byte E9, which is not valid UTF-8; replacement holds the UTF-8
  // replacement character, so both names show alike on screen.
  const std::string latin = "caf\xe9.txt", replacement = "caf\xef\xbf\xbd.txt";
  repo.commit_file("a.txt", "a\n", "first");
  repo.write(latin, "latin\n");
  repo.write(replacement, "replacement\n");
  const auto listed = selvane_on(repo, "--list-resources");
  ASSERT_EQ(listed.status, 0) << listed.out;
  for (const auto& name : {latin, replacement})
    EXPECT_NE(listed.out.find("\"selvane.diff:untracked:" + hex(name) + "\""), std::string::npos) << listed.out;
  const auto staged = selvane_on(repo, "--invoke selvane.diff:untracked:" + hex(latin) + " stage");
  EXPECT_EQ(staged.status, 0) << staged.out;
  EXPECT_EQ(staged.out, "ok\n");
  // -z separates names with NUL and leaves bytes unquoted, so the staged name is compared exactly.
  EXPECT_EQ(repo.git("diff --cached --name-only -z"), latin + std::string(1, '\0'));
  // The element id carries the raw bytes of the UTF-8 name, quoted so the shell passes them as one
  // word.
  const auto pressed = selvane_on(repo, "--press " + sh_quote("git.change.Stage:Untracked:" + replacement));
  EXPECT_EQ(pressed.status, 0) << pressed.out;
  EXPECT_EQ(repo.git("diff --cached --name-only -z"), latin + std::string(1, '\0') + replacement + '\0');
  // The ".hex:" form addresses the non-UTF-8 name by its hex instead of its bytes.
  const auto unstaged = selvane_on(repo, "--press git.change.Unstage:Staged.hex:" + hex(latin));
  EXPECT_EQ(unstaged.status, 0) << unstaged.out;
  EXPECT_EQ(repo.git("diff --cached --name-only -z"), replacement + '\0');
}

TEST(Automation, FetchWaitsForTheLifecycleReport) {
  test::TempDir dir;
  // A bare repository stands in as the shared remote; theirs pushes one commit to it.
  test::run_shell("git init -q --bare -b main " + sh_quote(dir.path() + "/origin.git"));
  test::TestRepo theirs;
  theirs.commit_file("f.txt", "1\n", "first");
  theirs.git("remote add origin " + sh_quote(dir.path() + "/origin.git"));
  theirs.git("push -q origin main");
  test::TestRepo mine;
  // mine has the remote but no commit of its own, so it has no HEAD.
  mine.git("remote add origin " + sh_quote(dir.path() + "/origin.git"));
  const auto fetched = selvane_on(mine, "--invoke selvane.remote:" + hex("origin") + " fetch");
  EXPECT_EQ(fetched.status, 0) << fetched.out;
  // Right after the run exits, origin/main already matches, so the program waited for the fetch to
  // finish before exiting.
  EXPECT_EQ(mine.git("rev-parse origin/main"), theirs.git("rev-parse HEAD"));
  const auto failed = selvane_on(mine, "--invoke selvane.remote:" + hex("origin") + " pull");
  EXPECT_EQ(failed.status, 1);
  // A pull needs a HEAD to merge into; with none it exits 1 and says so.
  EXPECT_NE(failed.out.find("no HEAD to pull into"), std::string::npos) << failed.out;
}

// Settings that cannot be stored never stop a run: the program says so on
// standard error and does its work with the settings in memory.
TEST(Automation, UnstorableSettingsAreSaidNotFatal) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "b\n");
  // A plain file where the settings folder would be created, so making blocker/selvane fails with
  // Not a directory.
  repo.write("blocker", "a file where a folder should be\n");
  std::filesystem::create_directories(repo.root() + "/.git/open/selvane");
  // Mode 777 on the settings folder: the program refuses to store in a folder others can write to.
  std::filesystem::permissions(repo.root() + "/.git/open/selvane", std::filesystem::perms::all);
  const struct {
    std::string state_home;
    std::string said;
  } cases[] = {
      {repo.root() + "/blocker", "selvane: settings are kept in memory only: cannot create " + repo.root() +
                                     "/blocker/selvane: Not a directory\n"},
      {repo.root() + "/.git/open", "selvane: settings are kept in memory only: " + repo.root() +
                                       "/.git/open/selvane is writable by other users (mode 777)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state_home);
    const std::string env = "XDG_STATE_HOME=" + sh_quote(c.state_home) + " SELVANE_REPO=" + sh_quote(repo.root()) + " ";
    const auto listed = run(env + kSelvane + " --list-resources");
    EXPECT_EQ(listed.status, 0) << listed.out;
    // The warning comes first, then the normal listing, and the exit status stays 0.
    EXPECT_TRUE(listed.out.starts_with(c.said)) << listed.out;
    const auto invoked = run(env + kSelvane + " --invoke selvane.diff:unstaged:" + hex("a.txt") + " stage");
    EXPECT_EQ(invoked.status, 0) << invoked.out;
    // The action still succeeds; the warning is the only extra output.
    EXPECT_EQ(invoked.out, c.said + "ok\n");
    // Unstaging again lets the next case stage a.txt from the same state.
    repo.git("reset -q");
  }
}

// Names in messages reach the terminal as git writes them: controls and
// direction overrides as "?", so no escape sequence runs and nothing reads
// reversed.
TEST(Automation, NamesInErrorsAreSafeForTheTerminal) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // A branch with this name already exists, so creating it again is refused in git's words, with
  // the name quoted.
  repo.git("branch " + sh_quote("\u202Egnp.exe"));
  const std::string repo_id = "selvane.repo:" + hex(repo.root() + "/");
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"\x1b[31mx\x1b]0;owned\x07", "?[31mx?]0;owned?"}, {"\u202Egnp.exe", "?gnp.exe"},  // exists already
  };
  for (const auto& c : cases) {
    const auto r = selvane_on(repo, "--invoke " + repo_id + " create-branch --arg " + sh_quote("value=" + c.name));
    EXPECT_EQ(r.status, 1);
    // No ESC byte and no override may reach the output at all, wherever it appears.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\u202E"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
  }
}
