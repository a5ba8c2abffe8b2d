#pragma once
// Short human texts for ages and sizes, as lists and details show them.

#include <cstdint>
#include <string>

namespace vanto_ui::format {

// "just now", "5 min ago", "3 hr ago", "yesterday", "4 days ago", "1 week ago",
// "2 months ago", "3 years ago". A negative age (a clock ahead) reads "just now".
std::string relative(int64_t seconds);

// "Tue 14 Mar 2023, 10:42": a moment (seconds since 1970) as the local clock
// read it, in English names whatever the process locale, so that it reads
// the same as the relative texts beside it.
std::string date_time(int64_t epoch_seconds);

// "512 bytes", "1.5 KiB", "312.4 MiB", "2.0 GiB": one decimal past bytes.
std::string bytes(uint64_t n);

}  // namespace vanto_ui::format
