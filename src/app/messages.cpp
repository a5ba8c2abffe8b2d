/*
 * Supplies the English and German catalogues as bundles of `key = text` lines and looks a text up
 * by key.
 */
#include "app/messages.h"

namespace selvane::app {

std::vector<vanto_ui::i18n::Bundle> message_bundles() {
  return {
      {"en-US",
       "git-remote-running = Working with remote…\n"
       "git-remote-busy = Wait for the current remote operation to finish.\n"
       "git-remote-worker-stopped = The remote worker stopped unexpectedly. Check repository state before "
       "retrying.\n"},
      {"de-DE",
       "git-remote-running = Remote-Vorgang läuft…\n"
       "git-remote-busy = Warte, bis der aktuelle Remote-Vorgang abgeschlossen ist.\n"
       "git-remote-worker-stopped = Der Remote-Prozess wurde unerwartet beendet. Prüfe den Repository-Zustand vor "
       "einem erneuten Versuch.\n"},
  };
}

// The text comes from I18nManager's lookup, so it depends on the locale and bundles that manager
// holds; message_bundles only returns the bundles.
std::string text_of(const char* key) { return vanto_ui::i18n::I18nManager::lookup(key); }

}  // namespace selvane::app
