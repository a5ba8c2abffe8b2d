/*
 * Formats a commit time the way `git log` does by default. It shifts the UTC seconds by the
 * author's offset and breaks the sum down with gmtime_r, so the fields read as the clock time at
 * that offset.
 */
#include "ui/date_text.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace selvane::ui {

std::string git_date(int64_t seconds, int32_t offset_minutes) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int64_t local = 0;
  struct tm tm {};
  // If adding the offset overflows, or gmtime_r cannot break the time down, the result is the
  // plain seconds.
  if (__builtin_add_overflow(seconds, int64_t{offset_minutes} * 60, &local)) return std::to_string(seconds);
  const time_t as_time = static_cast<time_t>(local);
  if (gmtime_r(&as_time, &tm) == nullptr || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11)
    return std::to_string(seconds);
  // The offset is printed as hours and minutes: -330 gives 5*100 + 30 = 530, which prints as
  // "-0530".
  const int hhmm = std::abs(offset_minutes) / 60 * 100 + std::abs(offset_minutes) % 60;
  char out[96];
  std::snprintf(out, sizeof out, "%s %s %d %02d:%02d:%02d %lld %c%04d", kDays[tm.tm_wday], kMonths[tm.tm_mon],
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(tm.tm_year) + 1900,
                offset_minutes < 0 ? '-' : '+', hhmm);
  return out;
}

}  // namespace selvane::ui
