#pragma once
// Message bundles: per locale, "key = text" lines, each ended by a line feed.

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vanto_ui::i18n {

using Bundle = std::pair<std::string, std::string>;  // (locale tag, bundle text)
using Messages = std::map<std::string, std::string>;

// Parses one bundle text; an error names the locale and the line.
std::expected<Messages, std::string> parse_bundle(const std::string& locale, const std::string& text);

// "de-DE" when the first of LC_ALL, LC_MESSAGES, LANG that is set and not
// empty begins with "de", else "en-US".
std::string choose_locale(const std::function<const char*(const char*)>& getenv);

class I18nManager {
 public:
  // Parses every bundle and installs them for the whole process.
  static std::expected<void, std::string> install_system(const std::vector<Bundle>& bundles);
  // The text in the chosen locale, else in "en-US", else the key itself.
  static std::string lookup(const std::string& key);
};

}  // namespace vanto_ui::i18n
