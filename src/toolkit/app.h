#pragma once
// The toolkit's own application object: the window's title and the registry of
// typed-action kinds that the window set-up callback fills.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/persist.h"

namespace vanto_ui::app {

// A decoded typed action: it can describe itself and apply itself to the
// application's persisted document.
class TypedAction {
 public:
  virtual ~TypedAction() = default;
  virtual std::string describe() const = 0;
  virtual persist::Status apply(persist::Document& document) const = 0;
};

class ActionRegistry {
 public:
  using Decoder = std::function<std::expected<std::unique_ptr<TypedAction>, std::string>(std::string_view payload)>;
  void register_kind(std::string payload_type, Decoder decoder) {
    decoders_[std::move(payload_type)] = std::move(decoder);
  }
  bool has_kind(const std::string& payload_type) const { return decoders_.count(payload_type) != 0; }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& [k, d] : decoders_) out.push_back(k);
    return out;
  }
  // A payload of an unknown kind, or one its decoder rejects, is an error that
  // names the payload type.
  std::expected<std::unique_ptr<TypedAction>, std::string> decode(const std::string& payload_type,
                                                                  std::string_view payload) const;

 private:
  std::map<std::string, Decoder> decoders_;
};

class App {
 public:
  void set_window_title(std::string title) { title_ = std::move(title); }
  const std::string& window_title() const { return title_; }
  ActionRegistry& action_registry_mut() { return registry_; }
  const ActionRegistry& action_registry() const { return registry_; }

 private:
  std::string title_;
  ActionRegistry registry_;
};

}  // namespace vanto_ui::app
