#pragma once
// How much of a file a shown diff reads. No libgit2 here, so that the views
// can say where the bounds lie without including it.

#include <cstdint>

namespace selvane {

// Past this a file's content is not read into a diff at all: it is shown like
// a binary file. A 350 MB text file otherwise took 36 s and 7 GB to load; a
// few megabytes of text (hundreds of thousands of lines) still parse quickly.
inline constexpr int64_t kLargestShownFile = 4 << 20;
// How far one file's diff is read when the user asks for it.
inline constexpr int64_t kLargestShownOnRequest = 32 << 20;

}  // namespace selvane
