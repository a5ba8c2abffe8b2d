#include <gtest/gtest.h>

#include "toolkit/format.h"

using vanto_ui::format::relative;

TEST(RelativeTime, Boundaries) {
  constexpr int64_t hr = 3600, day = 86400;
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {-5, "just now"},
      {0, "just now"},
      {59, "just now"},
      {60, "1 min ago"},
      {hr - 1, "59 min ago"},
      {hr, "1 hr ago"},
      {day - 1, "23 hr ago"},
      {day, "yesterday"},
      {2 * day - 1, "yesterday"},
      {2 * day, "2 days ago"},
      {7 * day - 1, "6 days ago"},
      {7 * day, "1 week ago"},
      {14 * day, "2 weeks ago"},
      {30 * day, "1 month ago"},
      {90 * day, "3 months ago"},
      {365 * day, "1 year ago"},
      {800 * day, "2 years ago"},
      {INT64_MIN, "just now"},
      {INT64_MAX, "292471208677 years ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(relative(c.seconds), c.text) << c.seconds;
}
