// The remotes read from the configuration, against the git CLI: `git remote`
// for the names and `git ls-remote --get-url` for the URL after insteadOf.

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "repo/git/remote_config.h"
#include "repo/git/repository.h"

using namespace selvane;
using test::TestRepo;

namespace {

// One scenario: a label for failure messages, plus the `git config` arguments that are applied in
// order to a fresh repository, one call each.
struct Case {
  const char* what;
  std::vector<std::string> config;  // arguments of `git config`
};

}  // namespace

TEST(RemoteConfig, NamesAndUrlsAreWhatGitReports) {
  std::vector<Case> cases = {
      {"no remote", {}},
      {"one", {"remote.origin.url https://example.com/a.git"}},
      {"names with dots and case",
       {"remote.Origin.url /srv/one", "remote.origin.url /srv/two", "remote.a.b.url /srv/three"}},
      {"insteadOf, the longest prefix wins",
       {"url.ssh://git@host/.insteadOf gh:", "url.https://mirror/org/.insteadOf gh:org/",
        "remote.up.url gh:org/repo.git", "remote.other.url gh:else.git", "remote.plain.url /srv/plain"}},
      {"pushInsteadOf does not change the fetch URL",
       {"url.ssh://push/.pushInsteadOf https://h/", "remote.o.url https://h/r.git"}},
  };
  // The names are added out of order on purpose. i runs from 21 down to 0, and i*7%22 visits each
  // of 0..21 exactly once because 7 and 22 share no factor: i=21 gives r15, and i=3 gives r21.
  Case many{"22 remotes", {}};
  for (int i = 21; i >= 0; --i)
    many.config.push_back("remote.r" + std::to_string(i * 7 % 22) + ".url https://h/" + std::to_string(i) + ".git");
  cases.push_back(many);

  for (const auto& c : cases) {
    TestRepo repo;
    for (const auto& setting : c.config) repo.git("config " + setting);
    auto opened = open_repository(repo.root());
    ASSERT_TRUE(opened);
    // Reads the configuration only after every setting is written, so it sees exactly what git
    // sees.
    const auto remotes = configured_remotes(opened->get());

    std::vector<std::string> names = test::lines_of(repo.git("remote"));
    // The result must come in byte order of name, the order git's sorted list has here: "Origin"
    // before "a.b" before "origin", and "r10" before "r2".
    std::sort(names.begin(), names.end());
    ASSERT_EQ(remotes.size(), names.size()) << c.what;
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(remotes[i].name, names[i]) << c.what;
      // The URL must equal git's answer after insteadOf rewriting. trimmed drops git's trailing
      // newline, and sh_quote keeps each name one shell word.
      EXPECT_EQ(remotes[i].url, test::trimmed(repo.git("ls-remote --get-url " + test::sh_quote(names[i]))))
          << c.what << ": " << names[i];
    }
  }
}

TEST(RemoteConfig, APushUrlAloneNamesARemoteWithoutUrlAndTheLastUrlWins) {
  TestRepo repo;
  repo.git("config remote.pushonly.pushurl https://h/p.git");
  repo.git("config remote.twice.url https://h/first.git");
  repo.git("config --add remote.twice.url https://h/last.git");
  auto opened = open_repository(repo.root());
  ASSERT_TRUE(opened);
  const auto remotes = configured_remotes(opened->get());
  // "pushonly" sorts before "twice", which fixes which index holds which remote.
  ASSERT_EQ(remotes.size(), 2u);
  EXPECT_EQ(remotes[0].name, "pushonly");
  EXPECT_EQ(remotes[0].url, "");
  EXPECT_EQ(remotes[1].name, "twice");
  // libgit2's lookup, which this replaces, takes the last value.
  EXPECT_EQ(remotes[1].url, "https://h/last.git");
}
