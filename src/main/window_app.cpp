#include "main/window_app.h"

#include <iostream>
#include <utility>

#include "actions/catalogue.h"
#include "app/action_kind.h"
#include "app/dispatcher.h"
#include "app/view_settings.h"
#include "automation/action_host.h"
#include "toolkit/shown_text.h"

#include <nlohmann/json.hpp>

namespace selvane {

namespace {

// The words a gesture goes by: the variant's name, made readable.
std::string gesture_label(const std::string& payload) {
  const auto json = nlohmann::json::parse(payload, nullptr, false);
  if (json.is_string()) return vanto_actions::context::humanize_identifier(json.get<std::string>());
  if (json.is_object() && json.size() == 1) return vanto_actions::context::humanize_identifier(json.begin().key());
  return "Update";
}

}  // namespace

WindowApp::WindowApp(std::unique_ptr<app::SelvaneApp> app) : app_(std::move(app)), view_(*app_) {
  app::register_action_kind(registry_);
  view_.set_gesture_reporter([this](const SelvaneAction& action) {
    // The working copy has already changed; the document follows, and the next
    // synchronisation reads it back (restoring the stored value on failure).
    if (document_ == nullptr) return;
    const std::string payload = to_json(action);
    vanto_actions::context::ActionContext context{"io.vanto.git", "Git", gesture_label(payload), {}};
    vanto_ui::action_host::dispatch_typed_gesture(*this, *document_, registry_, std::string(kActionPayloadType),
                                                  payload, context);
  });
}

bool WindowApp::perform_action(const std::string& id, const vanto_ui::a11y::Action& action) {
  // Which notice this action raised, told apart from one that already stood
  // even when the text is the same (a second busy refusal): the standing
  // notice waits aside under a marker that no operation writes, and comes
  // back when the action left the marker alone. An operation that succeeds
  // clears the marker as it would have cleared the standing notice.
  static const std::string kUntouched("\0untouched", 10);
  std::optional<std::string> standing = std::exchange(app_->notice, kUntouched);
  const bool handled = view_.perform_action(id, action);
  if (app_->notice == kUntouched) {
    app_->notice = std::move(standing);
    last_action_error_.reset();
  } else {
    last_action_error_ = app_->notice;
  }
  return handled;
}

std::vector<vanto_actions::resource::Resource> WindowApp::resources(const vanto_ui::persist::Document& document) {
  return actions::build_resources(*app_, app::peek_settings(document));
}

vanto_actions::Outcome WindowApp::dispatch_with_lifecycle(const vanto_actions::EncodedAction& action,
                                                          const vanto_actions::ActionId& id) {
  const auto result =
      app::dispatch_with_lifecycle(*app_, action.category.value_or(0), action.payload_type, action.payload, id);
  switch (result.kind) {
    case app::DispatchResult::Handled: return vanto_actions::Outcome::handled();
    case app::DispatchResult::Failed: return vanto_actions::Outcome::failed(result.message);
    case app::DispatchResult::NotHandled: break;
  }
  return {};
}

vanto_ui::LifecycleReport WindowApp::lifecycle_status(const vanto_actions::ActionId& id) {
  const app::LifecycleStatus s = app_->remote_lifecycle_status(id);
  switch (s.kind) {
    case app::LifecycleStatus::Running: return {vanto_ui::LifecycleReport::Running, s.label_or_code, s.text};
    case app::LifecycleStatus::Succeeded: return {vanto_ui::LifecycleReport::Succeeded, {}, {}};
    case app::LifecycleStatus::Failed: return {vanto_ui::LifecycleReport::Failed, s.label_or_code, s.text};
    case app::LifecycleStatus::Nothing: break;
  }
  return {};
}

std::string WindowApp::window_title() const {
  // "name — branch — Selvane", as desktop windows name the document first.
  if (app_->no_repository || app_->is_loading()) return "Selvane";
  const auto& s = app_->snapshot;
  // Both come from the repository: a branch named with an override would
  // reverse the title in every task bar.
  return vanto_ui::visible_text(s.name + " \u2014 " + s.head_label) + " \u2014 Selvane";
}

void WindowApp::sync_document(vanto_ui::persist::Document& document) {
  document_ = &document;
  app_->sync_document(document);
}

}  // namespace selvane
