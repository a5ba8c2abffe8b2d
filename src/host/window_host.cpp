#include "host/window_host.h"

#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

#include "automation/automatable.h"
#include "automation/control_socket.h"
#include "desktop/access_bridge.h"
#include "host/quit_on_signal.h"
#include "toolkit/frame_file.h"
#include "toolkit/render.h"

namespace vanto_ui {
namespace {

Modifiers modifiers_of(Qt::KeyboardModifiers m) {
  return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier),
          m.testFlag(Qt::MetaModifier)};
}

Key key_of(int qt_key) {
  switch (qt_key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Key::Enter;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Backspace: return Key::Backspace;
    case Qt::Key_Delete: return Key::Delete;
    case Qt::Key_Left: return Key::Left;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Down: return Key::Down;
    case Qt::Key_Home: return Key::Home;
    case Qt::Key_End: return Key::End;
    case Qt::Key_Tab: return Key::Tab;
    case Qt::Key_PageUp: return Key::PageUp;
    case Qt::Key_PageDown: return Key::PageDown;
    case Qt::Key_F5: return Key::F5;
    default: return Key::Other;
  }
}

class HostWindow : public QRasterWindow {
 public:
  HostWindow(std::unique_ptr<Application> app, std::unique_ptr<persist::Document> document, ThemeKind theme)
      : app_(std::move(app)),
        document_(std::move(document)),
        theme_(theme),
        access_(*this, *app_, [this] { changed(); }) {
    // A hidden or minimised window gets no paint events, so painting alone
    // would never collect a finished background job: while the application
    // waits for one and the window cannot paint, it gets its turns here, whole
    // and in order (a lone document sync would read the settings back before
    // a pending switch reached the document), drawn into the unseen frame.
    waiting_.setInterval(100);
    QObject::connect(&waiting_, &QTimer::timeout, [this] {
      if (!isExposed()) {
        if (frame_.isNull()) frame_ = make_frame_image(std::max(width(), 1), std::max(height(), 1), devicePixelRatio());
        turn(frame_);
      }
      if (!app_->wants_frames()) waiting_.stop();
      update();
    });
  }
  Application& application() { return *app_; }
  persist::Document& document() { return *document_; }

  // Something changed the application outside input: draw it, and keep it
  // turning while it waits for background work.
  void changed() {
    update();
    keep_turning();
  }

  // A fresh frame of the current state, drawn apart from the window's own,
  // into a new file: the path comes from a request.
  std::expected<void, std::string> render_to_png(const std::string& path) {
    QImage image = make_frame_image(width(), height(), devicePixelRatio());
    run_turn(*app_, *document_, text_, Theme::of(theme_), image);
    return write_png(image, path, PngTarget::NewFileOnly);
  }

 protected:
  QAccessibleInterface* accessibleRoot() const override { return access_.root(); }

  void keep_turning() {
    if (!app_->wants_frames()) return;
    update();
    if (!waiting_.isActive()) waiting_.start();
  }

  void paintEvent(QPaintEvent*) override {
    const double scale = devicePixelRatio();
    if (!frame_fits(frame_, width(), height(), scale)) frame_ = make_frame_image(width(), height(), scale);
    turn(frame_);
    if (const std::string title = app_->window_title(); !title.empty() && title != title_) {
      title_ = title;
      setTitle(QString::fromStdString(title));
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), frame_);
    // An idle application draws nothing more until input arrives; one that
    // animates or waits for background work is drawn again at display rate.
    // update(), not requestUpdate(): a QRasterWindow paints only a region
    // marked dirty, and requestUpdate() alone marks nothing.
    keep_turning();
  }

  // Growing exposes new pixels and the platform asks for a paint; shrinking
  // exposes none, so without this the old frame and its hit areas would stay.
  void resizeEvent(QResizeEvent* e) override {
    QRasterWindow::resizeEvent(e);
    update();
  }

  // Coming back from a terminal: the repository may have moved meanwhile.
  void focusInEvent(QFocusEvent* e) override {
    QRasterWindow::focusInEvent(e);
    if (app_->focus_gained()) update();
  }

  void keyPressEvent(QKeyEvent* e) override { key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { key(e, false); }

  // Qt reports the second press of a double-click as a plain press and then
  // once more as a double-click event. The press is counted here, from the
  // event times, so that the application hears each press once and knows
  // which one completes a double-click.
  void mousePressEvent(QMouseEvent* e) override {
    const QStyleHints* hints = QGuiApplication::styleHints();
    const bool second = last_press_ && e->button() == last_press_->button &&
                        e->timestamp() - last_press_->time < static_cast<ulong>(hints->mouseDoubleClickInterval()) &&
                        (e->localPos() - last_press_->at).manhattanLength() <= hints->mouseDoubleClickDistance();
    if (second)
      last_press_.reset();  // a third press starts over
    else
      last_press_ = LastPress{e->button(), e->timestamp(), e->localPos()};
    pointer(e, PointerKind::Press, second ? 2 : 1);
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent* e) override { pointer(e, PointerKind::Release, 1); }
  void mouseMoveEvent(QMouseEvent* e) override { pointer(e, PointerKind::Move, 1); }

  void wheelEvent(QWheelEvent* e) override {
    ScrollEvent s;
    s.x = e->position().x();
    s.y = e->position().y();
    if (!e->pixelDelta().isNull()) {
      s.dx = e->pixelDelta().x();
      s.dy = e->pixelDelta().y();
    } else {
      s.in_lines = true;
      s.dx = e->angleDelta().x() / 120.0;
      s.dy = e->angleDelta().y() / 120.0;
    }
    deliver(s);
  }

  bool event(QEvent* e) override {
    if (e->type() == QEvent::InputMethod) {
      auto* im = static_cast<QInputMethodEvent*>(e);
      if (!im->commitString().isEmpty()) {
        KeyEvent k;
        k.key = Key::Character;
        k.text = im->commitString().toStdString();
        deliver(k);
      }
      return true;
    }
    if (e->type() == QEvent::InputMethodQuery) {
      auto* q = static_cast<QInputMethodQueryEvent*>(e);
      if (q->queries() & Qt::ImEnabled) q->setValue(Qt::ImEnabled, true);
      q->accept();
      return true;
    }
    return QRasterWindow::event(e);
  }

 private:
  // One turn of the application drawn into `image`, then the accessibility
  // tree that turn left.
  void turn(QImage& image) {
    run_turn(*app_, *document_, text_, Theme::of(theme_), image);
    access_.turn_done();
  }

  void key(QKeyEvent* e, bool pressed) {
    KeyEvent k;
    k.key = key_of(e->key());
    k.mods = modifiers_of(e->modifiers());
    k.pressed = pressed;
    k.repeat = e->isAutoRepeat();
    if (k.key == Key::Other) {
      const QString text = e->text();
      // Ctrl+letter arrives as a control character; the key code names the letter.
      if (k.mods.ctrl && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        k.text = std::string(1, static_cast<char>('a' + (e->key() - Qt::Key_A)));
      else if (!text.isEmpty() && text.at(0).isPrint())
        k.text = text.toStdString();
      if (!k.text.empty()) k.key = Key::Character;
    }
    deliver(k);
  }

  void pointer(QMouseEvent* e, PointerKind kind, int clicks) {
    PointerEvent p;
    p.kind = kind;
    // Qt reports logical pixels already: the device pixel ratio is divided out.
    p.x = e->localPos().x();
    p.y = e->localPos().y();
    p.button = e->button() == Qt::RightButton ? 2 : e->button() == Qt::MiddleButton ? 3 : 1;
    p.clicks = clicks;
    p.mods = modifiers_of(e->modifiers());
    deliver(p);
  }

  void deliver(const Event& event) {
    if (app_->handle_event(event) || app_->wants_frames()) update();
    keep_turning();
  }

  struct LastPress {
    Qt::MouseButton button;
    ulong time;
    QPointF at;
  };
  std::optional<LastPress> last_press_;
  std::string title_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<persist::Document> document_;
  ThemeKind theme_;
  TextRenderer text_;
  QImage frame_;
  QTimer waiting_;
  AccessBridge access_;  // after app_: it goes first
};

}  // namespace

int run_window(app::App& toolkit_app, std::unique_ptr<Application> application,
               std::unique_ptr<persist::Document> document, uint32_t width, uint32_t height, ThemeKind theme) {
  QuitOnSignals quit_on_signals;
  HostWindow window(std::move(application), std::move(document), theme);
  ControlSocket control(automation_target(window.application()), window.document(), toolkit_app.action_registry(),
                        [&window] { window.changed(); });
  quit_on_signals.remove_at_forced_end(control.path());
  control.set_frame_renderer([&window](const std::string& path) { return window.render_to_png(path); });
  control.set_before_requests([] { QGuiApplication::sync(); });
  window.setTitle(QString::fromStdString(toolkit_app.window_title()));
  // The asked-for size in logical pixels, but never larger than the screen's
  // free area: at a scale of 2, 1280x800 would otherwise outgrow a 1440-high screen.
  QSize size(static_cast<int>(width), static_cast<int>(height));
  if (const QScreen* screen = window.screen()) size = size.boundedTo(screen->availableSize());
  window.resize(size);
  window.show();
  return QGuiApplication::exec();
}

}  // namespace vanto_ui
