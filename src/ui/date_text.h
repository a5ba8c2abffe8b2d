#pragma once
// A commit's date as `git log` prints it by default ("Sat Sep 8 17:46:40
// 2001 -0800"): the clock time where that person was, with their offset.

#include <cstdint>
#include <string>

namespace selvane::ui {

// `offset_minutes` east of UTC. A date too far out for the calendar
// (corrupt or hostile objects) comes back as its raw number of seconds.
std::string git_date(int64_t seconds, int32_t offset_minutes);

}  // namespace selvane::ui
