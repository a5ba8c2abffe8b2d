/*
 * Parses "key = text" bundles into one process-wide table per locale, guarded by a mutex.
 * install_system parses every bundle before taking the lock, so a bad bundle leaves the previous
 * table in place. It then replaces the whole table and picks the locale from the environment.
 * lookup falls back from that locale to en-US, then to the key.
 */
#include "toolkit/i18n.h"

#include <cstdlib>
#include <mutex>

namespace vanto_ui::i18n {
namespace {

struct Installed {
  std::mutex lock;
  std::map<std::string, Messages> by_locale;
  std::string locale = "en-US";
};

Installed& installed() {
  static Installed state;
  return state;
}

}  // namespace

std::expected<Messages, std::string> parse_bundle(const std::string& locale, const std::string& text) {
  Messages out;
  size_t pos = 0;
  int line_no = 0;
  // Every line, the last included, must end in a line feed. The first " = " splits the key from
  // the text, so the text may contain " = ". A line without it, or starting with it, is an error
  // naming its 1-based number. A repeated key keeps its last text.
  while (pos < text.size()) {
    ++line_no;
    const size_t lf = text.find('\n', pos);
    if (lf == std::string::npos)
      return std::unexpected("bundle " + locale + " line " + std::to_string(line_no) + ": no line feed at the end");
    const std::string line = text.substr(pos, lf - pos);
    pos = lf + 1;
    const size_t sep = line.find(" = ");
    if (sep == std::string::npos || sep == 0)
      return std::unexpected("bundle " + locale + " line " + std::to_string(line_no) + ": expected \"key = text\"");
    out[line.substr(0, sep)] = line.substr(sep + 3);
  }
  return out;
}

std::string choose_locale(const std::function<const char*(const char*)>& getenv) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') continue;
    // The first non-empty variable decides: "de_AT.UTF-8" maps to de-DE, and any other value maps
    // to en-US.
    return std::string(value).starts_with("de") ? "de-DE" : "en-US";
  }
  return "en-US";
}

std::expected<void, std::string> I18nManager::install_system(const std::vector<Bundle>& bundles) {
  std::map<std::string, Messages> parsed;
  for (const auto& [locale, text] : bundles) {
    auto messages = parse_bundle(locale, text);
    if (!messages) return std::unexpected(messages.error());
    parsed[locale] = std::move(*messages);
  }
  Installed& state = installed();
  std::lock_guard guard(state.lock);
  state.by_locale = std::move(parsed);
  state.locale = choose_locale([](const char* name) { return std::getenv(name); });
  return {};
}

std::string I18nManager::lookup(const std::string& key) {
  Installed& state = installed();
  std::lock_guard guard(state.lock);
  for (const std::string& locale : {state.locale, std::string("en-US")}) {
    auto bundle = state.by_locale.find(locale);
    if (bundle == state.by_locale.end()) continue;
    auto it = bundle->second.find(key);
    if (it != bundle->second.end()) return it->second;
  }
  return key;
}

}  // namespace vanto_ui::i18n
