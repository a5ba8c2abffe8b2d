// Dates in the History details read as `git log` prints them by default.
#include "ui/date_text.h"

#include <gtest/gtest.h>

#include "fixture.h"

using namespace selvane;

TEST(DateText, AsGitLogPrintsThem) {
  const struct {
    int64_t seconds;
    int32_t offset_minutes;
    const char* git_offset;
  } dates[] = {
      {1719655000, 0, "+0000"},    {1000000000, -480, "-0800"}, {1, 330, "+0530"},
      {1719655000, -30, "-0030"},  {4102444800, 840, "+1400"},  {951782400, 60, "+0100"},  // a leap day
      {1704067199, -720, "-1200"},
  };
  test::TestRepo repo;
  for (const auto& d : dates) {
    const std::string when = "@" + std::to_string(d.seconds) + " " + d.git_offset;
    repo.git("commit -q --allow-empty -m d --date=" + test::sh_quote(when));
    EXPECT_EQ(ui::git_date(d.seconds, d.offset_minutes) + "\n", repo.git("log -1 --format=%ad")) << when;
  }
  // Out of the calendar's reach: the number, not a wrong date.
  EXPECT_EQ(ui::git_date(INT64_MAX, 60), std::to_string(INT64_MAX));
}
