// Fetch and push through Selvane's own HTTPS transport against lighttpd running
// git http-backend, with a CA made by the test and Basic authentication.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "https_server.h"
#include "remote/remote_ops.h"
#include "remote/time_limits.h"

using namespace selvane;
using test::sh_quote;

namespace {

struct HttpsWorld : ::testing::Test {
  test::TempDir dir;
  std::optional<test::HttpsServer> server;
  std::optional<test::TestRepo> mine;

  void SetUp() override {
    server.emplace(dir.path() + "/server");
    test::TestRepo work;
    work.commit_file("f.txt", "served\n", "served commit");
    test::run_shell("git clone -q --bare " + sh_quote(work.root()) + " " + sh_quote(server->repos() + "/repo.git"));
    mine.emplace();
    mine->git("config http.sslCAInfo " + sh_quote(server->ca_file()));
  }
  void remote(const std::string& url) {
    mine->try_git("remote remove origin 2>/dev/null");
    mine->git("remote add origin " + sh_quote(url));
  }
  std::string fetch() {
    auto r = remote::run_fetch(mine->root(), std::nullopt);
    return r ? std::string("ok") : r.error().full_text();
  }
  std::string push() {
    auto r = remote::run_push(mine->root(), std::nullopt);
    return r ? std::string("ok") : r.error().full_text();
  }
  void commit_on_top() {
    mine->git("checkout -q -B main origin/main");
    mine->commit_file("g.txt", "pushed\n", "pushed over https");
  }
};

}  // namespace

TEST_F(HttpsWorld, AnonymousFetchAndPushWithHelpers) {
  remote(server->url("/git/repo.git"));
  ASSERT_EQ(fetch(), "ok");
  EXPECT_NE(mine->git("log --oneline origin/main"), "");

  // Push needs credentials: first from git's own credential-store...
  const std::string store = dir.path() + "/store";
  std::ofstream(store) << "https://ada:s3cret@127.0.0.1%3a" << server->port() << "\n";
  remote(server->url("/private/repo.git"));
  mine->git("config credential.helper " + sh_quote("store --file " + store));
  ASSERT_EQ(fetch(), "ok");  // a 401, then credential-store's answer
  // ...then from a "!" shell helper.
  mine->git("config --unset credential.helper");
  mine->git("config credential.helper '!f() { echo username=ada; echo password=s3cret; }; f'");
  commit_on_top();
  ASSERT_EQ(push(), "ok");
  EXPECT_EQ(test::run_shell("git -C " + sh_quote(server->repos() + "/repo.git") + " log -1 --format=%s main").out,
            "pushed over https\n");
}

TEST_F(HttpsWorld, Refusals) {
  const std::string prefix = "git fetch origin: ";
  const struct {
    std::string url;
    std::string helper;
    std::string error;
  } cases[] = {
      {"/private/repo.git", "!f() { echo username=ada; echo password=wrong; }; f",
       "authentication failed: Git server rejected the supplied credentials"},
      {"/private/repo.git", "", "authentication failed: configure a Git credential helper"},
      {"/cgi/bearer.cgi", "!echo password=x", "Git server did not offer supported HTTP Basic authentication"},
      {"/cgi/redirect.cgi", "", "Git HTTP server returned status 301"},
      {"/cgi/wrongtype.cgi", "", "Git server did not return the expected smart HTTP content type"},
  };
  for (const auto& c : cases) {
    remote(server->url(c.url));
    mine->try_git("config --unset-all credential.helper");
    if (!c.helper.empty()) mine->git("config credential.helper " + sh_quote(c.helper));
    const std::string result = fetch();
    EXPECT_EQ(result.rfind(prefix + c.error, 0), 0u) << c.url << ": " << result;
  }
}

TEST_F(HttpsWorld, CredentialFailuresSayWhatFailed) {
  remote(server->url("/private/repo.git"));
  remote::TimeLimits limits;
  limits.credential_helpers = std::chrono::seconds(1);
  const remote::ScopedTimeLimits shortened(limits);
  const struct {
    std::string helper;
    std::string error;
  } cases[] = {
      {"", "authentication failed: configure a Git credential helper"},
      {"!f() { sleep 5; }; f", "Git credential helper failed or timed out"},
      {"!exit 1", "authentication failed: configure a Git credential helper"},
  };
  for (const auto& c : cases) {
    mine->try_git("config --unset-all credential.helper");
    if (!c.helper.empty()) mine->git("config credential.helper " + sh_quote(c.helper));
    EXPECT_EQ(fetch(), "git fetch origin: " + c.error + "; class=Net (12)") << c.helper;
  }
}

TEST_F(HttpsWorld, EncodedUserNameReachesHelperAndServerDecoded) {
  // git decodes "user%40corp.example" before it asks a helper and before
  // Basic authentication: the helper is asked for that user's password, and
  // the server, which knows only the decoded name, lets the fetch in.
  std::ofstream(server->repos() + "/../users", std::ios::app) << "user@corp.example:c0rp\n";
  const std::string seen = dir.path() + "/seen";
  remote(server->url("/private/repo.git").insert(8, "user%40corp.example@"));
  mine->git("config credential.helper " + sh_quote("!f() { cat > " + seen + "; echo password=c0rp; }; f"));
  ASSERT_EQ(fetch(), "ok");
  EXPECT_EQ(test::run_shell("cat " + sh_quote(seen)).out,
            "protocol=https\nhost=127.0.0.1:" + std::to_string(server->port()) + "\nusername=user@corp.example\n\n");
}

TEST_F(HttpsWorld, CertificatesAndCaBundles) {
  remote(server->url("/git/repo.git"));
  mine->git("config --unset http.sslCAInfo");
  std::string r = fetch();
  EXPECT_EQ(r.rfind("git fetch origin: Git HTTPS certificate verification failed", 0), 0u) << r;
  mine->git("config http.sslVerify false");
  r = fetch();
  EXPECT_EQ(r.rfind("git fetch origin: disabling Git HTTPS certificate verification is not supported", 0), 0u) << r;
  mine->git("config --unset http.sslVerify");

  const std::string empty = dir.path() + "/empty.pem", big = dir.path() + "/big.pem";
  std::ofstream(empty) << "";
  {
    std::ifstream ca(server->ca_file());
    std::string pem((std::istreambuf_iterator<char>(ca)), {});
    std::string padded = pem;
    padded.resize(4 * 1024 * 1024, '\n');  // exactly 4 MiB: accepted
    std::ofstream(big) << padded;
    mine->git("config http.sslCAInfo " + sh_quote(big));
    EXPECT_EQ(fetch(), "ok");
    std::ofstream(big, std::ios::app) << "\n";  // one byte more
  }
  const struct {
    std::string path;
    const char* error;
  } cases[] = {{dir.path(), "Git HTTPS CA bundle must be a regular file"},
               {empty, "Git HTTPS CA bundle contains no certificates"},
               {big, "Git HTTPS CA bundle exceeds 4 MiB"},
               {dir.path() + "/missing.pem", "could not open Git HTTPS CA bundle"}};
  for (const auto& c : cases) {
    mine->git("config http.sslCAInfo " + sh_quote(c.path));
    r = fetch();
    EXPECT_EQ(r.rfind(std::string("git fetch origin: ") + c.error, 0), 0u) << c.path << ": " << r;
  }
}

TEST(HttpsTimeout, AServerThatNeverAnswersTimesOut) {
  // Accepts the TCP connection and then says nothing: the request's own limit
  // ends it, not a hang.
  test::SilentListener silent;
  test::TestRepo mine;
  mine.git("remote add origin https://127.0.0.1:" + std::to_string(silent.port()) + "/repo.git");
  remote::TimeLimits limits;
  limits.http_connect = std::chrono::seconds(1);
  const remote::ScopedTimeLimits shortened(limits);
  const auto start = std::chrono::steady_clock::now();
  auto r = remote::run_fetch(mine.root(), std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text().rfind("git fetch origin: Git HTTP request timed out", 0), 0u)
      << r.error().full_text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(75));
}
