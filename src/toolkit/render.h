#pragma once
// One turn of an application into an image: the document hook, layout with
// the frame's rectangle, then drawing. The window and the headless harness
// both paint through here, so a screenshot is what the window shows.

#include <cstdint>
#include <vector>

#include "toolkit/application.h"

class QImage;

namespace vanto_ui {

// Makes sure a GUI application object exists. Without a display (or when
// asked to) it uses Qt's offscreen platform.
enum class GuiMode { Headless, Window };
void ensure_gui(GuiMode mode);
// True when a window can be shown: an X11 or Wayland display is named.
bool display_available();
// "Qt 5.15.8": the toolkit library in use, for --version.
std::string toolkit_library_version();

// A 96-dpi image of `width`×`height` logical pixels at `scale` device pixels each.
QImage make_frame_image(int width, int height, double scale);
// Whether `image` is that image for `width`×`height` logical pixels at `scale`
// (a window that was resized or moved to another screen needs a new one).
bool frame_fits(const QImage& image, double width, double height, double scale);
void run_turn(Application& app, persist::Document& document, TextRenderer& text, const Theme& theme, QImage& target);

}  // namespace vanto_ui
