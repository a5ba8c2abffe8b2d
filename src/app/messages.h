#pragma once
// The three catalogue texts, in English and German, and their keys.

#include <string>
#include <vector>

#include "toolkit/i18n.h"

namespace selvane::app {

inline constexpr const char* kRemoteRunning = "git-remote-running";
inline constexpr const char* kRemoteBusy = "git-remote-busy";
inline constexpr const char* kRemoteWorkerStopped = "git-remote-worker-stopped";

// The two bundles, English first, each key in the same order.
std::vector<vanto_ui::i18n::Bundle> message_bundles();
// The text for `key` in the chosen locale.
std::string text_of(const char* key);

}  // namespace selvane::app
