#include <gtest/gtest.h>

#include "fixture.h"
#include "json_query.h"
#include "repo/text.h"

using namespace selvane;

TEST(MaskUrlCredentials, PasswordsNeverShow) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"https://alice:s3cret@example.com/r.git", "https://alice:***@example.com/r.git"},
      {"https://alice@example.com/r.git", "https://alice@example.com/r.git"},  // no password
      {"https://example.com/r.git", "https://example.com/r.git"},
      {"ssh://git:pw@host:2222/r.git", "ssh://git:***@host:2222/r.git"},
      {"https://a:b:c@h", "https://a:***@h"},
      {"https://u:p@ss@host/x", "https://u:***@host/x"},  // the last '@' ends the user part
      {"https://host/a@b:c", "https://host/a@b:c"},       // '@' in the path is not a user part
      {"git@github.com:me/r.git", "git@github.com:me/r.git"},
      {"/srv/git/r.git", "/srv/git/r.git"},
      {"failed to connect to https://bob:hunter2@h/x: refused; retry https://carol:pw@k?q",
       "failed to connect to https://bob:***@h/x: refused; retry https://carol:***@k?q"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_url_credentials(c.in), c.out) << c.in;
}

TEST(MaskUrlCredentials, SnapshotToolPrintsNoPassword) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git("remote add origin https://alice:s3cret@example.com/r.git");
  const auto printed = test::run_shell(std::string(SELVANE_SNAPSHOT_TOOL) + " " + test::sh_quote(repo.root()));
  ASSERT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out.find("s3cret"), std::string::npos);
  EXPECT_EQ(test::json_string_at(printed.out, "/remotes/0/url"), "https://alice:***@example.com/r.git");
}
