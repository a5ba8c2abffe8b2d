#include "desktop/access_bridge.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/a11y.h"
#include "toolkit/application.h"

namespace vanto_ui {

namespace {

class NodeAccessible;

// The bridge of each window that has one. Qt asks its factory for a window's
// interface by object, and the window's interface finds its bridge here on
// every call, so that an interface Qt keeps can never reach a bridge that is gone.
std::unordered_map<const QObject*, AccessBridge::Impl*>& bridges() {
  static std::unordered_map<const QObject*, AccessBridge::Impl*> map;
  return map;
}

AccessBridge::Impl* bridge_of(const QObject* window) {
  const auto it = bridges().find(window);
  return it == bridges().end() ? nullptr : it->second;
}

QAccessible::Role role_of(a11y::Role role) {
  switch (role) {
    case a11y::Role::Window: return QAccessible::Window;
    case a11y::Role::Button: return QAccessible::Button;
    case a11y::Role::Tab: return QAccessible::PageTab;
    case a11y::Role::TextInput: return QAccessible::EditableText;
    case a11y::Role::StaticText: return QAccessible::StaticText;
    case a11y::Role::ListItem: return QAccessible::ListItem;
    case a11y::Role::Group: return QAccessible::Grouping;
  }
  return QAccessible::Grouping;
}

QString text_of(const std::string& s) { return QString::fromStdString(s); }

void announce(QAccessibleInterface* node, QAccessible::Event what) {
  QAccessibleEvent event(node, what);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

struct AccessBridge::Impl {
  QWindow& window;
  Application& app;
  std::function<void()> after_press;
  std::vector<NodeAccessible*> top;  // the window's children, in the tree's order
  // Every node by its key (its id and which of the nodes with that id it is):
  // how a node of the next tree finds its object of the last one.
  std::unordered_map<std::string, NodeAccessible*> by_key;
  NodeAccessible* focused = nullptr;
  a11y::AccessNode root;    // the tree's root, children left out: the window itself
  unsigned generation = 0;  // of the tree last built
  bool built = false;
  bool out_of_date = true;

  Impl(QWindow& w, Application& a, std::function<void()> press) : window(w), app(a), after_press(std::move(press)) {}
  ~Impl();

  void refresh();
  void bring_up_to_date() {
    if (out_of_date) refresh();
  }
  NodeAccessible* adopt(const a11y::AccessNode& node, NodeAccessible* parent, size_t index,
                        std::unordered_map<std::string, NodeAccessible*>& next,
                        std::unordered_map<std::string, int>& seen, std::vector<NodeAccessible*>& created,
                        std::vector<std::pair<NodeAccessible*, QAccessible::Event>>& changes);
  void press(const std::string& id, a11y::ActionKind kind) {
    if (app.perform_action(id, a11y::Action{kind, {}}) && after_press) after_press();
  }

  // A rectangle of the window (logical pixels) in screen pixels, as AT-SPI
  // clients measure the screen: at a scale factor the window's logical
  // position counts from its screen's origin.
  QRect on_screen(const Rect& r) const {
    const double scale = window.devicePixelRatio();
    const QPoint origin = window.screen() != nullptr ? window.screen()->geometry().topLeft() : QPoint();
    const QPoint at = window.geometry().topLeft();
    const double x = origin.x() + (at.x() - origin.x()) * scale, y = origin.y() + (at.y() - origin.y()) * scale;
    const QPoint top_left(static_cast<int>(std::lround(x + r.x0 * scale)),
                          static_cast<int>(std::lround(y + r.y0 * scale)));
    const QPoint end(static_cast<int>(std::lround(x + r.x1 * scale)), static_cast<int>(std::lround(y + r.y1 * scale)));
    return QRect(top_left, QSize(end.x() - top_left.x(), end.y() - top_left.y()));
  }
};

namespace {

// A text input's node carries the input's text as its description (the
// toolkit's TextInput says so); tools read it through the text interface.
class NodeAccessible : public QAccessibleInterface, public QAccessibleActionInterface, public QAccessibleTextInterface {
 public:
  NodeAccessible(AccessBridge::Impl& bridge, a11y::AccessNode node) : bridge_(bridge), node_(std::move(node)) {
    node_.children.clear();
  }

  const a11y::AccessNode& node() const { return node_; }
  // Takes the node's new state; which announcements that calls for.
  void update(const a11y::AccessNode& next, std::vector<std::pair<NodeAccessible*, QAccessible::Event>>& changes) {
    if (next.name != node_.name) changes.emplace_back(this, QAccessible::NameChanged);
    if (next.selected != node_.selected && node_.role != a11y::Role::TextInput)
      changes.emplace_back(this, QAccessible::Selection);
    if (next.rect != node_.rect) changes.emplace_back(this, QAccessible::LocationChanged);
    if (next.description != node_.description && node_.role == a11y::Role::TextInput) {
      text_before_ = text_of(node_.description);
      changes.emplace_back(this, QAccessible::TextUpdated);
    }
    node_.name = next.name;
    node_.description = next.description;
    node_.selected = next.selected;
    node_.rect = next.rect;
  }
  bool focused() const { return node_.role == a11y::Role::TextInput && node_.selected; }

  // Tells what the last update did to the input's text as one removal and one
  // insertion at the first place the two texts differ: typing a character is
  // heard as that character.
  void announce_text_change() {
    const QString now = text_of(node_.description);
    const int shorter = static_cast<int>(std::min(now.size(), text_before_.size()));
    int head = 0;
    while (head < shorter && now[head] == text_before_[head]) ++head;
    int tail = 0;
    while (tail < shorter - head && now[now.size() - 1 - tail] == text_before_[text_before_.size() - 1 - tail]) ++tail;
    const QString removed = text_before_.mid(head, text_before_.size() - head - tail);
    const QString inserted = now.mid(head, now.size() - head - tail);
    if (!removed.isEmpty()) {
      QAccessibleTextRemoveEvent event(this, head, removed);
      QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
      QAccessibleTextInsertEvent event(this, head, inserted);
      QAccessible::updateAccessibility(&event);
    }
  }

  NodeAccessible* parent_node = nullptr;
  int index = 0;  // among its parent's children
  std::vector<NodeAccessible*> kids;
  QAccessible::Id id = 0;
  unsigned seen_in = 0, made_in = 0;  // the generations that last held it and that made it
  bool valid = true;

  // --- QAccessibleInterface
  bool isValid() const override { return valid; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return &bridge_.window; }
  QAccessibleInterface* parent() const override {
    if (parent_node != nullptr) return parent_node;
    return QAccessible::queryAccessibleInterface(&bridge_.window);
  }
  QAccessibleInterface* child(int i) const override {
    return i >= 0 && static_cast<size_t>(i) < kids.size() ? kids[static_cast<size_t>(i)] : nullptr;
  }
  int childCount() const override { return static_cast<int>(kids.size()); }
  int indexOfChild(const QAccessibleInterface* c) const override {
    const auto* n = dynamic_cast<const NodeAccessible*>(c);
    return n != nullptr && n->parent_node == this ? n->index : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (NodeAccessible* k : kids)
      if (k->rect().contains(x, y)) return k;
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: return text_of(node_.name);
      // The id that automation names the element by: what a script finds it by.
      case QAccessible::Description: return text_of(node_.id);
      case QAccessible::Value: return node_.role == a11y::Role::TextInput ? text_of(node_.description) : QString();
      // Any other node's description says more about it, for the tools that ask.
      case QAccessible::Help: return node_.role == a11y::Role::TextInput ? QString() : text_of(node_.description);
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return bridge_.on_screen(node_.rect); }
  QAccessible::Role role() const override { return role_of(node_.role); }
  QAccessible::State state() const override {
    QAccessible::State s;
    switch (node_.role) {
      case a11y::Role::Tab:
      case a11y::Role::ListItem:
        s.selectable = true;
        s.selected = node_.selected;
        break;
      case a11y::Role::TextInput:
        s.focusable = true;
        s.editable = true;
        s.focused = node_.selected;
        break;
      default: break;
    }
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface && !actionNames().isEmpty())
      return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::TextInterface && node_.role == a11y::Role::TextInput)
      return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
  }

  // --- QAccessibleActionInterface: what the window's automation does with
  // the element, so that the same checks refuse the same presses.
  QStringList actionNames() const override {
    switch (node_.role) {
      case a11y::Role::Button:
      case a11y::Role::Tab:
      case a11y::Role::ListItem: return {pressAction()};
      case a11y::Role::TextInput: return {setFocusAction()};
      default: return {};
    }
  }
  void doAction(const QString& action) override {
    if (action == pressAction())
      bridge_.press(node_.id, a11y::ActionKind::Press);
    else if (action == setFocusAction())
      bridge_.press(node_.id, a11y::ActionKind::Focus);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // --- QAccessibleTextInterface, read only: the input is edited with keys,
  // and the tree has no caret or selection to offer.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return characterCount(); }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString all = text_of(node_.description);
    if (end < 0 || end > all.size()) end = static_cast<int>(all.size());
    start = std::clamp(start, 0, end);
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(text_of(node_.description).size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  AccessBridge::Impl& bridge_;
  a11y::AccessNode node_;
  QString text_before_;  // the input's text before the last update, while its change is told
};

// The window: its children are the top nodes of the application's tree.
class WindowAccessible : public QAccessibleObject {
 public:
  explicit WindowAccessible(QWindow* window) : QAccessibleObject(window) {}

  QWindow* window() const override { return static_cast<QWindow*>(object()); }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
  QAccessibleInterface* child(int i) const override {
    AccessBridge::Impl* b = bridge();
    return b != nullptr && i >= 0 && static_cast<size_t>(i) < b->top.size() ? b->top[static_cast<size_t>(i)] : nullptr;
  }
  int childCount() const override {
    AccessBridge::Impl* b = bridge();
    return b != nullptr ? static_cast<int>(b->top.size()) : 0;
  }
  int indexOfChild(const QAccessibleInterface* c) const override {
    const auto* n = dynamic_cast<const NodeAccessible*>(c);
    AccessBridge::Impl* b = bridge();
    if (n == nullptr || b == nullptr || n->parent_node != nullptr) return -1;
    const auto i = static_cast<size_t>(n->index);
    return i < b->top.size() && b->top[i] == n ? n->index : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (AccessBridge::Impl* b = bridge())
      for (NodeAccessible* n : b->top)
        if (n->rect().contains(x, y)) return n;
    return nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    AccessBridge::Impl* b = bridge();
    return b != nullptr ? b->focused : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    const AccessBridge::Impl* b = bridge();
    switch (t) {
      case QAccessible::Name: return window()->title();
      case QAccessible::Description: return b != nullptr ? text_of(b->root.id) : QString();
      case QAccessible::Help: return b != nullptr ? text_of(b->root.description) : QString();
      default: return {};
    }
  }
  QRect rect() const override {
    const AccessBridge::Impl* b = bridge();
    if (b == nullptr) return {};
    return b->on_screen(Rect{0, 0, static_cast<double>(window()->width()), static_cast<double>(window()->height())});
  }
  QAccessible::Role role() const override { return QAccessible::Window; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.active = window()->isActive();
    s.focusable = true;
    s.focused = window()->isActive();
    s.invisible = !window()->isVisible();
    return s;
  }

 private:
  // Brought up to date before it answers: a tool may ask between frames.
  AccessBridge::Impl* bridge() const {
    AccessBridge::Impl* b = bridge_of(object());
    if (b != nullptr) b->bring_up_to_date();
    return b;
  }
};

QAccessibleInterface* window_factory(const QString&, QObject* object) {
  if (bridge_of(object) == nullptr) return nullptr;
  return new WindowAccessible(static_cast<QWindow*>(object));
}

}  // namespace

AccessBridge::Impl::~Impl() {
  for (const auto& [key, node] : by_key) QAccessible::deleteAccessibleInterface(node->id);
}

NodeAccessible* AccessBridge::Impl::adopt(const a11y::AccessNode& node, NodeAccessible* parent, size_t index,
                                          std::unordered_map<std::string, NodeAccessible*>& next,
                                          std::unordered_map<std::string, int>& seen,
                                          std::vector<NodeAccessible*>& created,
                                          std::vector<std::pair<NodeAccessible*, QAccessible::Event>>& changes) {
  std::string key = node.id;
  key += '\x1f';
  key += std::to_string(seen[node.id]++);
  NodeAccessible* out = nullptr;
  const auto old = by_key.find(key);
  // A node that changed its role is another element under the same id.
  if (old != by_key.end() && old->second->node().role == node.role) {
    out = old->second;
    by_key.erase(old);
    out->update(node, changes);
  } else {
    out = new NodeAccessible(*this, node);
    out->id = QAccessible::registerAccessibleInterface(out);
    out->made_in = generation;
    created.push_back(out);
  }
  out->seen_in = generation;
  out->parent_node = parent;
  out->index = static_cast<int>(index);
  out->kids.clear();
  next.emplace(std::move(key), out);
  for (size_t i = 0; i < node.children.size(); ++i)
    out->kids.push_back(adopt(node.children[i], out, i, next, seen, created, changes));
  return out;
}

void AccessBridge::Impl::refresh() {
  out_of_date = false;
  const bool announced = built;  // the first tree replaces nothing a tool has seen
  built = true;
  ++generation;
  a11y::AccessNode tree = app.accessibility();
  std::unordered_map<std::string, NodeAccessible*> next;
  std::unordered_map<std::string, int> seen;
  std::vector<NodeAccessible*> created;
  std::vector<std::pair<NodeAccessible*, QAccessible::Event>> changes;
  std::vector<NodeAccessible*> before = std::move(top);
  top.clear();
  top.reserve(tree.children.size());
  for (size_t i = 0; i < tree.children.size(); ++i)
    top.push_back(adopt(tree.children[i], nullptr, i, next, seen, created, changes));
  tree.children.clear();
  root = std::move(tree);
  // What is left of the last tree is gone: said while it can still name its
  // parent, then dropped from Qt's registry, which owns it.
  std::vector<NodeAccessible*> gone;
  gone.reserve(by_key.size());
  for (const auto& [key, node] : by_key) gone.push_back(node);
  by_key = std::move(next);
  NodeAccessible* was_focused = focused;
  focused = nullptr;
  for (const auto& [key, node] : by_key)
    if (node->focused()) focused = node;
  if (announced) {
    for (NodeAccessible* n : gone) announce(n, QAccessible::ObjectDestroyed);
    for (NodeAccessible* n : created) announce(n, QAccessible::ObjectCreated);
    // The nodes that stayed, in another order: the children were rearranged.
    std::erase_if(before, [&](const NodeAccessible* n) { return n->seen_in != generation; });
    std::vector<NodeAccessible*> kept;
    for (NodeAccessible* n : top)
      if (n->made_in != generation) kept.push_back(n);
    if (kept != before)
      if (QAccessibleInterface* w = QAccessible::queryAccessibleInterface(&window))
        announce(w, QAccessible::ObjectReorder);
    for (const auto& [node, what] : changes) {
      if (what == QAccessible::TextUpdated)
        node->announce_text_change();
      else
        announce(node, what);
    }
    if (focused != nullptr && focused != was_focused) announce(focused, QAccessible::Focus);
  }
  for (NodeAccessible* n : gone) {
    n->valid = false;
    QAccessible::deleteAccessibleInterface(n->id);
  }
}

AccessBridge::AccessBridge(QWindow& window, Application& app, std::function<void()> after_press)
    : impl_(std::make_unique<Impl>(window, app, std::move(after_press))) {
  static const bool installed = [] {
    QAccessible::installFactory(window_factory);
    return true;
  }();
  (void)installed;
  bridges()[&window] = impl_.get();
}

AccessBridge::~AccessBridge() { bridges().erase(&impl_->window); }

QAccessibleInterface* AccessBridge::root() const { return QAccessible::queryAccessibleInterface(&impl_->window); }

void AccessBridge::turn_done() {
  // Nobody listens: nothing is built, so a desktop without assistive tools
  // pays nothing per frame.
  impl_->out_of_date = true;
  if (QAccessible::isActive()) impl_->refresh();
}

}  // namespace vanto_ui
