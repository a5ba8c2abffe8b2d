// Fetch and push through Selvane's own SSH transport against a real sshd and
// ssh-agent started by each test on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "env_guard.h"
#include "fixture.h"
#include "remote/known_hosts.h"
#include "remote/remote_ops.h"
#include "remote/time_limits.h"
#include "slow_link.h"
#include "ssh_server.h"

using namespace selvane;
using test::sh_quote;

namespace {

std::string me() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw ? pw->pw_name : "root";
}

// Keys, a served bare repository and a clone pointing at it over SSH.
struct SshWorld : ::testing::Test {
  test::TempDir dir;
  std::string keys_dir = dir.path() + "/keys";
  std::string home = dir.path() + "/home";
  std::string served = dir.path() + "/srv/it's repo.git";
  std::string plain = dir.path() + "/srv/plain.git";  // for forced commands that quote it themselves
  std::optional<test::SshKeys> keys;
  std::optional<test::TestRepo> mine;
  test::EnvGuard env;

  void SetUp() override {
    std::filesystem::create_directories(keys_dir);
    std::filesystem::create_directories(home + "/.ssh");
    keys.emplace(keys_dir);
    test::TestRepo origin_work;
    origin_work.commit_file("f.txt", "served\n", "served commit");
    std::filesystem::create_directories(std::filesystem::path(served).parent_path());
    test::run_shell("git clone -q --bare " + sh_quote(origin_work.root()) + " " + sh_quote(served));
    // Large enough that cutting its pack at 2,000 bytes really cuts it.
    std::string noise(200000, '\0');
    uint64_t x = 88172645463325252ULL;  // xorshift: incompressible, so the pack is really large
    for (char& c : noise) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      c = static_cast<char>(x);
    }
    origin_work.write("big.bin", noise);
    origin_work.git("add big.bin");
    origin_work.git("-c core.compression=0 commit -q -m big");
    test::run_shell("git clone -q --bare " + sh_quote(origin_work.root()) + " " + sh_quote(plain));
    mine.emplace();
    env.set("HOME", home);
    env.set("GIT_SSH", std::nullopt);
    env.set("GIT_SSH_COMMAND", std::nullopt);
  }
  void trust(const std::string& known_hosts) { std::ofstream(home + "/.ssh/known_hosts") << known_hosts; }
  std::string entry(int port) { return "[127.0.0.1]:" + std::to_string(port) + " " + keys->host_pub() + "\n"; }
  void point_at(int port, const std::string& path) {
    mine->try_git("remote remove origin 2>/dev/null");
    std::string escaped;
    for (char c : path) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
    mine->git("remote add origin " + sh_quote("ssh://" + me() + "@127.0.0.1:" + std::to_string(port) + escaped));
  }
  Status fetch() { return remote::run_fetch(mine->root(), std::nullopt); }
  // Fetches `path` from a server whose only key runs `forced` instead of the
  // requested command.
  Status fetch_with_forced_command(const std::string& forced, const std::string& path) {
    test::SshServer server(*keys, "command=\"" + forced + "\" " + keys->pub("ed25519") + "\n");
    test::SshAgent agent(*keys, dir.path(), {"ed25519"});
    env.set("SSH_AUTH_SOCK", agent.socket());
    trust(entry(server.port()));
    point_at(server.port(), path);
    return fetch();
  }
};

std::string text_of(const Status& s) { return s ? std::string("ok") : s.error().full_text(); }

}  // namespace

TEST_F(SshWorld, FetchAndPushWithTrustedHostAndAgentKey) {
  test::SshServer server(*keys, keys->pub("ed25519") + "\n");
  test::SshAgent agent(*keys, dir.path(), {"ed25519"});
  env.set("SSH_AUTH_SOCK", agent.socket());
  trust("# comment\nother.example " + keys->host_pub() + "\n" + entry(server.port()));
  point_at(server.port(), served);
  ASSERT_EQ(text_of(fetch()), "ok");
  EXPECT_NE(mine->git("log --oneline origin/main"), "");
  mine->git("checkout -q -b topic origin/main");
  mine->git("config push.default current");  // topic tracks main: simple would refuse, as git does
  mine->commit_file("g.txt", "pushed\n", "pushed over ssh");
  ASSERT_EQ(text_of(remote::run_push(mine->root(), std::nullopt)), "ok");
  EXPECT_EQ(test::run_shell("git -C " + sh_quote(served) + " log -1 --format=%s topic").out, "pushed over ssh\n");
  // Each of the two connections ended with a goodbye, not a dropped socket.
  const std::string log = server.log();
  size_t goodbyes = 0;
  for (size_t at = log.find(":11: Git operation finished"); at != std::string::npos;
       at = log.find(":11: Git operation finished", at + 1))
    ++goodbyes;
  EXPECT_EQ(goodbyes, 2u) << log;
}

// Over SSH the pre-push hook gets the ssh:// URL as configured and the new
// branch's line, and a refusal reaches the server with nothing.
TEST_F(SshWorld, PrePushHookOverSsh) {
  test::SshServer server(*keys, keys->pub("ed25519") + "\n");
  test::SshAgent agent(*keys, dir.path(), {"ed25519"});
  env.set("SSH_AUTH_SOCK", agent.socket());
  trust(entry(server.port()));
  point_at(server.port(), served);
  ASSERT_EQ(text_of(fetch()), "ok");
  mine->git("checkout -q --no-track -b topic origin/main");
  mine->git("config push.default current");
  const std::string head = mine->commit_file("g.txt", "pushed\n", "pushed over ssh");
  const std::string hook = mine->root() + "/.git/hooks/pre-push";
  std::filesystem::create_directories(mine->root() + "/.git/hooks");
  std::ofstream(hook)
      << "#!/bin/sh\necho \"$*\" > .git/hook.log\ncat >> .git/hook.log\necho refused by policy\nexit 1\n";
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  const std::string url = test::trimmed(mine->git("config remote.origin.url"));
  const Status pushed = remote::run_push(mine->root(), std::nullopt);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().full_text(), "refused by policy\nerror: failed to push some refs to '" + url + "'");
  std::ifstream log(mine->root() + "/.git/hook.log");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}),
            "origin " + url + "\nrefs/heads/topic " + head + " refs/heads/topic " + std::string(40, '0') + "\n");
  EXPECT_NE(test::run_shell("git -C " + sh_quote(served) + " rev-parse -q --verify topic").status, 0);
}

TEST_F(SshWorld, AddressesAsGitReadsThem) {
  // A blank written as is in an ssh:// path, and a host name in capitals that
  // known_hosts lists in lower case: git (through ssh) reaches both.
  test::SshServer server(*keys, keys->pub("ed25519") + "\n");
  test::SshAgent agent(*keys, dir.path(), {"ed25519"});
  env.set("SSH_AUTH_SOCK", agent.socket());
  trust("[localhost]:" + std::to_string(server.port()) + " " + keys->host_pub() + "\n" + entry(server.port()));
  for (const std::string host : {"127.0.0.1", "LocalHost"}) {
    mine->try_git("remote remove origin 2>/dev/null");
    mine->git("remote add origin " +
              sh_quote("ssh://" + me() + "@" + host + ":" + std::to_string(server.port()) + served));
    EXPECT_EQ(text_of(fetch()), "ok") << host;
  }
}

TEST_F(SshWorld, ACommandThatEndsBadlyIsAnError) {
  // A command killed by a signal sends an exit signal and no status: that
  // is a failure, not the end of the data.
  const struct {
    const char* forced;
    const char* error;
  } cases[] = {
      {"kill -TERM $$", "git fetch origin: remote rejected or terminated the Git command; class=Net (12)"},
      {"exit 3", "git fetch origin: remote Git command exited with status 3; class=Net (12)"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(fetch_with_forced_command(c.forced, plain)), c.error) << c.forced;
}

TEST_F(SshWorld, HashedEntryAndRsaOnlyThirdKeyAccepted) {
  // Only the RSA key is authorised and the agent offers it third: two
  // rejections, then rsa-sha2 signing through the agent.
  test::SshServer server(*keys, keys->pub("rsa") + "\n");
  test::SshAgent agent(*keys, dir.path(), {"ed25519", "ecdsa", "rsa"});
  env.set("SSH_AUTH_SOCK", agent.socket());
  const std::string name = "[127.0.0.1]:" + std::to_string(server.port());
  trust(remote::hashed_host_entry("0123456789abcdefghij", name) + " " + keys->host_pub() + "\n");
  point_at(server.port(), served);
  EXPECT_EQ(text_of(fetch()), "ok");
}

TEST_F(SshWorld, HostKeyRefusals) {
  test::SshServer server(*keys, keys->pub("ed25519") + "\n");
  test::SshAgent agent(*keys, dir.path(), {"ed25519"});
  env.set("SSH_AUTH_SOCK", agent.socket());
  point_at(server.port(), served);
  const std::string other_key = keys->pub("ed25519").substr(0, keys->pub("ed25519").rfind(' '));
  const std::string revoked_key = keys->host_pub();
  const struct {
    std::string known_hosts;
    std::string error;
  } cases[] = {
      {"127.0.0.1 " + keys->host_pub() + "\n", "unknown SSH host key; verify and add it to ~/.ssh/known_hosts first"},
      {"# first\n[127.0.0.1]:" + std::to_string(server.port()) + " " + other_key + "\n",
       "The server key changed at line 2"},
      {"@revoked * " + revoked_key + "\n" + entry(server.port()), "SSH host key is explicitly revoked"},
      {"@revoked * ssh-ed25519\n" + entry(server.port()), "malformed revoked SSH host key"},
  };
  for (const auto& c : cases) {
    trust(c.known_hosts);
    EXPECT_EQ(text_of(fetch()), "git fetch origin: SSH: " + c.error);
  }
  std::filesystem::remove(home + "/.ssh/known_hosts");
  EXPECT_EQ(text_of(fetch()),
            "git fetch origin: SSH: cannot read ~/.ssh/known_hosts; trust the server explicitly first");
}

TEST_F(SshWorld, AgentAndServerRefusals) {
  test::SshServer server(*keys, keys->pub("ed25519") + "\n");
  trust(entry(server.port()));
  point_at(server.port(), served);
  env.set("SSH_AUTH_SOCK", std::nullopt);
  EXPECT_EQ(text_of(fetch()), "git fetch origin: SSH: cannot connect to SSH agent");
  {
    test::SshAgent empty(*keys, dir.path(), {});
    env.set("SSH_AUTH_SOCK", empty.socket());
    EXPECT_EQ(text_of(fetch()), "git fetch origin: SSH: SSH agent has no accepted public-key identity");
  }
  test::SshAgent agent(*keys, dir.path() + "/..", {"ed25519"});
  env.set("SSH_AUTH_SOCK", agent.socket());
  point_at(server.port(), "/nonexistent/repo.git");
  const std::string missing = text_of(fetch());
  EXPECT_EQ(missing.rfind("git fetch origin: remote Git command exited with status 128", 0), 0u) << missing;
  env.set("GIT_SSH", "");
  EXPECT_EQ(text_of(fetch()), "git fetch origin: custom SSH commands are unsupported by the built-in SSH transport");
}

TEST_F(SshWorld, GitShellAcceptsTheQuotedCommand) {
  // git-shell runs only the exact single-quoted form; a path with a quote and a
  // space in it proves the quoting end to end.
  EXPECT_EQ(text_of(fetch_with_forced_command("git-shell -c \\\"$SSH_ORIGINAL_COMMAND\\\"", served)), "ok");
}

TEST_F(SshWorld, PackCutOffHalfWayFailsCleanly) {
  // The key's forced command serves the repository but stops after 2,000 bytes.
  // dd with one-byte blocks passes every byte on at once; head would hold the
  // short ref advertisement in its stdio buffer and the fetch would only end
  // at the read limit.
  const std::string result =
      text_of(fetch_with_forced_command("git-upload-pack '" + plain + "' | dd bs=1 count=2000 2>/dev/null", plain));
  EXPECT_EQ(result.rfind("git fetch origin: ", 0), 0u) << result;
  EXPECT_EQ(result.find("exited with status"), std::string::npos) << result;  // the cut, not a broken command
  EXPECT_NE(result, "ok");
  EXPECT_EQ(mine->try_git("rev-parse -q --verify origin/main").status, 1) << "nothing half-fetched is kept";
}

TEST_F(SshWorld, ServerThatStopsSendingTimesOut) {
  // Half the pack, then silence longer than the read limit. Were the shortened
  // limit not the one in force, the stream would end after the silence and
  // the fetch fail for a cut pack instead.
  remote::TimeLimits limits;
  limits.ssh_stream = std::chrono::seconds(2);
  const remote::ScopedTimeLimits shortened(limits);
  const std::string result = text_of(
      fetch_with_forced_command("(git-upload-pack '" + plain + "' | dd bs=1 count=2000 2>/dev/null); sleep 6", plain));
  EXPECT_EQ(result.rfind("git fetch origin: SSH read timed out", 0), 0u) << result;
}

TEST_F(SshWorld, ServerThatNeverSpeaksTimesOut) {
  test::SilentListener silent;
  test::SshAgent agent(*keys, dir.path(), {"ed25519"});
  env.set("SSH_AUTH_SOCK", agent.socket());
  trust(entry(silent.port()));
  point_at(silent.port(), served);
  remote::TimeLimits limits;
  limits.ssh_connect = std::chrono::seconds(1);
  const remote::ScopedTimeLimits shortened(limits);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(text_of(fetch()), "git fetch origin: SSH: SSH connection or authentication timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
}

// The connection limit covers the whole set-up, not each step: behind a link
// that holds every packet 250 ms, each exchange of the set-up (handshake,
// authentication, channel) takes about a second, well inside a limit of 2 s,
// while all of them together take several.
TEST_F(SshWorld, SlowSetUpTimesOutAsAWhole) {
  test::SshServer server(*keys, keys->pub("ed25519") + "\n");
  test::SshAgent agent(*keys, dir.path(), {"ed25519"});
  env.set("SSH_AUTH_SOCK", agent.socket());
  const test::SlowLink link(server.port(), std::chrono::milliseconds(250));
  trust("[127.0.0.1]:" + std::to_string(link.port()) + " " + keys->host_pub() + "\n");
  point_at(link.port(), served);
  {
    remote::TimeLimits limits;
    limits.ssh_connect = std::chrono::seconds(2);
    const remote::ScopedTimeLimits shortened(limits);
    EXPECT_EQ(text_of(fetch()), "git fetch origin: SSH: SSH connection or authentication timed out");
  }
  // The same link with the usual limit: the refusal above was the limit's.
  EXPECT_EQ(text_of(fetch()), "ok");
}

TEST(KnownHosts, Matching) {
  const remote::ServerKey key{"ssh-ed25519", std::string("\0\0\0\x0bssh-ed25519KEY1", 19)};
  const remote::ServerKey other{"ssh-ed25519", std::string("\0\0\0\x0bssh-ed25519KEY2", 19)};
  auto b64 = [](const remote::ServerKey& k) {
    // Hand-made base64 of the blobs above.
    return k.blob.back() == '1' ? std::string("AAAAC3NzaC1lZDI1NTE5S0VZMQ==")
                                : std::string("AAAAC3NzaC1lZDI1NTE5S0VZMg==");
  };
  ASSERT_EQ(*remote::base64_decode(b64(key)), key.blob);
  const struct {
    std::string file;
    std::string host;
    uint16_t port;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"h ssh-ed25519 " + b64(key), "h", 22, nullptr},
      {"a,h,b ssh-ed25519 " + b64(key), "h", 22, nullptr},
      {"h ssh-ed25519 " + b64(key), "h", 2222, "unknown SSH host key; verify and add it to ~/.ssh/known_hosts first"},
      {"[h]:2222 ssh-ed25519 " + b64(key), "h", 2222, nullptr},
      {"[h]:2222 ssh-ed25519 " + b64(key), "h", 22,
       "unknown SSH host key; verify and add it to ~/.ssh/known_hosts first"},
      {remote::hashed_host_entry("salt-bytes", "[h]:2222") + " ssh-ed25519 " + b64(key), "h", 2222, nullptr},
      {"h ecdsa-sha2-nistp256 " + b64(other) + "\nh ssh-ed25519 " + b64(key), "h", 22, nullptr},
      {"#x\nh ssh-ed25519 " + b64(other), "h", 22, "The server key changed at line 2"},
      {"@revoked nothere ssh-ed25519 " + b64(key) + "\nh ssh-ed25519 " + b64(key), "h", 22,
       "SSH host key is explicitly revoked"},
      {"@cert-authority h ssh-ed25519 " + b64(key), "h", 22,
       "unknown SSH host key; verify and add it to ~/.ssh/known_hosts first"},
      {"h ssh-ed25519 not*base64", "h", 22, "invalid base64 public key"},
  };
  for (const auto& c : cases) {
    auto r = remote::check_known_hosts(c.file, c.host, c.port, key);
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.file << ": " << (r ? "" : r.error());
    } else {
      ASSERT_FALSE(r) << c.file;
      EXPECT_EQ(r.error(), c.error) << c.file;
    }
  }
}
