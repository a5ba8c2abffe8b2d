/*
 * Turns ages in seconds, moments since the epoch and byte counts into short English texts. The
 * functions keep no state; date_time depends only on the local time zone.
 */
#include "toolkit/format.h"

#include <cstdio>
#include <ctime>
#include <iterator>

namespace vanto_ui::format {
namespace {

// Used once ages reach days. It picks the plural by n alone, so 1 gives "1 day ago" and 2 gives "2
// days ago".
std::string count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many) + " ago";
}

}  // namespace

std::string relative(int64_t seconds) {
  constexpr int64_t minute = 60, hour = 60 * minute, day = 24 * hour;
  // Integer division rounds down: 119 s reads "1 min ago", and 172799 s, just under two days,
  // reads "yesterday".
  if (seconds < minute) return "just now";
  if (seconds < hour) return std::to_string(seconds / minute) + " min ago";
  if (seconds < day) return std::to_string(seconds / hour) + " hr ago";
  if (seconds < 2 * day) return "yesterday";
  const int64_t days = seconds / day;
  if (days < 7) return count(days, "day", "days");
  // Whole units again: 13 days gives 1 week, 45 days 1 month and 400 days 1 year. Every age from
  // 30 to 364 days counts in 30-day months.
  if (days < 30) return count(days / 7, "week", "weeks");
  if (days < 365) return count(days / 30, "month", "months");
  return count(days / 365, "year", "years");
}

std::string date_time(int64_t epoch_seconds) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(epoch_seconds);
  std::tm local{};
  // A time that localtime_r cannot convert gives an empty string.
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[48];
  // tm_year counts from 1900, and the modulo keeps both name lookups inside their tables.
  std::snprintf(text, sizeof text, "%s %d %s %d, %02d:%02d", days[local.tm_wday % 7], local.tm_mday,
                months[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min);
  return text;
}

std::string bytes(uint64_t n) {
  if (n < 1024) return std::to_string(n) + (n == 1 ? " byte" : " bytes");
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  // 1536 gives 1.5, printed as "1.5 KiB". 1048575 gives 1023.999 KiB, which moves on to print as
  // "1.0 MiB".
  double value = static_cast<double>(n) / 1024;
  size_t unit = 0;
  // 1023.96 KiB would print as "1024.0 KiB": it is the next unit's 1.0.
  while (value >= 1023.95 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

}  // namespace vanto_ui::format
