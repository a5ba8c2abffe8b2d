#pragma once
// The resource tree Selvane publishes for automation: the repository with its
// changes, history, branches, tags, stashes and remotes, and every action.

#include <string_view>
#include <vector>

#include "actionlib/hex.h"
#include "actionlib/resource.h"
#include "app/selvane_app.h"
#include "app/view_settings.h"

namespace selvane::actions {

std::vector<vanto_actions::resource::Resource> build_resources(const app::SelvaneApp& app,
                                                               const app::ViewSettings& settings);

// Lowercase hexadecimal of the UTF-8 bytes: "main" gives "6d61696e".
inline std::string hex(std::string_view text) { return vanto_actions::hex_encode(text); }

}  // namespace selvane::actions
