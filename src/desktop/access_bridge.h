#pragma once
// The window's accessibility tree as the desktop's assistive tools see it:
// Qt's accessibility interfaces, which Qt's AT-SPI bridge serves over D-Bus.
// Every node of the application's tree is one accessible object under the
// window with the node's name, role, state and rectangle; the node's id is
// its accessible description, and its action is the press that automation
// sends, through the same path.

#include <functional>
#include <memory>

class QAccessibleInterface;
class QWindow;

namespace vanto_ui {

class Application;

class AccessBridge {
 public:
  // `after_press` runs after an assistive tool pressed an element: the press
  // may have changed what the window shows.
  AccessBridge(QWindow& window, Application& app, std::function<void()> after_press);
  ~AccessBridge();
  AccessBridge(const AccessBridge&) = delete;
  AccessBridge& operator=(const AccessBridge&) = delete;

  // After each turn of the application. While an assistive tool listens, the
  // new tree is matched against the last one by id and the differences are
  // announced; otherwise the tree is only marked out of date, and built again
  // when a tool first asks.
  void turn_done();

  // The window's own interface: what the window answers when Qt asks for its
  // accessible root, which a QWindow does not give by itself.
  QAccessibleInterface* root() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vanto_ui
