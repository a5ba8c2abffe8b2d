// Committing against `git commit`, with the safety nets users set up: hooks,
// message clean-up, identity and signing. Each row builds the same repository
// twice; Selvane commits in one and git in the other. Both must end with the
// same commit object byte for byte (the dates are fixed, so the ids agree),
// the same reflog entry, the same hook log and the same files; where git
// refuses, Selvane refuses with git's own words and nothing changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>

#include "agreement.h"
#include "fixture.h"
#include "repo/ops/amend.h"
#include "repo/ops/local_ops.h"

using namespace selvane;
using test::sh_quote;
using test::TestRepo;
using test::trimmed;

namespace {

namespace fs = std::filesystem;

using Build = std::function<void(TestRepo&)>;
using Act = std::function<Result<std::string>(const std::string& root)>;

struct Row {
  const char* name;
  Build build;
  Act selvane;
  std::string git;       // the same request to git (sh, in the repository)
  bool refused = false;  // git refuses it
  std::string at = {};   // where in the built tree the commit is made
};

void sh(const TestRepo& r, const std::string& script) {
  const auto result = test::run_shell("cd " + sh_quote(r.root()) + " && " + script);
  ASSERT_EQ(result.status, 0) << script;
}

// a.txt committed, then changed and staged.
void staged_change(TestRepo& r) {
  r.commit_file("a.txt", "one\n", "base");
  r.write("a.txt", "one\ntwo\n");
  r.git("add a.txt");
}

Build with(std::string script) {
  return [script](TestRepo& r) {
    staged_change(r);
    sh(r, script);
  };
}

// A hook that logs its name, arguments, standard input, working directory,
// git's variables (but the editor: where the window is the editor, the
// twins' editors differ by design) and (for the message hooks) the message
// file, then runs `body`.
std::string hook(const std::string& name, const std::string& body, const std::string& dir = ".git/hooks") {
  const std::string path = dir + "/" + name;
  const std::string text =
      "#!/bin/sh\n"
      "log=\"$(git rev-parse --git-common-dir)/hook.log\"\n"
      "{ echo \"== $(basename \"$0\") [$*] in $PWD\"; echo \"stdin: $(cat | tr '\\n' '|')\";\n"
      "  env | grep '^GIT_' | grep -v '^GIT_EXEC_PATH=' | grep -v '^GIT_EDITOR=' | sort;\n"
      "  case \"$1\" in *COMMIT_EDITMSG) echo 'message:'; cat \"$1\";; esac; } >> \"$log\"\n" +
      body + "\n";
  return "mkdir -p " + sh_quote(dir) + " && printf '%s' " + sh_quote(text) + " > " + sh_quote(path) + " && chmod +x " +
         sh_quote(path);
}

Act commit_of(std::string message, CommitRun run = {}) {
  return [message, run](const std::string& root) { return commit(root, message, run); };
}

// The message goes to git on standard input, as Selvane gives it.
std::string git_commit(const std::string& message, const std::string& options = "") {
  return "printf '%s' " + sh_quote(message) + " | git commit -q -F - " + options;
}

// git with an editor that leaves `message` as the edited text.
std::string git_edited(const std::string& message) {
  return "printf '%s' " + sh_quote(message) + " > .git/edited && GIT_EDITOR=\"cp $PWD/.git/edited\" git commit -q";
}

CommitRun editing_template() {
  CommitRun run;
  run.edited_template = true;
  return run;
}

const std::string kTemplate =
    "printf 'Subject: \\n\\n# Why is this needed?\\n' > .git/tmpl && git config commit.template .git/tmpl";

CommitRun skipping_hooks() {
  CommitRun run;
  run.skip_hooks = true;
  return run;
}

Act amend_of(std::string message) {
  return [message](const std::string& root) -> Result<std::string> {
    const std::string head = trimmed(test::run_shell("git -C " + sh_quote(root) + " rev-parse HEAD").out);
    return amend_commit(root, message, head, PushedCommit::Rewrite);
  };
}

// Runs `act` with the variables set, as they would be in Selvane's environment.
Act with_env(std::vector<std::pair<std::string, std::string>> vars, Act act) {
  return [vars, act](const std::string& root) {
    for (const auto& [k, v] : vars) ::setenv(k.c_str(), v.c_str(), 1);
    auto result = act(root);
    for (const auto& [k, v] : vars) ::unsetenv(k.c_str());
    return result;
  };
}

// A signer that always gives the same signature, so that twin commits are
// byte-equal: for openpgp and x509 it answers on standard output with gpg's
// status line, for ssh it writes <file>.sig as ssh-keygen -Y sign does.
std::string fake_signer(const std::string& path, const std::string& kind) {
  std::string body;
  if (kind == "ssh")
    body =
        "for last; do :; done\nprintf -- '-----BEGIN SSH SIGNATURE-----\\nU1NIU0lHZmFrZQ==\\n-----END SSH "
        "SIGNATURE-----\\n' > \"$last.sig\"\n";
  else
    body = "cat >/dev/null\necho '[GNUPG:] SIG_CREATED D 1 8 00 1700000000 FAKE' >&2\nprintf -- '-----BEGIN " +
           std::string(kind == "x509" ? "SIGNED MESSAGE" : "PGP SIGNATURE") + "-----\\n\\nZmFrZQ==\\n-----END " +
           (kind == "x509" ? "SIGNED MESSAGE" : "PGP SIGNATURE") + "-----\\n'\n";
  return "printf '%s' " + sh_quote("#!/bin/sh\n" + body) + " > " + sh_quote(path) + " && chmod +x " + sh_quote(path);
}

// One ed25519 key for every row: its signatures are deterministic, so twin
// commits signed by the real ssh-keygen are byte-equal too.
const std::string& ssh_key() {
  static const test::TempDir dir;
  static const std::string key = [] {
    const std::string k = dir.path() + "/id_ed25519";
    test::run_shell("ssh-keygen -q -t ed25519 -N '' -C signer -f " + sh_quote(k));
    return k;
  }();
  return key;
}

const std::string kLint =
    "i=1; while [ $i -le 200 ]; do echo \"lint: a.txt:$i: trailing space\"; i=$((i+1)); done; "
    "echo 'lint: 200 problems' >&2; exit 1";

const std::vector<Row>& rows() {
  static const std::vector<Row> t = {
      // Hooks (githooks(5)): refusing and passing, with their arguments and input.
      {"pre-commit refuses", with(hook("pre-commit", kLint)), commit_of("c"), git_commit("c"), true},
      {"pre-commit passes", with(hook("pre-commit", "exit 0")), commit_of("c"), git_commit("c")},
      {"commit-msg refuses", with(hook("commit-msg", "echo 'no ticket id' >&2; exit 1")), commit_of("c"),
       git_commit("c"), true},
      {"commit-msg rewrite is kept and cleaned",
       with(hook("commit-msg", "printf '  Rewritten subject  \\n\\n\\n# a hash line\\nbody   \\n\\n\\n' > \"$1\"")),
       commit_of("c"), git_commit("c")},
      {"prepare-commit-msg edits the message",
       with(hook("prepare-commit-msg", "printf 'prefix: ' | cat - \"$1\" > \"$1.new\" && mv \"$1.new\" \"$1\"")),
       commit_of("subject\n\nbody\n"), git_commit("subject\n\nbody\n")},
      {"post-commit runs after the commit", with(hook("post-commit", "git rev-parse HEAD >> .git/hook.log")),
       commit_of("c"), git_commit("c")},
      {"a hook that is not executable is skipped",
       with(hook("pre-commit", "exit 1") + " && chmod -x .git/hooks/pre-commit"), commit_of("c"), git_commit("c")},
      {"core.hooksPath relative to the working tree",
       with(hook("pre-commit", "exit 1", "my hooks") + " && git config core.hooksPath 'my hooks'"), commit_of("c"),
       git_commit("c"), true},
      {"skipping hooks is --no-verify", with(hook("pre-commit", "exit 1") + " && " + hook("commit-msg", "exit 1")),
       commit_of("c", skipping_hooks()), git_commit("c", "--no-verify")},
      {"hooks of a linked worktree",
       with(
           "git branch other && echo wt/ >> .git/info/exclude && git worktree add -q wt other && echo w >> wt/a.txt && "
           "git -C wt add a.txt && " +
           hook("pre-commit", "exit 0") + " && " + hook("commit-msg", "exit 0")),
       commit_of("in wt"), git_commit("in wt"), false, "wt"},

      // The message as `git commit -F` cleans it.
      {"default clean-up keeps # lines", with("true"), commit_of("\n\n  hello  \n\n\n# hash\n\nbody\t\n\n"),
       git_commit("\n\n  hello  \n\n\n# hash\n\nbody\t\n\n")},
      {"commit.cleanup strip", with("git config commit.cleanup strip"), commit_of("hello\n# hash\nbody"),
       git_commit("hello\n# hash\nbody")},
      {"commit.cleanup verbatim", with("git config commit.cleanup verbatim"), commit_of("\n  hello  \n\n"),
       git_commit("\n  hello  \n\n")},
      {"commit.cleanup scissors", with("git config commit.cleanup scissors"),
       commit_of("hello\n# ------------------------ >8 ------------------------\ngone\n"),
       git_commit("hello\n# ------------------------ >8 ------------------------\ngone\n")},
      {"an empty message is refused", with("true"), commit_of("  \n\n"), git_commit("  \n\n"), true},
      {"a message of comments is refused under strip", with("git config commit.cleanup strip"), commit_of("# only\n"),
       git_commit("# only\n"), true},

      // commit.template: the box holds what the user made of it, as git's editor would.
      {"an edited template loses its comment lines", with(kTemplate),
       commit_of("Subject: fix\n\n# Why is this needed?\nBecause.\n", editing_template()),
       git_edited("Subject: fix\n\n# Why is this needed?\nBecause.\n")},
      {"an unedited template is refused", with(kTemplate),
       commit_of("Subject: \n\n# Why is this needed?\n", editing_template()),
       git_edited("Subject: \n\n# Why is this needed?\n"), true},
      {"a template under commit.cleanup whitespace keeps # lines",
       with(kTemplate + " && git config commit.cleanup whitespace"),
       commit_of("Subject: fix\n# Why is this needed?\n", editing_template()),
       git_edited("Subject: fix\n# Why is this needed?\n")},
      {"prepare-commit-msg hears that the message came from the template",
       with(kTemplate + " && " + hook("prepare-commit-msg", "exit 0")), commit_of("Subject: fix\n", editing_template()),
       git_edited("Subject: fix\n")},

      // Identity as git picks it.
      {"author from the environment", with("true"),
       with_env({{"GIT_AUTHOR_NAME", "Env Author"}, {"GIT_AUTHOR_EMAIL", "env@example.com"}}, commit_of("c")),
       "export GIT_AUTHOR_NAME='Env Author' GIT_AUTHOR_EMAIL=env@example.com && " + git_commit("c")},
      {"author.* and committer.* keys",
       with("git config author.name 'Key Author' && git config committer.email committer@example.com"), commit_of("c"),
       git_commit("c")},
      {"includeIf hasconfig:remote.*.url",
       with("git remote add origin https://work.example.com/team/x.git && printf '[user]\\n\\temail = "
            "work@example.com\\n' "
            "> .git/work.inc && git config 'includeIf.hasconfig:remote.*.url:https://work.example.com/**.path' "
            "\"$PWD/.git/work.inc\""),
       commit_of("c"), git_commit("c")},
      {"identity in config.worktree",
       with("git config extensions.worktreeConfig true && git config --worktree user.name 'Worktree Name'"),
       commit_of("c"), git_commit("c")},
      {"no identity is refused as git refuses it",
       with("git config --unset user.name && git config --unset user.email && git config user.useConfigOnly true"),
       with_env({{"EMAIL", ""}}, commit_of("c")), "export EMAIL= && " + git_commit("c"), true},

      // Signing: the same gpgsig header git writes, or git's refusal.
      {"ssh signing",
       with(fake_signer(".git/ssh-signer", "ssh") + " && git config gpg.format ssh && git config "
                                                    "gpg.ssh.program \"$PWD/.git/ssh-signer\" && git config "
                                                    "user.signingkey /keys/id && git config commit.gpgsign true"),
       commit_of("signed"), git_commit("signed")},
      {"ssh signing with the real ssh-keygen",
       with("git config gpg.format ssh && git config user.signingkey " + sh_quote(ssh_key()) +
            " && git config commit.gpgsign true"),
       commit_of("signed"), git_commit("signed")},
      {"ssh signing with a key:: literal",
       with("git config gpg.format ssh && git config user.signingkey \"key::$(cat " + sh_quote(ssh_key() + ".pub") +
            ")\" && git config commit.gpgsign true"),
       commit_of("signed"), git_commit("signed"), true},  // a public key alone cannot sign
      {"ssh signing with a missing key",
       with("git config gpg.format ssh && git config user.signingkey /no/such/key && "
            "git config commit.gpgsign true"),
       commit_of("signed"), git_commit("signed"), true},
      {"ssh signing with gpg.ssh.defaultKeyCommand",
       with("git config gpg.format ssh && git config gpg.ssh.defaultKeyCommand 'echo key::'\"$(cat " +
            sh_quote(ssh_key() + ".pub") + ")\" && git config commit.gpgsign true"),
       commit_of("signed"), git_commit("signed"), true},  // no agent holds the key
      {"openpgp signing",
       with(fake_signer(".git/gpg-signer", "openpgp") +
            " && git config gpg.program \"$PWD/.git/gpg-signer\" && git config user.signingkey ABCD && "
            "git config commit.gpgsign true"),
       commit_of("signed"), git_commit("signed")},
      {"openpgp signer failing", with("git config gpg.program false && git config commit.gpgsign true"),
       commit_of("signed"), git_commit("signed"), true},
      {"x509 signing",
       with(fake_signer(".git/x509-signer", "x509") + " && git config gpg.format x509 && git config "
                                                      "gpg.x509.program \"$PWD/.git/x509-signer\" && git "
                                                      "config commit.gpgsign true"),
       commit_of("signed"), git_commit("signed")},
      {"x509 signer failing",
       with("git config gpg.format x509 && git config gpg.x509.program false && git config "
            "commit.gpgsign true"),
       commit_of("signed"), git_commit("signed"), true},

      // Amend goes the same way: hooks, signing, clean-up.
      {"amend signs and runs the hooks",
       with("git commit -q -m first && " + fake_signer(".git/ssh-signer", "ssh") +
            " && git config gpg.format ssh && git config gpg.ssh.program \"$PWD/.git/ssh-signer\" && git config "
            "user.signingkey /keys/id && git config commit.gpgsign true && " +
            hook("commit-msg", "exit 0") + " && echo three >> a.txt && git add a.txt"),
       amend_of("amended  \n\n"), git_commit("amended  \n\n", "--amend")},
      {"amend refused by commit-msg", with("git commit -q -m first && " + hook("commit-msg", "echo nope; exit 1")),
       amend_of("amended"), git_commit("amended", "--amend"), true},
      {"amend to an empty commit is refused as git refuses it",
       with("git commit -q -m first && echo b > b.txt && git add b.txt && git commit -q -m 'add b' && "
            "git rm -q --cached b.txt"),
       amend_of("amended"), git_commit("amended", "--amend"), true},
  };
  return t;
}

// The twin's folder as <root>, and the names of git's temporary files as <tmp>.
std::string neutral(std::string text, const std::string& top) {
  for (size_t at; (at = text.find(top)) != std::string::npos;) text.replace(at, top.size(), "<root>");
  static const std::regex temporary("/tmp/\\.git_signing_[a-z_]+tmp[A-Za-z0-9]+");
  return std::regex_replace(text, temporary, "<tmp>");
}

// What a commit may change; with `hooks`, also what the hooks logged.
std::string state(const std::string& dir, const std::string& top, bool hooks) {
  auto quiet = [&](const std::string& args) {
    return test::run_shell("cd " + sh_quote(dir) + " && git " + args + " 2>/dev/null").out;
  };
  std::string s = test::checkout_state(dir) + "head object:\n" + quiet("cat-file -p HEAD") +
                  "reflog: " + quiet("reflog -1 --format=%gs") + "index flags:\n" + quiet("ls-files -s -t -v");
  const fs::path log_path = fs::path(dir) / trimmed(quiet("rev-parse --git-common-dir")) / "hook.log";
  if (hooks && fs::exists(log_path)) s += "hooks:\n" + test::run_shell("cat " + sh_quote(log_path.string())).out;
  return neutral(s, top);
}

// git's words for a request: standard error, then standard output when
// that says something too, as Selvane joins them.
std::string words_of_git(const std::string& dir, const std::string& command, int& status) {
  const auto r =
      test::run_shell("cd " + sh_quote(dir) + " && ef=$(mktemp) && of=$(mktemp) && { " + command +
                      " ; } 2>\"$ef\" >\"$of\"; s=$?; e=$(cat \"$ef\"); o=$(cat \"$of\"); rm -f \"$ef\" \"$of\"; "
                      "if [ -n \"$e\" ] && [ -n \"$o\" ]; then printf '%s\\n%s' \"$e\" \"$o\"; "
                      "else printf '%s%s' \"$e\" \"$o\"; fi; exit $s");
  status = r.status;
  return r.out;
}

class CommitAgreement : public ::testing::TestWithParam<size_t> {
  const test::FixedCommitDates dates_;
};

TEST_P(CommitAgreement, SameAsGitCommit) {
  const Row& row = rows()[GetParam()];
  TestRepo mine_repo, theirs_repo;
  row.build(mine_repo);
  row.build(theirs_repo);
  if (::testing::Test::HasFatalFailure()) return;
  const std::string at = row.at.empty() ? "" : "/" + row.at;
  const std::string mine = mine_repo.root() + at, theirs = theirs_repo.root() + at;
  const std::string before = state(mine, mine_repo.root(), false);

  auto result = row.selvane(mine);
  int git_status = 0;
  const std::string git_words = neutral(words_of_git(theirs, row.git, git_status), theirs_repo.root());
  ASSERT_EQ(git_status != 0, row.refused) << "git: " << git_words;

  EXPECT_EQ(state(mine, mine_repo.root(), true), state(theirs, theirs_repo.root(), true));
  if (row.refused) {
    ASSERT_FALSE(result) << "selvane committed what git refused";
    // Where git says nothing (a silent hook), Selvane still says what failed.
    EXPECT_EQ(neutral(result.error().outermost(), mine_repo.root()),
              git_words.empty() ? "git commit failed (exit status 1)" : git_words);
    EXPECT_EQ(state(theirs, theirs_repo.root(), false), before) << "git changed something while refusing";
  } else {
    ASSERT_TRUE(result) << result.error().full_text();
    EXPECT_EQ(*result, trimmed(mine_repo.git("-C " + sh_quote(mine) + " rev-parse --short=7 HEAD")));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CommitAgreement, ::testing::Range<size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return test::param_name(rows()[info.param].name);
                         });

}  // namespace
