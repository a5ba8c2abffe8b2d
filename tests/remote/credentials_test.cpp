// Credential scopes from a real configuration file, and real helpers: git's
// own credential-store and "!" shell helpers; the libgit2 credentials callback
// that offers them with the other methods.
#include <git2.h>
#include <git2/sys/credential.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "remote/credential_callback.h"
#include "remote/credentials.h"
#include "repo/git/git_handles.h"

using namespace selvane;
using namespace selvane::remote;
using namespace std::chrono_literals;

namespace {

struct Config {
  std::filesystem::path dir;
  ConfigPtr config;
  explicit Config(const std::string& text) {
    ensure_libgit2();
    std::string tmpl = (std::filesystem::temp_directory_path() / "selvane-cred-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    std::ofstream(dir / "config") << text;
    git_config* raw = nullptr;
    EXPECT_EQ(git_config_open_ondisk(&raw, (dir / "config").c_str()), 0);
    config.reset(raw);
  }
  ~Config() { std::filesystem::remove_all(dir); }
  CredentialScope scope(const std::string& url) {
    auto s = build_credential_scope(config.get(), url);
    EXPECT_TRUE(s && *s) << url;
    return s && *s ? **s : CredentialScope{};
  }
};

auto soon() { return std::chrono::steady_clock::now() + 30s; }

}  // namespace

TEST(CredentialScope, KeysPrefixesAndResets) {
  Config c(
      "[credential]\n\thelper = cache\n\tusername = general\n"
      "[credential \"https://example.com\"]\n\thelper =\n\thelper = store\n\thelper = other --x\n\tuseHttpPath = true\n"
      "[credential \"https://example.com/team/repo.git\"]\n\tusername = specific\n");
  const CredentialScope s = c.scope("https://example.com/team/repo.git");
  EXPECT_EQ(s.protocol, "https");
  EXPECT_EQ(s.host, "example.com");
  EXPECT_EQ(s.helpers, (std::vector<std::string>{"store", "other --x"}));
  EXPECT_EQ(s.username, "specific");
  EXPECT_EQ(s.path, "team/repo.git");

  const CredentialScope other = c.scope("http://ada@example.org:8080/x");
  EXPECT_EQ(other.host, "example.org:8080");
  EXPECT_EQ(other.username, "ada");
  EXPECT_EQ(other.helpers, std::vector<std::string>{"cache"});
  EXPECT_FALSE(other.path);
  EXPECT_EQ(c.scope("https://example.com:443/x").host, "example.com");

  // The user name reaches helpers and Basic authentication decoded, as in git.
  EXPECT_EQ(c.scope("https://user%40corp.example@example.net/x").username, "user@corp.example");
  EXPECT_EQ(c.scope("https://[::1]:8443/x").host, "[::1]:8443");

  auto ssh = build_credential_scope(c.config.get(), "ssh://git@example.com/x");
  ASSERT_TRUE(ssh);
  EXPECT_FALSE(*ssh);
  auto injected = build_credential_scope(c.config.get(), "https://evil.example\nhost=victim.example/x");
  EXPECT_FALSE(injected);
}

TEST(CredentialRequests, RealHelpers) {
  Config c("");
  const auto store = c.dir / "store";
  std::ofstream(store) << "https://ada:s3cret@example.com\n";
  CredentialScope scope{
      "https://example.com/r.git", {"store --file " + store.string()}, "https", "example.com", {}, {}};
  auto creds = request_credentials(scope, soon());
  ASSERT_TRUE(creds) << creds.error();
  EXPECT_EQ(creds->username, "ada");
  EXPECT_EQ(creds->password.str(), "s3cret");

  // Helpers in order until both are known; the URL's user name is kept.
  const auto seen = c.dir / "seen";
  scope.helpers = {"!f() { cat > " + seen.string() + "; echo username=ignored; }; f", "!f() { echo password=; }; f",
                   "!echo password=too-late"};
  scope.username = "bob";
  scope.path = "team/r.git";
  creds = request_credentials(scope, soon());
  ASSERT_TRUE(creds) << creds.error();
  EXPECT_EQ(creds->username, "bob");
  EXPECT_EQ(creds->password.str(), "");  // an empty password is a password
  std::ifstream in(seen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "protocol=https\nhost=example.com\npath=team/r.git\nusername=bob\n\n");
}

TEST(CredentialRequests, Failures) {
  CredentialScope scope{"https://h/r", {}, "https", "h", {}, {}};
  const struct {
    std::vector<std::string> helpers;
    std::optional<std::string> username;
    std::chrono::steady_clock::time_point deadline;
    const char* error;
  } cases[] = {
      {{}, {}, soon(), "authentication failed: configure a Git credential helper"},
      {{"!exit 1", "!echo username=x"}, {}, soon(), "authentication failed: configure a Git credential helper"},
      {{"!f() { printf 'password=\\377\\n'; }; f"}, {}, soon(), "Git credential helper returned invalid text"},
      {{"!f() { sleep 5; }; f"},
       {},
       std::chrono::steady_clock::now() + 300ms,
       "Git credential helper failed or timed out"},
      {{"!echo password=x"}, {}, std::chrono::steady_clock::now() - 1s, "Git HTTP operation timed out"},
      {{"!echo password=x"}, std::string("a\nb"), soon(), "invalid credential username"},
      {{"'unbalanced"}, {}, soon(), "invalid quoting in Git credential helper"},
  };
  for (const auto& c : cases) {
    scope.helpers = c.helpers;
    scope.username = c.username;
    auto r = request_credentials(scope, c.deadline);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  CredentialScope nameless{"https:///r", {"!echo password=x"}, "https", "", {}, {}};
  EXPECT_FALSE(request_credentials(nameless, soon()));  // no helper runs without a host
}

TEST(CredentialRequests, TheHelpersOwnBudgetEndsASlowHelper) {
  // The operation has time left; the helpers' budget is what stops this one.
  // A helper allowed to finish would answer nothing and fail differently.
  CredentialScope scope{"https://h/r", {"!f() { sleep 2; }; f"}, "https", "h", {}, {}};
  auto r = request_credentials(scope, soon(), 300ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Git credential helper failed or timed out");
}

TEST(CredentialCallback, MethodsInOrderEachOnce) {
  Config c(
      "[credential]\n\tusername = configured\n"
      "[credential \"https://helped.example\"]\n\thelper = \"!f() { echo username=ada; echo password=s3cret; }; f\"\n");
  constexpr unsigned userpass = GIT_CREDENTIAL_USERPASS_PLAINTEXT, key = GIT_CREDENTIAL_SSH_KEY,
                     name = GIT_CREDENTIAL_USERNAME, fallback = GIT_CREDENTIAL_DEFAULT;
  const struct {
    const char* url;
    const char* url_user;
    unsigned allowed;
    int type;  // 0: refused
    const char* user;
    const char* password;
  } cases[] = {
      // The configured user name is the one asked about; the helper gives the password.
      {"https://helped.example/r.git", nullptr, userpass | name, GIT_CREDENTIAL_USERPASS_PLAINTEXT, "configured",
       "s3cret"},
      // No helper answers for this host: on to the next method allowed.
      {"https://other.example/r.git", nullptr, userpass | name, GIT_CREDENTIAL_USERNAME, "configured", nullptr},
      {"https://other.example/r.git", "bob", userpass | name, GIT_CREDENTIAL_USERNAME, "bob", nullptr},
      {"ssh://bob@host/r.git", "bob", key | name, GIT_CREDENTIAL_SSH_KEY, nullptr, nullptr},
      {"ssh://host/r.git", nullptr, key | fallback, GIT_CREDENTIAL_DEFAULT, nullptr, nullptr},
      {"https://other.example/r.git", nullptr, userpass, 0, nullptr, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.url) + " allowed " + std::to_string(k.allowed));
    CredentialState state{c.config.get()};
    git_credential* cred = nullptr;
    const int rc = credentials(&cred, k.url, k.url_user, k.allowed, &state);
    if (k.type == 0) {
      EXPECT_EQ(rc, GIT_EAUTH);
      EXPECT_STREQ(git_error_last()->message, "authentication failed: configure a Git credential helper or SSH agent");
      continue;
    }
    ASSERT_EQ(rc, 0);
    ASSERT_NE(cred, nullptr);
    EXPECT_EQ(static_cast<int>(cred->credtype), k.type);
    if (k.type == GIT_CREDENTIAL_USERPASS_PLAINTEXT) {
      const auto* up = reinterpret_cast<git_credential_userpass_plaintext*>(cred);
      EXPECT_STREQ(up->username, k.user);
      EXPECT_STREQ(up->password, k.password);
    } else if (k.type == GIT_CREDENTIAL_USERNAME) {
      EXPECT_STREQ(reinterpret_cast<git_credential_username*>(cred)->username, k.user);
    }
    // Each method is offered once per operation: asked again, the callback
    // moves past what it already gave.
    git_credential* again = nullptr;
    const int second = credentials(&again, k.url, k.url_user, k.allowed, &state);
    if (second == 0) {
      EXPECT_NE(static_cast<int>(again->credtype), k.type);
      git_credential_free(again);
    }
    git_credential_free(cred);
  }
}

TEST(CredentialScope, SectionsMatchAsGitMatchesThem) {
  // git itself is asked: `git credential fill` with one section that names a
  // helper, for one URL; the helper answers only when git applied the section.
  const struct {
    const char* section;
    const char* url;
  } cases[] = {
      {"https://Example.COM", "https://example.com/r.git"},
      {"https://example.com", "https://EXAMPLE.com/r.git"},
      {"https://example.com/team", "https://example.com/team/r.git"},
      {"https://example.com/team", "https://example.com/teammate/r.git"},
      {"https://example.com:8443", "https://example.com/r.git"},
      {"https://example.com:443", "https://example.com/r.git"},
      {"https://bob@example.com", "https://example.com/r.git"},
      {"https://bob@example.com", "https://bob@example.com/r.git"},
      {"https://*.example.com", "https://git.example.com/r.git"},
      {"https://*.example.com", "https://example.com/r.git"},
      {"http://example.com", "https://example.com/r.git"},
  };
  for (const auto& c : cases) {
    const std::string helper = "!f() { echo username=u; echo password=matched; }; f";
    Config cfg(std::string("[credential \"") + c.section + "\"]\n\thelper = \"" + helper + "\"\n");
    auto scope = build_credential_scope(cfg.config.get(), c.url);
    ASSERT_TRUE(scope && *scope) << c.url;
    const bool ours = !(*scope)->helpers.empty();
    const std::string cmd = "printf 'url=%s\\n\\n' '" + std::string(c.url) +
                            "' | GIT_TERMINAL_PROMPT=0 GIT_CONFIG_GLOBAL=" + (cfg.dir / "config").string() +
                            " git credential fill 2>/dev/null";
    std::array<char, 512> buf{};
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    ::pclose(p);
    const bool git = out.find("password=matched") != std::string::npos;
    EXPECT_EQ(ours, git) << c.section << " for " << c.url;
  }
}
