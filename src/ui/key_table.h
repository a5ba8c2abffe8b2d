#pragma once
// The window's keys as one table: each row names its keys and what they do
// (the "?" sheet reads these) and holds the handler that does it (the
// window's key dispatch runs these). A key is added, changed or described
// in one row, so the sheet cannot drift from what the keys do.

#include <cstdint>
#include <optional>
#include <span>

#include "toolkit/events.h"

namespace selvane::ui {

class WindowView;

// When a row is asked, in the order the window asks: a later tier sees a key
// only when no row of an earlier one answered it.
enum class KeyTier : uint8_t {
  Sheet,        // git's output is over the window: only its rows are asked
  Window,       // before anything else, even with a text field focused
  TextField,    // a text field is focused; its rows answer every key
  Repository,   // no text field focused and a repository open
  LineCursor,   // as Repository, on Changes with no overlaid panel
  ChangesList,  // as LineCursor, after the diff's line cursor declined
  Screen,       // as Repository, last
};

struct KeyBinding {
  // Shown in the sheet; a row without keys continues a key a shown row
  // describes (or is the text field's typing, which the sheet leaves out).
  const char* keys;
  const char* what;
  KeyTier tier;
  // True: handled and the window changed; false: the key was this row's to
  // refuse; nullopt: not this row's key, ask the next.
  std::optional<bool> (*handle)(WindowView& window, const vanto_ui::KeyEvent& key);
};

}  // namespace selvane::ui
