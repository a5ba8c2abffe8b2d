#pragma once
// Conditions a real-window test waits on: the window and the test run apart,
// so a test asks again until the answer comes, never for a fixed time.

#include <unistd.h>

#include <chrono>
#include <string>

#include "live_window.h"

namespace selvane::test {

// Waits for `done` on a condition, never a fixed time; the minute's cap only
// ends a test that already failed on a machine however loaded.
template <class F>
bool comes_true(F done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    ::usleep(20000);
  }
  return true;
}

inline bool selected(LiveWindow& w, const std::string& element) {
  return w.request(R"({"op":"locate","id":")" + element + "\"}").find("\"selected\":true") != std::string::npos;
}

}  // namespace selvane::test
