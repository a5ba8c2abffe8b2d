#pragma once
// How a git step that may take long (a checkout of a large tree, a stash)
// runs beside the window: a cancel it listens to, and who hears what git is
// busy with meanwhile.

#include <atomic>
#include <functional>
#include <string>

namespace selvane {

struct RunWatch {
  // Turning true stops git and the hook it is waiting for. What git wrote
  // before it stopped stays, as after an interrupted `git checkout`.
  const std::atomic<bool>* cancel = nullptr;
  // Hears what git is busy with when that changes ("running post-checkout
  // hook"; empty for git itself), on the thread that runs it.
  std::function<void(const std::string&)> activity;
};

}  // namespace selvane
