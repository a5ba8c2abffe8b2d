/*
 * Registers the typed-action kind for view-setting payloads. The registered decoder parses a
 * payload with action_from_json and wraps the result in a ViewSettingAction, which describes
 * itself as text and applies itself to a persisted document through apply_view_action.
 */
#include "app/action_kind.h"

#include "app/view_settings.h"
#include "app/operation.h"

namespace selvane::app {
namespace {

class ViewSettingAction : public vanto_ui::app::TypedAction {
 public:
  explicit ViewSettingAction(SelvaneAction action) : action_(std::move(action)) {}
  std::string describe() const override {
    // Each alternative is described in a struct-like form, e.g. SetShowWhitespace { on: true } or
    // SetDiffLayout { layout: "split" }; any alternative not matched earlier is written as
    // SetWrapLines.
    return std::visit(
        [](const auto& a) -> std::string {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, act::SetDiffLayout>)
            return "SetDiffLayout { layout: \"" + a.layout + "\" }";
          else if constexpr (std::is_same_v<T, act::SetShowWhitespace>)
            return std::string("SetShowWhitespace { on: ") + (a.on ? "true" : "false") + " }";
          else if constexpr (std::is_same_v<T, act::SetSyntaxHighlight>)
            return std::string("SetSyntaxHighlight { on: ") + (a.on ? "true" : "false") + " }";
          else
            return std::string("SetWrapLines { on: ") + (a.on ? "true" : "false") + " }";
        },
        action_);
  }
  vanto_ui::persist::Status apply(vanto_ui::persist::Document& document) const override {
    return apply_view_action(action_, document);
  }

 private:
  SelvaneAction action_;
};

}  // namespace

void register_action_kind(vanto_ui::app::ActionRegistry& registry) {
  registry.register_kind(
      std::string(kActionPayloadType),
      [](std::string_view payload) -> std::expected<std::unique_ptr<vanto_ui::app::TypedAction>, std::string> {
        auto action = action_from_json(payload);
        // The text of a decoding failure is returned as the registry's error, and no action object
        // is made.
        if (!action) return std::unexpected(action.error());
        return std::make_unique<ViewSettingAction>(std::move(*action));
      });
}

}  // namespace selvane::app
