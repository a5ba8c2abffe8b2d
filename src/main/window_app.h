#pragma once
// The object the toolkit drives: it owns the SelvaneApp and routes each
// callback to the application or to the window's views.

#include <memory>

#include "app/selvane_app.h"
#include "automation/automatable.h"
#include "toolkit/app.h"
#include "toolkit/application.h"
#include "ui/window_view.h"

namespace selvane {

class WindowApp : public vanto_ui::Application, public vanto_ui::Automatable {
 public:
  explicit WindowApp(std::unique_ptr<app::SelvaneApp> app);

  void sync_document(vanto_ui::persist::Document& document) override;
  void layout(const vanto_ui::Rect& bounds) override { app_->layout(bounds); }
  void draw(vanto_ui::Frame& frame) override { view_.draw(frame); }
  bool handle_event(const vanto_ui::Event& event) override { return view_.handle_event(event); }
  bool wants_frames() const override { return app_->wants_frames(); }
  bool focus_gained() override { return app_->refresh_if_moved(); }
  std::string window_title() const override;
  std::string name() const override { return app_->name(); }
  std::string type_name() const override { return app_->type_name(); }
  vanto_ui::Rect bounds() const override { return app_->bounds(); }
  vanto_ui::a11y::AccessNode accessibility() override { return view_.accessibility(); }
  bool perform_action(const std::string& id, const vanto_ui::a11y::Action& action) override;
  std::optional<std::string> last_action_error() const override { return last_action_error_; }

  // What scripts reach: the resources, their actions and the status line.
  std::vector<vanto_actions::resource::Resource> resources(const vanto_ui::persist::Document& document) override;
  vanto_actions::Outcome dispatch_with_lifecycle(const vanto_actions::EncodedAction& action,
                                                 const vanto_actions::ActionId& id) override;
  vanto_ui::LifecycleReport lifecycle_status(const vanto_actions::ActionId& id) override;
  std::string status_text() override { return view_.state().status_text; }

  app::SelvaneApp& app() { return *app_; }
  ui::WindowView& view() { return view_; }

 private:
  std::unique_ptr<app::SelvaneApp> app_;
  ui::WindowView view_;
  // The document of the last turn: where window gestures record view settings.
  vanto_ui::persist::Document* document_ = nullptr;
  vanto_ui::app::ActionRegistry registry_;
  std::optional<std::string> last_action_error_;
};

}  // namespace selvane
