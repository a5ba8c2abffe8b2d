// The limits users get, and that a shortened setting is undone.
#include <gtest/gtest.h>

#include "remote/time_limits.h"

using namespace selvane::remote;
using namespace std::chrono_literals;

namespace {

TEST(TimeLimits, UsersGetTheDocumentedWaits) {
  // Tests that shorten a limit put the old one back; none is in force here.
  const TimeLimits in_force = time_limits();
  const struct {
    const char* name;
    std::chrono::milliseconds value;
    std::chrono::milliseconds expected;
  } cases[] = {
      {"ssh connect", in_force.ssh_connect, 30s},
      {"ssh stream", in_force.ssh_stream, 60s},
      {"ssh close", in_force.ssh_close, 2s},
      {"http operation", in_force.http_operation, 180s},
      {"http request", in_force.http_request, 60s},
      {"http connect", in_force.http_connect, 10s},
      {"credential helpers", in_force.credential_helpers, 5s},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST(TimeLimits, AScopedSettingIsUndone) {
  const TimeLimits before = time_limits();
  {
    TimeLimits shorter;
    shorter.ssh_stream = 1s;
    const ScopedTimeLimits scoped(shorter);
    EXPECT_EQ(time_limits().ssh_stream, 1s);
  }
  EXPECT_EQ(time_limits(), before);
}

}  // namespace
