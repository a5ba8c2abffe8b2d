#pragma once
// Which steps of a snapshot load are running, for whoever gives up waiting
// on it: a load stuck inside libgit2 cannot be stopped, but the user can be
// told where it is stuck ("listing untracked files"), and so which file of
// the repository to look at. The steps run on up to three threads at once;
// each marks itself for as long as it runs.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace selvane {

enum class LoadStep : uint8_t {
  References,
  ObjectCheck,
  UntrackedWalk,
  Status,
  WorktreeDiffs,
  StagedDiffs,
  History,
  Branches,
  Tags,
  Stashes,
  Remotes,
};
inline constexpr size_t kLoadStepCount = 11;

// In the words of a sentence: "reading the references".
std::string_view step_name(LoadStep step);

class LoadProgress {
 public:
  // Marks `step` running while it lives; `progress` may be null.
  class Step {
   public:
    Step(LoadProgress* progress, LoadStep step);
    ~Step();
    // Ends this step and marks `next` running in its place.
    void then(LoadStep next);
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    LoadProgress* progress_;
    LoadStep step_;
  };

  // The steps running now, in the order of LoadStep.
  std::vector<LoadStep> running() const;
  // "listing untracked files" or "walking the history and reading the tags";
  // empty when none runs.
  std::string running_text() const;

  // Called on the load's thread as each step starts (tests hold a load at a
  // chosen step with it). Set before the load starts.
  std::function<void(LoadStep)> on_enter;

 private:
  std::array<std::atomic<int>, kLoadStepCount> running_{};
};

}  // namespace selvane
