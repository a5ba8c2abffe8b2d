/*
 * Table tests for format::relative, which turns an age in seconds into a phrase, and
 * format::bytes, which gives sizes in binary units with one decimal.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolkit/format.h"

using vanto_ui::format::relative;

TEST(RelativeTime, Boundaries) {
  // Cases sit on both sides of each threshold.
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
  // Negative ages, including INT64_MIN, read "just now". INT64_MAX divided by 365 days (31536000
  // s) is 292471208677.5, which is shown as 292471208677.
  for (const auto& c : cases) EXPECT_EQ(relative(c.seconds), c.text) << c.seconds;
}

TEST(ByteSize, UnitsAndRounding) {
  const struct {
    uint64_t n;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},           {1, "1 byte"},
      {1023, "1023 bytes"},     {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},        {1024 * 1024 - 1, "1.0 MiB"},
      {4u << 20, "4.0 MiB"},    {327620608, "312.4 MiB"},
      {UINT64_MAX, "16.0 EiB"},
  };
  // 1048575 bytes is 1023.999 KiB, which rounds up to 1.0 MiB rather than "1024.0 KiB"; 327620608
  // / 1048576 ≈ 312.44, shown as 312.4.
  for (const auto& c : cases) EXPECT_EQ(vanto_ui::format::bytes(c.n), c.text) << c.n;
}

