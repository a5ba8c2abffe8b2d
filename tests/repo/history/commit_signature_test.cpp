// The signature verdict of a commit, read the way `git log --format=%G?`
// gives it: the fields must be git's own for every verdict, and a commit
// without a signature must say so without git being asked.
#include "repo/history/commit_signature.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fixture.h"

using namespace selvane;
using test::sh_quote;

namespace {

// Writes an executable shell script.
void script(const std::string& path, const std::string& body) {
  test::run_shell("printf '%s' " + sh_quote("#!/bin/sh\n" + body) + " > " + sh_quote(path) + " && chmod +x " +
                  sh_quote(path));
}

// A signer whose signature is the same every time; verifiers below answer
// for it with whatever status gpg would give.
const std::string kFakeSigner =
    "cat >/dev/null\necho '[GNUPG:] SIG_CREATED D 1 8 00 1700000000 FAKE' >&2\n"
    "printf -- '-----BEGIN PGP SIGNATURE-----\\n\\nZmFrZQ==\\n-----END PGP SIGNATURE-----\\n'\n";

std::string verifier(const std::vector<std::string>& status) {
  std::string body = "cat >/dev/null\n";
  for (const auto& line : status) body += "echo '[GNUPG:] " + line + "'\n";
  return body;
}

struct Row {
  const char* name;
  // Run in the repository before `git log` asks; the commit is HEAD.
  std::function<void(const test::TestRepo&)> set_up;
  char verdict;
  bool is_signed;
};

void pgp_signed(const test::TestRepo& repo, const std::vector<std::string>& status) {
  script(repo.root() + "/.git/signer", kFakeSigner);
  repo.git("-c gpg.program=" + test::sh_quote(repo.root() + "/.git/signer") +
           " -c commit.gpgsign=true commit -q --allow-empty -m signed");
  script(repo.root() + "/.git/verifier", verifier(status));
  repo.git("config gpg.program " + test::sh_quote(repo.root() + "/.git/verifier"));
}

void ssh_signed(const test::TestRepo& repo, bool allowed) {
  const std::string key = repo.root() + "/.git/id";
  test::run_shell("ssh-keygen -q -t ed25519 -N '' -C signer -f " + sh_quote(key));
  repo.git("-c gpg.format=ssh -c user.signingkey=" + sh_quote(key) +
           " -c commit.gpgsign=true commit -q --allow-empty -m s");
  if (allowed) {
    test::run_shell("echo \"t@example.com $(cat " + sh_quote(key + ".pub") + ")\" > " +
                    sh_quote(repo.root() + "/.git/allowed"));
    repo.git("config gpg.ssh.allowedSignersFile " + test::sh_quote(repo.root() + "/.git/allowed"));
  }
}

const char* kKeyed = "0123456789ABCDEF Ada Lovelace <ada@example.com>";

}  // namespace

TEST(CommitSignature, EveryVerdictIsGits) {
  const Row rows[] = {
      {"unsigned", [](const test::TestRepo& r) { r.git("commit -q --allow-empty -m plain"); }, 'N', false},
      {"good",
       [](const test::TestRepo& r) {
         pgp_signed(r, {std::string("GOODSIG ") + kKeyed, "TRUST_ULTIMATE 0 pgp"});
       },
       'G', true},
      {"good, unknown validity",
       [](const test::TestRepo& r) {
         pgp_signed(r, {std::string("GOODSIG ") + kKeyed, "TRUST_UNDEFINED 0 pgp"});
       },
       'U', true},
      {"bad", [](const test::TestRepo& r) { pgp_signed(r, {std::string("BADSIG ") + kKeyed}); }, 'B', true},
      {"expired", [](const test::TestRepo& r) { pgp_signed(r, {std::string("EXPSIG ") + kKeyed}); }, 'X', true},
      {"expired key", [](const test::TestRepo& r) { pgp_signed(r, {std::string("EXPKEYSIG ") + kKeyed}); }, 'Y', true},
      {"revoked key", [](const test::TestRepo& r) { pgp_signed(r, {std::string("REVKEYSIG ") + kKeyed}); }, 'R', true},
      {"missing key", [](const test::TestRepo& r) { pgp_signed(r, {"ERRSIG 0123456789ABCDEF 1 8 00 1700000000 9"}); },
       'E', true},
      {"ssh, allowed signer", [](const test::TestRepo& r) { ssh_signed(r, true); }, 'G', true},
      // git says N and complains: the details say signed, not checked, and why.
      {"ssh, no allowed signers file", [](const test::TestRepo& r) { ssh_signed(r, false); }, 'N', true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TestRepo repo;
    row.set_up(repo);
    const std::string id = test::trimmed(repo.git("rev-parse HEAD"));
    std::vector<std::string> git_says(1);
    for (char ch : test::trimmed(repo.git("log -1 --format='%G?|%GS|%GK' HEAD")))
      if (ch == '|')
        git_says.emplace_back();
      else
        git_says.back().push_back(ch);
    ASSERT_EQ(git_says.size(), 3u);
    auto read = read_commit_signature(repo.root(), id);
    ASSERT_TRUE(read) << read.error().full_text();
    EXPECT_EQ(read->verdict, row.verdict);
    EXPECT_EQ(read->is_signed, row.is_signed);
    EXPECT_EQ(std::string(1, read->verdict), git_says[0]);
    EXPECT_EQ(read->signer, git_says[1]);
    EXPECT_EQ(read->key, git_says[2]);
    if (std::string(row.name) == "ssh, no allowed signers file") {
      EXPECT_NE(read->problem.find("allowedSignersFile"), std::string::npos) << read->problem;
    }
  }
}

TEST(CommitSignature, AnUnsignedCommitNeverStartsGit) {
  test::TestRepo repo;
  repo.git("commit -q --allow-empty -m plain");
  const std::string id = test::trimmed(repo.git("rev-parse HEAD"));
  // With no git on PATH a signed commit could not be checked; an unsigned
  // one is still known to be unsigned.
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  ::setenv("PATH", "/nonexistent", 1);
  auto read = read_commit_signature(repo.root(), id);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(read) << read.error().full_text();
  EXPECT_FALSE(read->is_signed);
}

TEST(CommitSignature, RefusedForWhatIsNoCommitAndStoppedByCancel) {
  test::TestRepo repo;
  repo.git("commit -q --allow-empty -m plain");
  EXPECT_FALSE(read_commit_signature(repo.root(), "not-an-id"));
  EXPECT_FALSE(read_commit_signature(repo.root(), std::string(40, '0')));

  // A verifier that waits for ever (on a keyring, a smart card) is stopped.
  script(repo.root() + "/.git/signer", kFakeSigner);
  repo.git("-c gpg.program=" + test::sh_quote(repo.root() + "/.git/signer") +
           " -c commit.gpgsign=true commit -q --allow-empty -m signed");
  script(repo.root() + "/.git/verifier", "cat >/dev/null\ntouch \"$0.started\"\nexec sleep 100000\n");
  repo.git("config gpg.program " + test::sh_quote(repo.root() + "/.git/verifier"));
  const std::string id = test::trimmed(repo.git("rev-parse HEAD"));
  std::atomic<bool> cancel{false};
  std::optional<Result<CommitSignature>> read;
  std::thread reader([&] { read = read_commit_signature(repo.root(), id, &cancel); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!repo.exists(".git/verifier.started") && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool started = repo.exists(".git/verifier.started");
  cancel = true;
  reader.join();
  ASSERT_TRUE(started);
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(*read);
}
