/*
 * Sets up the Qt GUI application, makes and checks frame images at a device scale, and renders one
 * turn of an application into such an image: document sync, layout in logical pixels, fill with
 * the page colour, then drawing through a Scene that wraps a QPainter on the image.
 */
#include "toolkit/render.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "toolkit/program_name.h"

namespace vanto_ui {

bool display_available() {
  // A variable that is set but empty counts as no display.
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

std::string toolkit_library_version() { return std::string("Qt ") + qVersion(); }

namespace {

// Qt complains once per process that XDG_RUNTIME_DIR is unset, which it may
// well be for scripts and CI; every other message passes through.
void filter_messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Drops only that one message; every other message is formatted by qFormatLogMessage and written
  // to standard error.
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Rounds to the nearest pixel, for example 101 logical pixels at scale 1.5 is 151.5, which becomes
// 152.
int device_pixels(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

}  // namespace

void ensure_gui(GuiMode mode) {
  // An existing application object is kept as it is; the handler and platform choice apply only
  // before the first creation.
  if (qGuiApp != nullptr) return;
  qInstallMessageHandler(filter_messages);
  // A QT_QPA_PLATFORM the user already set is honoured, even in headless mode.
  if ((mode == GuiMode::Headless || !display_available()) && std::getenv("QT_QPA_PLATFORM") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // These are static because QGuiApplication keeps references to argc and argv for its lifetime;
  // argv[0] is the program name as it was at the first call.
  static int argc = 1;
  static std::string name = program_name();
  static char* argv[] = {name.data(), nullptr};
  // Lives for the rest of the process: fonts, clipboard and windows need it.
  new QGuiApplication(argc, argv);
}

QImage make_frame_image(int width, int height, double scale) {
  QImage image(device_pixels(width, scale), device_pixels(height, scale), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.setDotsPerMeterX(3780);  // 96 dpi, as the text renderer lays out
  image.setDotsPerMeterY(3780);
  return image;
}

// The device pixel ratio is compared exactly against scale, so any other scale needs a new image.
bool frame_fits(const QImage& image, double width, double height, double scale) {
  return !image.isNull() && image.devicePixelRatio() == scale && image.width() == device_pixels(width, scale) &&
         image.height() == device_pixels(height, scale);
}

void run_turn(Application& app, persist::Document& document, TextRenderer& text, const Theme& theme, QImage& target) {
  const double scale = target.devicePixelRatio();
  // Bounds are in logical pixels, for example a 1500-pixel-wide image at scale 1.5 lays out 1000
  // wide.
  const Rect bounds{0, 0, target.width() / scale, target.height() / scale};
  app.sync_document(document);
  app.layout(bounds);
  target.fill(QColor(theme.page.r, theme.page.g, theme.page.b));
  // The painter ends when it leaves scope, after app.draw has finished.
  QPainter painter(&target);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  Scene scene(painter);
  Frame frame{scene, Affine::identity(), text, theme};
  app.draw(frame);
}

}  // namespace vanto_ui
