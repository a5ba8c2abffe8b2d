#include "main/window_app.h"

#include <iostream>

#include "app/view_settings.h"

namespace selvane {

WindowApp::WindowApp(std::unique_ptr<app::SelvaneApp> app) : app_(std::move(app)), view_(*app_) {
  view_.set_gesture_reporter([this](const SelvaneAction& action) {
    // The working copy has already changed; the document follows, and the next
    // synchronisation reads it back (restoring the stored value on failure).
    if (document_ == nullptr) return;
    if (auto applied = app::apply_view_action(action, *document_); !applied)
      std::cerr << "action dispatch failed: " << applied.error() << "\n";
  });
}

void WindowApp::sync_document(vanto_ui::persist::Document& document) {
  document_ = &document;
  app_->sync_document(document);
}

}  // namespace selvane
