#pragma once
// The four diff view settings, kept in the persisted document's "settings" map.

#include "app/operation.h"
#include "toolkit/persist.h"

namespace selvane::app {

enum class DiffLayout { Split, Unified };

struct ViewSettings {
  DiffLayout diff_layout = DiffLayout::Unified;
  bool show_whitespace = false;
  bool syntax_highlight = true;
  bool wrap_lines = false;
  bool operator==(const ViewSettings&) const = default;
};

inline const char* layout_text(DiffLayout l) { return l == DiffLayout::Split ? "split" : "unified"; }

// The "settings" map of the root, created empty first when it is missing or
// not a map.
const vanto_ui::persist::Map& ensure_settings_map(vanto_ui::persist::Document& document);
ViewSettings read_settings(vanto_ui::persist::Document& document);
// Reads without changing the document: defaults when there is no map.
ViewSettings peek_settings(const vanto_ui::persist::Document& document);
void write_settings(vanto_ui::persist::Document& document, const ViewSettings& settings);
vanto_ui::persist::Status apply_view_action(const SelvaneAction& action, vanto_ui::persist::Document& document);

}  // namespace selvane::app
