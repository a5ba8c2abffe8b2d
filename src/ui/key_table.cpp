#include "ui/key_table.h"

#include "ui/changes_view.h"
#include "ui/history_view.h"
#include "ui/line_picking.h"
#include "ui/output_sheet.h"
#include "ui/refs_view.h"
#include "ui/window_view.h"

namespace selvane::ui {

using app::Screen;
using vanto_ui::Key;
using vanto_ui::KeyEvent;
using Handled = std::optional<bool>;

// The rows run in the sheet's order, the order a newcomer needs them; which
// row wins a key two rows share is the tiers' business, and within a tier
// the rows sharing a key stay in the order they must be asked.
std::span<const KeyBinding> WindowView::key_table() {
  static constexpr KeyBinding kTable[] = {
      {"1  2  3", "Changes, History, Branches & Remotes", KeyTier::Screen,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Character || w.flap_overlays()) return std::nullopt;
         if (key.text == "1") return w.app_.set_screen(Screen::Changes), true;
         if (key.text == "2") return w.app_.set_screen(Screen::History), true;
         if (key.text == "3") return w.app_.set_screen(Screen::Branches), true;
         return std::nullopt;
       }},
      // On Branches the same keys scroll a card (the page keys' row).
      {"Up  Down", "Select the next or previous file or commit", KeyTier::Screen,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if ((key.key != Key::Down && key.key != Key::Up) || w.app_.screen == Screen::Branches) return std::nullopt;
         const int step = key.key == Key::Down ? 1 : -1;
         if (w.app_.screen == Screen::History) {
           move_commit_selection(w.app_, step);
           reveal_selected_commit(w.app_, w.view_);
         }
         if (w.app_.screen == Screen::Changes) {
           move_file_selection(w.app_, step);
           reveal_selected_file(w.app_, w.view_);
         }
         return true;
       }},
      // Held keys never repeat a stage or a discard.
      {"Space", "Stage or unstage the selected file", KeyTier::ChangesList,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.repeat || key.key != Key::Character || key.text != " ") return std::nullopt;
         return toggle_selected_file(w.app_), true;
       }},
      // The first press asks (the screen draws the question); a press once it
      // is drawn discards, as a click on the button would.
      {"Delete", "Discard the selected file (asks first; press again)", KeyTier::ChangesList,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.repeat || key.key != Key::Delete || w.view_.discard_file_rect.is_empty()) return std::nullopt;
         const auto c = w.view_.discard_file_rect.center();
         return w.click(c.x, c.y, 1);
       }},
      // Once Right or a click on a line has put the cursor in the diff, it
      // takes Up, Down, Space and Escape before the file list does.
      {"Right", "Line cursor in the diff: Up, Down, Space picks", KeyTier::LineCursor,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (line_key(w.app_, w.view_, key)) return true;
         return std::nullopt;
       }},
      // The hunk the line cursor is in; without a cursor these keys are the
      // file list's (Delete) or nobody's. Held keys never repeat them.
      {"s", "Line cursor: stage or unstage its hunk", KeyTier::LineCursor,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Character || key.text != "s" || key.mods.ctrl || key.mods.alt) return std::nullopt;
         return press_cursor_hunk(w.app_, w.view_, HunkHit::Toggle, key.repeat);
       }},
      {"Delete", "Line cursor: discard its hunk (asks first; press again)", KeyTier::LineCursor,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Delete || key.mods != vanto_ui::Modifiers{}) return std::nullopt;
         return press_cursor_hunk(w.app_, w.view_, HunkHit::Discard, key.repeat);
       }},
      {"Enter", "Line cursor: stage or unstage the picked lines of its hunk", KeyTier::LineCursor,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Enter || key.mods != vanto_ui::Modifiers{}) return std::nullopt;
         return press_cursor_hunk(w.app_, w.view_, HunkHit::StageLines, key.repeat);
       }},
      {"Ctrl+Enter", "Commit the staged changes", KeyTier::Window,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Enter || !key.mods.ctrl || w.app_.screen != Screen::Changes || w.app_.no_repository)
           return std::nullopt;
         if (!key.repeat) w.app_.commit_from_input();
         return true;
       }},
      // Nothing happens without a notice naming a discard, but the key is
      // still taken on Changes.
      {"Ctrl+Z", "Undo the discard the notice names", KeyTier::Repository,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Character || !key.mods.ctrl || (key.text != "z" && key.text != "Z") ||
             w.app_.screen != Screen::Changes)
           return std::nullopt;
         if (!key.repeat && w.app_.undo_offer && !w.app_.notice) w.app_.undo_discard(w.app_.undo_offer->discard_id);
         return true;
       }},
      {"Tab  Shift+Tab", "Move between the text fields", KeyTier::Window,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Tab) return std::nullopt;
         return w.move_focus(key.mods.shift ? -1 : 1), true;
       }},
      // In the commit message Enter starts a new line: the message box's
      // typing takes it, and only Ctrl+Enter or the button commits.
      {"Enter", "Create the branch, save the stash, or open the path being typed", KeyTier::TextField,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         auto& app = w.app_;
         if (key.key != Key::Enter || app.focused_input == app::Input::CommitMessage) return std::nullopt;
         // Holding Enter down must not commit or create a branch again.
         if (key.repeat) return false;
         switch (app.focused_input) {
           case app::Input::RepositoryPath: app.open_repository_from_input(); break;
           case app::Input::BranchName: app.create_branch_from_input(); break;
           case app::Input::StashMessage: app.save_stash_from_form(); break;
           case app::Input::CommitMessage:
           case app::Input::None: break;
         }
         return true;
       }},
      {"Escape", "Leave a text field; close a panel; cancel a commit", KeyTier::TextField,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Escape) return std::nullopt;
         w.app_.set_focus(app::Input::None);
         return true;
       }},
      {"d", "Unified or side-by-side diff", KeyTier::Screen,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Character || key.text != "d" || w.flap_overlays()) return std::nullopt;
         return w.toggle_layout(), true;
       }},
      // Up and Down scroll by a row, the page keys by the card's height.
      {"Page Up  Page Down", "Scroll the Branches card under the pointer", KeyTier::Screen,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         const bool paging = key.key == Key::PageDown || key.key == Key::PageUp;
         if (w.app_.screen != Screen::Branches || (key.key != Key::Down && key.key != Key::Up && !paging))
           return std::nullopt;
         auto& app = w.app_;
         const long rows = paging ? static_cast<long>(refs_card_page(w.view_, app.pointer_x, app.pointer_y)) : 1;
         const bool down = key.key == Key::Down || key.key == Key::PageDown;
         return scroll_refs_card(app, w.view_, app.pointer_x, app.pointer_y, down ? rows : -rows);
       }},
      {"F5  Ctrl+R", "Read the repository again", KeyTier::Repository,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::F5 && !(key.key == Key::Character && key.mods.ctrl && key.text == "r"))
           return std::nullopt;
         if (!key.repeat) w.app_.refresh();
         return true;
       }},
      {"?", "This list", KeyTier::Screen,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Character || key.text != "?") return std::nullopt;
         return w.view_.shortcuts_open = true, true;
       }},
      // The rest of Escape: it closes what lies over the screen, the overlaid
      // panel first, then a commit's file diff.
      {nullptr, nullptr, KeyTier::Repository,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Escape) return std::nullopt;
         if (w.flap_overlays()) {
           w.app_.flap.preference = vanto_ui::nav_split::Preference::Closed;
           return true;
         }
         if (w.app_.screen == Screen::History && w.app_.commit_view.diff) {
           w.app_.close_commit_file();
           return true;
         }
         // Then it is the status line's Cancel: never while typing, which
         // reaches the text field's row first.
         if (const auto& job = w.app_.local_job; job && job->cancellable() && !job->cancelling()) {
           if (!key.repeat) w.app_.cancel_local_job();
           return true;
         }
         return std::nullopt;
       }},
      // Git's output over the window takes every key while it is shown.
      {"PgUp PgDn Home End", "Scroll git's output after a refusal", KeyTier::Sheet,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (output_sheet_scroll_key(w.view_, key.key)) return true;
         return std::nullopt;
       }},
      {"Ctrl+C", "Copy git's output", KeyTier::Sheet,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Character || !key.mods.ctrl || (key.text != "c" && key.text != "C")) return std::nullopt;
         return copy_output(w.view_, *w.app_.command_output), true;
       }},
      {nullptr, nullptr, KeyTier::Sheet,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         if (key.key != Key::Escape) return false;  // nothing under the sheet hears it
         w.app_.command_output.reset();
         return true;
       }},
      // Typing: the focused field has every key no row above took.
      {nullptr, nullptr, KeyTier::TextField,
       [](WindowView& w, const KeyEvent& key) -> Handled {
         auto& app = w.app_;
         vanto_ui::TextInput& input = app.focused_input == app::Input::CommitMessage  ? app.commit_input
                                      : app.focused_input == app::Input::BranchName   ? app.branch_input
                                      : app.focused_input == app::Input::StashMessage ? app.stash_input
                                                                                      : app.path_input;
         return input.handle_event(key);
       }},
  };
  return kTable;
}

bool WindowView::asks(KeyTier tier) const {
  if (output_shown()) return tier == KeyTier::Sheet;
  const bool typing = app_.focused_input != app::Input::None;
  const bool list = !typing && !app_.no_repository && app_.screen == Screen::Changes && !flap_overlays();
  switch (tier) {
    case KeyTier::Sheet: return false;
    case KeyTier::Window: return true;
    case KeyTier::TextField: return typing;
    case KeyTier::Repository:
    case KeyTier::Screen: return !typing && !app_.no_repository;
    case KeyTier::LineCursor:
    case KeyTier::ChangesList: return list;
  }
  return false;
}

bool WindowView::handle_key(const KeyEvent& key) {
  if (!key.pressed) return false;
  if (view_.shortcuts_open) {
    // Any key closes the sheet and does nothing else.
    view_.shortcuts_open = false;
    return true;
  }
  // Git's output over the window answers its own keys whatever came before.
  if (!output_shown()) {
    const auto now = clock_();
    if (app_.focused_input != app::Input::None) {
      if (key.key == Key::Escape || key.key == Key::Tab)
        burst_.ended();
      else
        burst_.typed(now);
    } else if (burst_.swallows(key, now)) {
      return false;
    }
  }
  for (KeyTier tier : {KeyTier::Sheet, KeyTier::Window, KeyTier::TextField, KeyTier::Repository, KeyTier::LineCursor,
                       KeyTier::ChangesList, KeyTier::Screen}) {
    if (!asks(tier)) continue;
    for (const KeyBinding& row : key_table())
      if (row.tier == tier)
        if (const Handled handled = row.handle(*this, key)) return *handled;
  }
  return false;
}

}  // namespace selvane::ui
