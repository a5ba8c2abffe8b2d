// Signatures checked beside the window: one at a time, the newest wish
// next, remembered by commit id, and stopped with the verifier when the
// repository goes.
#include "app/signature_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_fixture.h"

using namespace selvane;
using namespace selvane::app;
using test::TestRepo;

namespace {

void script(const TestRepo& repo, const std::string& name, const std::string& body) {
  repo.write(".git/" + name, "#!/bin/sh\n" + body);
  test::run_shell("chmod +x " + test::sh_quote(repo.root() + "/.git/" + name));
}

// Three commits: unsigned, signed, signed; the verifier answers "good" for
// a key, after `verify_first` (sh).
struct Signed {
  TestRepo repo;
  std::vector<std::string> ids;  // oldest first
  explicit Signed(const std::string& verify_first = "") {
    script(repo, "signer",
           "cat >/dev/null\necho '[GNUPG:] SIG_CREATED D 1 8 00 1700000000 FAKE' >&2\n"
           "printf -- '-----BEGIN PGP SIGNATURE-----\\n\\nZmFrZQ==\\n-----END PGP SIGNATURE-----\\n'\n");
    script(repo, "verifier",
           "cat >/dev/null\n" + verify_first +
               "\necho '[GNUPG:] GOODSIG 0123456789ABCDEF Ada <ada@example.com>'\necho '[GNUPG:] TRUST_FULLY 0 "
               "pgp'\n");
    repo.git("commit -q --allow-empty -m plain");
    const std::string signer = "-c gpg.program=" + test::sh_quote(repo.root() + "/.git/signer");
    repo.git(signer + " -c commit.gpgsign=true commit -q --allow-empty -m one");
    repo.git(signer + " -c commit.gpgsign=true commit -q --allow-empty -m two");
    repo.git("config gpg.program " + test::sh_quote(repo.root() + "/.git/verifier"));
    for (const auto& line : test::lines_of(repo.git("rev-list --reverse HEAD"))) ids.push_back(line);
  }
};

// Settles until `id` is known, for at most a minute.
const SignatureChecks::Check* wait_known(SignatureChecks& checks, const std::string& id) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!checks.known(id) && std::chrono::steady_clock::now() < give_up) {
    checks.settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return checks.known(id);
}

}  // namespace

TEST(SignatureChecks, EachWishIsAnsweredAndRemembered) {
  Signed s;
  SignatureChecks checks;
  for (const auto& id : s.ids) checks.want(s.repo.root(), id);  // the middle one is dropped: only the newest waits
  const auto* newest = wait_known(checks, s.ids[2]);
  ASSERT_TRUE(newest && *newest);
  EXPECT_EQ((*newest)->verdict, 'G');
  EXPECT_EQ((*newest)->signer, "Ada <ada@example.com>");
  const auto* oldest = wait_known(checks, s.ids[0]);
  ASSERT_TRUE(oldest && *oldest);
  EXPECT_FALSE((*oldest)->is_signed);
  EXPECT_EQ(checks.known(s.ids[1]), nullptr);
  EXPECT_FALSE(checks.running());

  // Known answers are not asked again: the verifier is gone, and still the
  // answer stands.
  s.repo.git("config gpg.program false");
  checks.want(s.repo.root(), s.ids[2]);
  EXPECT_FALSE(checks.running());
  EXPECT_EQ((*checks.known(s.ids[2]))->verdict, 'G');
}

TEST(SignatureChecks, ForgettingStopsAVerifierThatHangs) {
  Signed s("touch \"$0.started\"; exec sleep 100000");
  SignatureChecks checks;
  checks.want(s.repo.root(), s.ids[2]);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!s.repo.exists(".git/verifier.started") && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(s.repo.exists(".git/verifier.started"));
  EXPECT_TRUE(checks.running());
  checks.forget();  // returns only once the check has ended
  EXPECT_FALSE(checks.running());
  EXPECT_EQ(checks.known(s.ids[2]), nullptr);
}

TEST(SignatureChecks, TheAppChecksTheSelectedCommit) {
  Signed s;
  auto app = test::app_on(s.repo.root());
  app->set_screen(Screen::History);
  app->select_commit(0);  // the newest
  app->sync_commit_view();
  const auto* check = wait_known(app->signatures, s.ids[2]);
  ASSERT_TRUE(check && *check);
  EXPECT_EQ((*check)->verdict, 'G');
}
