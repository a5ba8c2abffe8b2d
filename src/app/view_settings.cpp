/*
 * Reads and writes the four diff view settings in the persisted document's "settings" map,
 * creating that map before any read or write that may change the document. decode turns a map into
 * ViewSettings and falls back to the default for each entry on its own. peek_settings reads
 * without creating anything. write_settings and apply_view_action put the entries one by one.
 */
#include "app/view_settings.h"

namespace selvane::app {
namespace {

using vanto_ui::persist::Document;
using vanto_ui::persist::Map;
using vanto_ui::persist::Node;

const char* kSettings = "settings";

// Each field keeps its default unless its entry exists with the right type: a diff_layout of
// "unified", any other text, or a non-text value all leave Unified.
ViewSettings decode(const Map* map) {
  ViewSettings s;
  if (map == nullptr) return s;
  auto entry = [&](const char* key) -> const Node* {
    auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
  };
  if (const Node* n = entry("diff_layout"); n && n->as_text() && *n->as_text() == "split")
    s.diff_layout = DiffLayout::Split;
  if (const Node* n = entry("show_whitespace"); n && n->as_bool()) s.show_whitespace = *n->as_bool();
  if (const Node* n = entry("syntax_highlight"); n && n->as_bool()) s.syntax_highlight = *n->as_bool();
  if (const Node* n = entry("wrap_lines"); n && n->as_bool()) s.wrap_lines = *n->as_bool();
  return s;
}

}  // namespace

const Map& ensure_settings_map(Document& document) {
  if (const Map* map = document.map_at({kSettings})) return *map;
  // A put into the root always lands in memory; when the file refuses it the
  // document has said so already, and the settings live on in memory.
  (void)document.put({}, kSettings, Node::map());
  return *document.map_at({kSettings});
}

ViewSettings read_settings(Document& document) { return decode(&ensure_settings_map(document)); }

ViewSettings peek_settings(const Document& document) { return decode(document.map_at({kSettings})); }

void write_settings(Document& document, const ViewSettings& s) {
  ensure_settings_map(document);
  // A failed put is ignored: the remaining entries are still written.
  (void)document.put({kSettings}, "diff_layout", Node::text(layout_text(s.diff_layout)));
  (void)document.put({kSettings}, "show_whitespace", Node::boolean(s.show_whitespace));
  (void)document.put({kSettings}, "syntax_highlight", Node::boolean(s.syntax_highlight));
  (void)document.put({kSettings}, "wrap_lines", Node::boolean(s.wrap_lines));
}

vanto_ui::persist::Status apply_view_action(const SelvaneAction& action, Document& document) {
  ensure_settings_map(document);
  return std::visit(
      [&](const auto& a) -> vanto_ui::persist::Status {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, act::SetDiffLayout>)
          return document.put({kSettings}, "diff_layout", Node::text(a.layout == "split" ? "split" : "unified"));
        else if constexpr (std::is_same_v<T, act::SetShowWhitespace>)
          return document.put({kSettings}, "show_whitespace", Node::boolean(a.on));
        else if constexpr (std::is_same_v<T, act::SetSyntaxHighlight>)
          return document.put({kSettings}, "syntax_highlight", Node::boolean(a.on));
        else
          return document.put({kSettings}, "wrap_lines", Node::boolean(a.on));
      },
      action);
}

}  // namespace selvane::app
