#pragma once
// The real program in a real window: a private Xvfb, Selvane started on a
// repository inside it, input sent through the X server with XTest, and the
// window's pixels read back and compared with a fresh headless render of the
// state the program is in (asked for over its control socket).

#include <QImage>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "fixture.h"
#include "process.h"
#include "toolkit/geometry.h"
#include "toolkit/headless.h"

namespace selvane::test {

// An X server of its own on a free display, gone with the object.
class XServer {
 public:
  XServer(int width = 1600, int height = 1000);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display_name() const { return name_; }
  // Xlib's Display*, opaque here so that Xlib's macros (None, Bool, Status)
  // stay out of the tests that include this header.
  void* connection() const { return display_; }

 private:
  TempDir dir_;
  Process server_;
  std::string name_;
  void* display_ = nullptr;
};

struct PixelDiff {
  long differing = 0;  // pixels whose channels differ by more than the tolerance
  vanto_ui::Rect box;  // where they are
  bool size_differs = false;
};
PixelDiff compare_pixels(const QImage& a, const QImage& b, int tolerance = 24);
// The image in the form the headless harness gives its frames.
vanto_ui::headless::Pixels to_pixels(const QImage& image);

class LiveWindow {
 public:
  // Starts `binary` on `repo` at width x height under `x`, and waits until its
  // window is mapped and its control socket answers.
  struct Options {
    int width = 1280, height = 800;               // asked for, in logical pixels
    double scale = 1;                             // QT_SCALE_FACTOR
    std::map<std::string, std::string> env = {};  // more for the program's environment
  };
  LiveWindow(const XServer& x, const std::string& binary, const std::string& repo, const Options& options);
  LiveWindow(const XServer& x, const std::string& binary, const std::string& repo)
      : LiveWindow(x, binary, repo, Options{}) {}
  ~LiveWindow();

  // --- input through the X server (window coordinates in logical pixels,
  // scaled to the device's here)
  void move(double x, double y);
  void click(double x, double y);
  void double_click(double x, double y);
  void press(int button);
  void release(int button);
  void wheel(double x, double y, int notches);  // positive scrolls up
  void key(const std::string& keysym);          // "2", "Return", "Down", "BackSpace"
  // Holds a key down (true) or lets it go: "Shift_L" around a click.
  void hold(const std::string& keysym, bool down);
  void type(const std::string& text);  // lower-case letters, digits and spaces
  void resize(int width, int height);
  // The keyboard focus goes elsewhere and comes back, as after a visit to a terminal.
  void refocus();
  // A gap between two presses long enough that they are not a double-click.
  static void pause_between_clicks();

  // --- what the program says and shows
  std::string request(const std::string& json_line);  // one control-socket request, its answer line
  std::optional<vanto_ui::Rect> locate(const std::string& element);
  std::string accessible_name(const std::string& element);  // "" when there is no such element
  std::string status_text();
  std::string title() const;                // the window's name on the X server
  QImage grab();                            // the window's pixels as the X server has them
  QImage grab(const vanto_ui::Rect& area);  // a part of them (logical pixels)
  QImage render();                          // the program's headless render of its current state
  // Waits (up to `seconds`) until the window's pixels equal the render of the
  // current state; the last difference when they never do. The cap is for a
  // loaded machine, where a frame of twice the pixels can take seconds to
  // grab, render and compare; a window that matches returns at once.
  PixelDiff settle(double seconds = 30);
  // Processor time the program has used, in clock ticks.
  long cpu_ticks() const;
  long window_id() const { return window_; }
  // The window's size on the X server, in device pixels.
  std::pair<int, int> device_size() const;
  // Where the window's top-left pixel is on the screen, in device pixels.
  std::pair<int, int> screen_origin() const;
  int pid() const { return pid_; }
  const std::string& socket_path() const { return socket_; }

 private:
  void flush();
  const XServer& x_;
  double scale_ = 1;
  TempDir dir_;
  Process program_;
  unsigned long window_ = 0;
  int pid_ = 0;
  std::string socket_;
};

}  // namespace selvane::test
