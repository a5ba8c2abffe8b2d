// A merge, cherry-pick or revert that stopped for conflicts, built with the
// git CLI: the snapshot offers git's prepared message, and a commit through
// Selvane ends the state as `git commit --no-edit` ends it on a twin.
#include <gtest/gtest.h>

#include <algorithm>

#include "agreement.h"
#include "fixture.h"
#include "repo/git/repository.h"
#include "repo/load/prepared_message.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"

using namespace selvane;
using test::sh_quote;

namespace {

std::string no_time(int64_t) { return {}; }

// `git stripspace --strip-comments` of `text`, without its final line feed.
std::string git_stripped(const std::string& text) {
  test::TempDir dir;
  test::run_shell("printf '%s' " + sh_quote(text) + " > " + sh_quote(dir.path() + "/m"));
  std::string out = test::run_shell("git stripspace -s < " + sh_quote(dir.path() + "/m")).out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// main and topic both change f.txt; topic's commit is by someone else.
void diverge(const test::TestRepo& repo) {
  repo.write("f.txt", "base\n");
  repo.git("add f.txt");
  repo.git("commit -q -m base");
  repo.git("checkout -q -b topic");
  repo.write("f.txt", "topic\n");
  repo.git("commit -q -a -m 'topic change' -m 'with a body' --author='Ada Other <ada@example.com>'");
  repo.git("checkout -q main");
  repo.write("f.txt", "main\n");
  repo.git("commit -q -a -m 'main change'");
}

// What `git log -1` and the state files say after the commit. The message's
// last line feed is left out: git ends every message with one, Selvane
// commits the text exactly as given.
std::string after_commit(const test::TestRepo& repo) {
  std::string out = test::trimmed(repo.git("log -1 --format='%an <%ae>%n%P%n%B'")) + "\n";
  // The parents' count, not ids: the twins' commits differ by time.
  const auto first = out.find('\n'), second = out.find('\n', first + 1);
  const std::string parents = out.substr(first + 1, second - first - 1);
  out.replace(first + 1, second - first - 1, std::to_string(std::count(parents.begin(), parents.end(), ' ') + 1));
  for (const char* f : {"MERGE_HEAD", "MERGE_MSG", "CHERRY_PICK_HEAD", "REVERT_HEAD"})
    if (repo.exists(".git/" + std::string(f))) out += std::string("left behind: ") + f + "\n";
  return out + repo.git("status --porcelain=v2");
}

}  // namespace

TEST(PreparedMessage, CleanedAsGitStripspaceCleans) {
  const char* texts[] = {
      "Merge branch 'topic'\n\n# Conflicts:\n#\tf.txt\n",
      "\n\n  \nsubject  \n\n\n\nbody\t\n\n",
      "a\r\n#not a comment line? yes\n #indented stays\n",
      "",
      "# only comments\n#\n",
      "no final line feed",
  };
  for (const char* t : texts) EXPECT_EQ(strip_commit_message(t, '#'), git_stripped(t)) << t;
  EXPECT_EQ(strip_commit_message(";x\n#y\n", ';'), "#y");
}

TEST(PreparedMessage, OfferedAndCommittedAsGitDoes) {
  const struct {
    const char* name;
    const char* stop;  // a git command that stops for the conflict
  } cases[] = {
      {"merge", "merge -q topic"},
      {"merge --no-commit", "merge -q --no-commit -s ours topic"},
      {"cherry-pick", "cherry-pick topic"},
      {"revert", "revert --no-edit HEAD~1"},
  };
  const test::FixedCommitDates dates;  // the twins' commits, and a revert's message, the same
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo ours, theirs;
    for (const auto* repo : {&ours, &theirs}) {
      diverge(*repo);
      if (std::string(c.name) == "revert") {
        repo->write("f.txt", "later\n");
        repo->git("commit -q -a -m later");
      }
      repo->try_git(std::string(c.stop) + " >/dev/null 2>&1");
      repo->write("f.txt", "resolved\n");
      repo->git("add f.txt");
    }
    auto snap = load_snapshot(ours.root(), no_time);
    ASSERT_TRUE(snap);
    const std::string offered = git_stripped(ours.read(".git/MERGE_MSG"));
    EXPECT_FALSE(offered.empty());
    EXPECT_EQ(snap->prepared_message, offered);

    ASSERT_TRUE(commit(ours.root(), snap->prepared_message));
    theirs.git("-c core.editor=true commit -q");  // the editor path, as a user commits
    EXPECT_EQ(after_commit(ours), after_commit(theirs));
    EXPECT_EQ(load_snapshot(ours.root(), no_time)->prepared_message, "");
  }
}

// commit.template is found where git finds it for `git commit` run at the
// top of the working tree, and read as it is.
TEST(PreparedMessage, TheTemplateIsReadWhereGitReadsIt) {
  const std::string text = "Subject\n\n# Say why.\n";
  const struct {
    const char* name;
    const char* set_up;  // sh, in the repository
    bool found;
  } cases[] = {
      {"none configured", "true", false},
      {"relative to the top of the working tree", "mkdir -p t && cp .git/tmpl t/x && git config commit.template t/x",
       true},
      {"absolute", "git config commit.template \"$PWD/.git/tmpl\"", true},
      {"under the home folder", "cp .git/tmpl \"$HOME/.tmpl\" && git config commit.template '~/.tmpl'", true},
      {"missing file", "git config commit.template no-such-file", false},
      {"a folder", "mkdir d && git config commit.template d", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo repo;
    repo.write(".git/tmpl", text);
    repo.commit_file("a", "a\n", "base");
    test::run_shell("cd " + sh_quote(repo.root()) + " && " + c.set_up);
    auto snap = load_snapshot(repo.root(), no_time);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->commit_template, c.found ? text : "");
    EXPECT_EQ(snap->prepared_message, "");
  }
}
