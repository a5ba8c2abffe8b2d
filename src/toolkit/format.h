#pragma once
// Short human texts for ages and sizes, as lists and details show them.

#include <cstdint>
#include <string>

namespace vanto_ui::format {

// "just now", "5 min ago", "3 hr ago", "yesterday", "4 days ago", "1 week ago",
// "2 months ago", "3 years ago". A negative age (a clock ahead) reads "just now".
std::string relative(int64_t seconds);

// "512 bytes", "1.5 KiB", "312.4 MiB", "2.0 GiB": one decimal past bytes.
std::string bytes(uint64_t n);

}  // namespace vanto_ui::format
