#include <gtest/gtest.h>

#include "fixture.h"
#include "remote/remote_ops.h"
#include "remote/transport_seam.h"
#include "repo/git/repository.h"

using namespace selvane;
using namespace selvane::remote;

TEST(TransportContext, SlotHoldsTheConfigurationOnlyInsideItsScope) {
  test::TestRepo repo;
  repo.git("config credential.username scoped");
  auto r = open_repository(repo.root());
  git_config* raw = nullptr;
  ASSERT_EQ(git_repository_config(&raw, r->get()), 0);
  ConfigPtr config(raw);
  EXPECT_EQ(TransportContext::current_configuration().error(), "network operation has no repository context");
  {
    const auto outer = TransportContext::enter(config.get());
    auto snap = TransportContext::current_configuration();
    ASSERT_TRUE(snap);
    GitBuf value;
    ASSERT_EQ(git_config_get_string_buf(&value.buf, snap->get(), "credential.username"), 0);
    EXPECT_EQ(value.str(), "scoped");
    {
      const auto inner = TransportContext::enter(nullptr);
      EXPECT_FALSE(TransportContext::current_configuration());
    }
    EXPECT_TRUE(TransportContext::current_configuration());  // the outer value is back
  }
  EXPECT_FALSE(TransportContext::current_configuration());
}

TEST(TransportRegistration, OnceAndRoutingByScheme) {
  const RegistrationOutcome& first = ensure_transports_registered();
  EXPECT_TRUE(first.ok) << first.message;
  EXPECT_EQ(&ensure_transports_registered(), &first);
  // An scp-like address reaches the built-in SSH transport (which wants a user
  // name before anything else), an https URL the HTTP transport; both fail
  // before any network access, and the slot is empty afterwards.
  test::TestRepo repo;
  repo.git("remote add origin host:repo.git");
  ::unsetenv("USER");
  ::unsetenv("USERNAME");
  auto ssh = run_fetch(repo.root(), std::nullopt);
  ASSERT_FALSE(ssh);
  EXPECT_EQ(ssh.error().full_text(), "git fetch origin: SSH: SSH remote needs a username");
  repo.git("remote set-url origin 'https://example.invalid/r.git?x=1'");
  auto https = run_fetch(repo.root(), std::nullopt);
  ASSERT_FALSE(https);
  EXPECT_EQ(https.error().full_text().rfind(
                "git fetch origin: Git HTTP requires an HTTP(S) URL without query, fragment, or embedded password", 0),
            0u)
      << https.error().full_text();
  EXPECT_FALSE(TransportContext::current_configuration());
}
