#pragma once
// Short human texts for ages, as lists and details show them.

#include <cstdint>
#include <string>

namespace vanto_ui::format {

// "just now", "5 min ago", "3 hr ago", "yesterday", "4 days ago", "1 week ago",
// "2 months ago", "3 years ago". A negative age (a clock ahead) reads "just now".
std::string relative(int64_t seconds);

}  // namespace vanto_ui::format
