#pragma once
#include <git2.h>

namespace selvane {

// Past this a file's content is not read into a diff at all: it is shown like
// a binary file. A 350 MB text file otherwise took 36 s and 7 GB to load; a
// few megabytes of text (hundreds of thousands of lines) still parse quickly.
inline constexpr git_off_t kLargestShownFile = 4 << 20;

}  // namespace selvane
