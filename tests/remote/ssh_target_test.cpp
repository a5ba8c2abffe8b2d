#include <gtest/gtest.h>

#include "remote/ssh_target.h"

using namespace selvane::remote;

namespace {

const UserSources kNoUsers{};
const UserSources kEnvUser{std::nullopt, std::string("envuser"), std::nullopt};

}  // namespace

TEST(SshTarget, ParsesBothForms) {
  const struct {
    const char* url;
    git_smart_service_t service;
    UserSources users;
    SshTarget expected;
  } cases[] = {
      {"git@host:group/repo.git",
       GIT_SERVICE_UPLOADPACK_LS,
       kNoUsers,
       {"host", 22, "git", "group/repo.git", "git-upload-pack 'group/repo.git'"}},
      {"ssh://git@host:2222/~/repo.git",
       GIT_SERVICE_RECEIVEPACK_LS,
       kNoUsers,
       {"host", 2222, "git", "~/repo.git", "git-receive-pack '~/repo.git'"}},
      {"ssh://host/srv/repo.git",
       GIT_SERVICE_UPLOADPACK_LS,
       kEnvUser,
       {"host", 22, "envuser", "/srv/repo.git", "git-upload-pack '/srv/repo.git'"}},
      {"ssh://u@[::1]/r.git",
       GIT_SERVICE_UPLOADPACK_LS,
       kNoUsers,
       {"::1", 22, "u", "/r.git", "git-upload-pack '/r.git'"}},
      {"git@[::1]:r.git", GIT_SERVICE_UPLOADPACK, kNoUsers, {"::1", 22, "git", "r.git", "git-upload-pack 'r.git'"}},
      {"ssh://git@host/a%20b.git",
       GIT_SERVICE_UPLOADPACK_LS,
       kNoUsers,
       {"host", 22, "git", "/a b.git", "git-upload-pack '/a b.git'"}},
      {"git+ssh://git@HOST/~git/r.git",
       GIT_SERVICE_UPLOADPACK_LS,
       kNoUsers,
       {"host", 22, "git", "~git/r.git", "git-upload-pack '~git/r.git'"}},
      {"ssh+git://g%40x@h/r", GIT_SERVICE_UPLOADPACK_LS, kNoUsers, {"h", 22, "g@x", "/r", "git-upload-pack '/r'"}},
      {"git@host:/srv/it's.git",
       GIT_SERVICE_RECEIVEPACK,
       kNoUsers,
       {"host", 22, "git", "/srv/it's.git", "git-receive-pack '/srv/it'\\''s.git'"}},
      {"host:r.git",
       GIT_SERVICE_UPLOADPACK_LS,
       UserSources{std::string(""), std::string("fromenv"), std::nullopt},
       {"host", 22, "fromenv", "r.git", "git-upload-pack 'r.git'"}},
      {"host:r.git",
       GIT_SERVICE_UPLOADPACK_LS,
       UserSources{std::string("cfg"), std::string("fromenv"), std::nullopt},
       {"host", 22, "cfg", "r.git", "git-upload-pack 'r.git'"}},
      {"host:r.git",
       GIT_SERVICE_UPLOADPACK_LS,
       UserSources{std::nullopt, std::nullopt, std::string("win")},
       {"host", 22, "win", "r.git", "git-upload-pack 'r.git'"}},
      {"u@h:a%20b", GIT_SERVICE_UPLOADPACK_LS, kNoUsers, {"h", 22, "u", "a%20b", "git-upload-pack 'a%20b'"}},
      // A blank in the path is the path's, as git reads it; host names match
      // known_hosts in lower case in both forms.
      {"ssh://git@host/a b.git",
       GIT_SERVICE_UPLOADPACK_LS,
       kNoUsers,
       {"host", 22, "git", "/a b.git", "git-upload-pack '/a b.git'"}},
      {"Git@Example.COM:R.git",
       GIT_SERVICE_UPLOADPACK_LS,
       kNoUsers,
       {"example.com", 22, "Git", "R.git", "git-upload-pack 'R.git'"}},
      {"ssh://Git@[::1]:2200/R.git",
       GIT_SERVICE_UPLOADPACK_LS,
       kNoUsers,
       {"::1", 2200, "Git", "/R.git", "git-upload-pack '/R.git'"}},
  };
  for (const auto& c : cases) {
    auto t = parse_ssh_target(c.url, c.service, c.users);
    ASSERT_TRUE(t) << c.url << ": " << t.error();
    EXPECT_EQ(*t, c.expected) << c.url;
  }
}

TEST(SshTarget, Refusals) {
  const struct {
    const char* url;
    UserSources users;
    const char* error;
  } cases[] = {
      {"ssh://git:secret@host/r.git", kNoUsers, "unsupported SSH URL components"},
      {"https://host/r.git", kNoUsers, "unsupported SSH URL components"},
      {"ssh://git@host/r.git?x=1", kNoUsers, "unsupported SSH URL components"},
      {"ssh://git@host/r.git#frag", kNoUsers, "unsupported SSH URL components"},
      {"ssh:///r.git", kNoUsers, "SSH URL has no host"},
      {"ssh://git@host:99999/r", kNoUsers, "invalid SSH URL"},
      {"ssh://git@host/a%2", kNoUsers, "invalid percent escape in SSH URL"},
      {"ssh://git@my host/r.git", kNoUsers, "invalid SSH URL"},
      {"ssh://git@host/a\tb", kNoUsers, "invalid SSH URL"},
      {"ssh://git@host/a%zz", kNoUsers, "invalid percent escape in SSH URL"},
      {"ssh://git@host/a%ff", kNoUsers, "SSH URL is not UTF-8"},
      {"hostonly", kNoUsers, "SSH remote must have host:path or ssh:// form"},
      {"git@host/[x:y", kNoUsers, "SSH remote must have host:path or ssh:// form"},
      {"host:-r.git", kEnvUser, "invalid SSH host, username, or repository path"},
      {"host:", kEnvUser, "invalid SSH host, username, or repository path"},
      {"host:a\tb", kEnvUser, "invalid SSH host, username, or repository path"},
      {"host:r.git", UserSources{std::nullopt, std::string(""), std::nullopt},
       "invalid SSH host, username, or repository path"},
      {"@host:r.git", kNoUsers, "SSH remote needs a username"},
      {"ssh://host/r", kNoUsers, "SSH remote needs a username"},
  };
  for (const auto& c : cases) {
    auto t = parse_ssh_target(c.url, GIT_SERVICE_UPLOADPACK_LS, c.users);
    ASSERT_FALSE(t) << c.url;
    EXPECT_EQ(t.error(), c.error) << c.url;
  }
}

TEST(SshTarget, PercentDecodingAndQuoting) {
  EXPECT_EQ(*percent_decode("a%2Fb+c%41"), "a/b+cA");
  EXPECT_EQ(percent_decode("%").error(), "invalid percent escape in SSH URL");
  EXPECT_EQ(percent_decode("%4").error(), "invalid percent escape in SSH URL");
  EXPECT_EQ(percent_decode("%C3%A9"), "\xC3\xA9");
  EXPECT_EQ(quote_for_remote_shell("it's"), "it'\\''s");
}
