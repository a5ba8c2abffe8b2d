/*
 * Starts a private Xvfb display and runs the program under test inside it. It drives that window
 * with synthetic XTest input and reads the window's pixels back, so they can be compared with a
 * render the program produces on request. XServer waits for Xvfb to report its display number and
 * opens one Xlib connection, which every LiveWindow on it reuses through display_of. LiveWindow's
 * constructor starts the program with its own HOME and runtime directory, polls until both its
 * top-level window and its control socket exist, then focuses the window and waits for the first
 * matching frame. Input methods scale logical coordinates by scale_ and sync, and settle loops
 * grab, render and compare_pixels until they agree or time runs out.
 */
#include "live_window.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

namespace selvane::test {
namespace {

// Null when XServer could not open the display; LiveWindow's constructor checks for that before
// polling.
Display* display_of(const XServer& x) { return static_cast<Display*>(x.connection()); }

using Clock = std::chrono::steady_clock;
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A missing or unreadable file yields an empty string, which the polling loops below treat as "not
// ready yet".
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A window's title as UTF-8 (_NET_WM_NAME); WM_NAME cannot carry an em dash.
std::string window_name(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  // Asks for up to 4096 32-bit units of the property as UTF8_STRING; a failed request or no data
  // gives an empty name.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after, &data) != Success ||
      data == nullptr)
    return {};
  // For an 8-bit property, items is the byte count, so the copy does not depend on a terminating
  // NUL.
  std::string out(reinterpret_cast<const char*>(data), items);
  XFree(data);
  return out;
}

// The top-level window whose name ends with `title` once it is viewable; 0 if none.
Window find_window(Display* d, const char* title) {
  Window root_return, parent;
  Window* children = nullptr;
  unsigned n = 0;
  Window found = 0;
  // Only direct children of the root are scanned, in the stacking order XQueryTree returns, and
  // the loop stops at the first viewable window whose name matches.
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && found == 0; ++i) {
    XWindowAttributes a;
    if (window_name(d, children[i]).ends_with(title) && XGetWindowAttributes(d, children[i], &a) &&
        a.map_state == IsViewable)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

XServer::XServer(int width, int height) {
  // -displayfd lets Xvfb pick a free display itself: two tests starting at
  // once cannot race for the same number.
  const std::string file = dir_.path() + "/display";
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ =
      Process({"sh", "-c",
               "exec Xvfb -displayfd 3 -screen 0 " + screen + " -nolisten tcp 3>" + sh_quote(file) + " 2>/dev/null"});
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    const std::string text = read_file(file);
    // Only a trailing newline marks the number as complete, so a partial write is read again
    // later; "99\n" gives name_ ":99".
    if (!text.empty() && text.back() == '\n') {
      name_ = ":" + trimmed(text);
      break;
    }
    sleep_ms(20);
  }
  // On timeout, name_ stays empty and display_ stays null, so display_of returns null for any
  // LiveWindow built on this server.
  if (name_.empty()) {
    ADD_FAILURE() << "Xvfb did not start (is the xvfb package installed?)";
    return;
  }
  Display* display = XOpenDisplay(name_.c_str());
  display_ = display;
  if (display == nullptr) {
    ADD_FAILURE() << "cannot open display " << name_;
    return;
  }
  int ev, er, major, minor;
  // Every fake event below needs XTest; a server without it is recorded as a failure, but the
  // connection is kept.
  if (!XTestQueryExtension(display, &ev, &er, &major, &minor)) ADD_FAILURE() << "the X server has no XTest";
}

XServer::~XServer() {
  // LiveWindow objects keep a reference to this server and use its connection, so they must be
  // destroyed before it.
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

PixelDiff compare_pixels(const QImage& a_in, const QImage& b_in, int tolerance) {
  PixelDiff out;
  // A size mismatch sets differing to -1, so a check for zero fails and settle keeps polling.
  if (a_in.size() != b_in.size()) {
    out.size_differs = true;
    out.differing = -1;
    return out;
  }
  const QImage a = a_in.convertToFormat(QImage::Format_RGB32), b = b_in.convertToFormat(QImage::Format_RGB32);
  // The bounds start inverted, so the first differing pixel sets all four of them.
  int x0 = a.width(), y0 = a.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (ra[x] == rb[x]) continue;
      // Uses the largest single-channel gap: with tolerance 24, a red gap of 30 counts, while gaps
      // of 20 in every channel do not.
      const int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                              std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
      if (d <= tolerance) continue;
      ++out.differing;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  // The box is exclusive at its right and bottom edges: one differing pixel at (5,7) gives
  // {5,7,6,8}.
  if (out.differing > 0) out.box = {double(x0), double(y0), double(x1 + 1), double(y1 + 1)};
  return out;
}

vanto_ui::headless::Pixels to_pixels(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
  vanto_ui::headless::Pixels p{rgb.width(), rgb.height(), {}};
  // The product is taken in size_t, so a large image does not overflow int.
  p.argb.reserve(static_cast<size_t>(rgb.width()) * static_cast<size_t>(rgb.height()));
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    p.argb.insert(p.argb.end(), row, row + rgb.width());
  }
  return p;
}

LiveWindow::LiveWindow(const XServer& x, const std::string& binary, const std::string& repo, const Options& options)
    : x_(x), scale_(options.scale) {
  const std::string runtime = dir_.path() + "/run";
  std::filesystem::create_directories(runtime);
  // Owner-only access, as XDG_RUNTIME_DIR requires.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  std::ostringstream scale;
  scale << options.scale;
  std::map<std::string, std::string> env = options.env;
  // map::insert keeps existing keys, so entries with the same name in options.env win over these
  // defaults.
  env.insert({{"DISPLAY", x.display_name()},
              {"HOME", dir_.path()},
              {"XDG_STATE_HOME", dir_.path() + "/state"},
              {"XDG_RUNTIME_DIR", runtime},
              {"SELVANE_REPO", repo},
              {"QT_QPA_PLATFORM", "xcb"},
              {"QT_SCALE_FACTOR", scale.str()}});
  program_ = Process({binary, "--size", std::to_string(options.width) + "x" + std::to_string(options.height)}, env);
  Display* d = display_of(x);
  if (d == nullptr) return;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline && (window_ == 0 || socket_.empty())) {
    if (window_ == 0) window_ = find_window(d, "Selvane");
    if (socket_.empty())
      for (const auto& e : std::filesystem::directory_iterator(runtime)) {
        const std::string name = e.path().filename();
        if (name.starts_with("selvane-") && name.ends_with(".sock")) {
          socket_ = e.path();
          // The pid comes from the file name: for "selvane-1234.sock", substr(8) is "1234.sock",
          // and stoi stops at the dot, giving 1234.
          pid_ = std::stoi(name.substr(8));
        }
      }
    sleep_ms(25);
  }
  // On failure window_ or socket_ stays unset, and the test is expected to stop on HasFailure.
  if (window_ == 0 || socket_.empty()) {
    ADD_FAILURE() << "the window or its control socket never appeared";
    return;
  }
  // No window manager here: give the window the keyboard ourselves.
  XSetInputFocus(d, window_, RevertToParent, CurrentTime);
  XSync(d, False);
  const PixelDiff first = settle(60);
  if (first.differing != 0) ADD_FAILURE() << "the first frame never matched the render";
}

LiveWindow::~LiveWindow() { program_.stop(); }

std::pair<int, int> LiveWindow::device_size() const {
  XWindowAttributes a;
  // Yields {0,0} when the window is gone, and grab() then returns an empty image.
  if (!XGetWindowAttributes(display_of(x_), window_, &a)) return {0, 0};
  return {a.width, a.height};
}

std::pair<int, int> LiveWindow::screen_origin() const {
  Display* d = display_of(x_);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, window_, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y};
}

void LiveWindow::flush() { XSync(display_of(x_), False); }

void LiveWindow::move(double x, double y) {
  Display* d = display_of(x_);
  int rx = 0, ry = 0;
  Window child;
  // Logical pixels become device pixels by truncation: at scale 2, (100.7, 50) becomes (201, 100).
  // That point is then translated to root coordinates, because the motion event takes screen
  // positions.
  XTranslateCoordinates(d, window_, DefaultRootWindow(d), static_cast<int>(x * scale_), static_cast<int>(y * scale_),
                        &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  // Syncing after each event keeps the events in order and on the server before the caller's next
  // request over the socket.
  flush();
}

void LiveWindow::press(int button) {
  XTestFakeButtonEvent(display_of(x_), static_cast<unsigned>(button), True, CurrentTime);
  flush();
}

void LiveWindow::release(int button) {
  XTestFakeButtonEvent(display_of(x_), static_cast<unsigned>(button), False, CurrentTime);
  flush();
}

void LiveWindow::click(double x, double y) {
  move(x, y);
  press(1);
  release(1);
}

void LiveWindow::double_click(double x, double y) {
  move(x, y);
  press(1);
  release(1);
  sleep_ms(60);  // well inside any double-click interval
  press(1);
  release(1);
}

void LiveWindow::pause_between_clicks() { sleep_ms(700); }

void LiveWindow::wheel(double x, double y, int notches) {
  move(x, y);
  // Buttons 4 and 5 are the wheel's up and down. Zero notches sends nothing, and -3 sends three
  // clicks of button 5.
  const int button = notches > 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    press(button);
    release(button);
  }
}

void LiveWindow::hold(const std::string& keysym, bool down) {
  Display* d = display_of(x_);
  // An unknown keysym name gives NoSymbol, which maps to keycode 0.
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
  if (code == 0) {
    ADD_FAILURE() << "no key code for " << keysym;
    return;
  }
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  flush();
}

void LiveWindow::key(const std::string& keysym) {
  Display* d = display_of(x_);
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
  if (code == 0) {
    ADD_FAILURE() << "no key code for " << keysym;
    return;
  }
  // A symbol on the shifted level ("question", capitals) needs Shift held.
  const KeySym sym = XStringToKeysym(keysym.c_str());
  // Shift is added only when level 0 is not the symbol and level 1 is; a key like "Return" goes
  // without Shift.
  const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
  flush();
}

void LiveWindow::type(const std::string& text) {
  // Letters and digits work here because their keysym names are the characters themselves; a space
  // needs the name "space".
  for (char c : text) key(c == ' ' ? std::string("space") : std::string(1, c));
}

void LiveWindow::resize(int width, int height) {
  // Width and height go to the server as given, in device pixels, without the scaling that move
  // applies.
  XResizeWindow(display_of(x_), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  flush();
}

void LiveWindow::refocus() {
  Display* d = display_of(x_);
  XSetInputFocus(d, None, RevertToNone, CurrentTime);
  XSync(d, False);
  // Qt's X backend deactivates a window only after a short delay, so that a
  // focus that comes straight back does not count as a change: wait it out.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  XSetInputFocus(d, window_, RevertToParent, CurrentTime);
  XSync(d, False);
}

std::string LiveWindow::request(const std::string& json_line) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The zero-initialised address keeps a NUL after at most sizeof sun_path - 1 copied bytes.
  std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // With a 10-second receive timeout, a silent program makes recv fail, and whatever arrived so
  // far is returned.
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  // If socket() failed, fd is -1, connect fails, and the answer is empty.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string line = json_line + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
      char c;
      while (::recv(fd, &c, 1, 0) == 1 && c != '\n') answer.push_back(c);
    }
  }
  ::close(fd);
  return answer;
}

std::string LiveWindow::title() const { return window_name(display_of(x_), window_); }

namespace {

// The program's answer to a locate request (discarded JSON when it did not answer).
nlohmann::json locate_answer(LiveWindow& w, const std::string& element) {
  // With exceptions off, bad or empty input parses to a discarded value, which is_object()
  // rejects.
  return nlohmann::json::parse(w.request(nlohmann::json{{"op", "locate"}, {"id", element}}.dump()), nullptr, false);
}

}  // namespace

std::optional<vanto_ui::Rect> LiveWindow::locate(const std::string& element) {
  const auto answer = locate_answer(*this, element);
  if (!answer.is_object() || !answer.value("ok", false)) return std::nullopt;
  const auto& r = answer["rect"];
  // The four numbers of "rect" fill x0, y0, x1, y1 in logical pixels.
  return vanto_ui::Rect{r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()};
}

std::string LiveWindow::accessible_name(const std::string& element) {
  const auto answer = locate_answer(*this, element);
  return answer.is_object() ? answer.value("name", "") : "";
}

std::string LiveWindow::status_text() { return accessible_name("git.status"); }

QImage LiveWindow::grab() {
  const auto [width, height] = device_size();
  // Converts back to logical pixels: at scale 2, a 2560-pixel-wide window covers 0 to 1280.
  return grab({0, 0, width / scale_, height / scale_});
}

QImage LiveWindow::grab(const vanto_ui::Rect& area) {
  const auto [width, height] = device_size();
  const int x0 = std::clamp(static_cast<int>(area.x0 * scale_), 0, width);
  const int y0 = std::clamp(static_cast<int>(area.y0 * scale_), 0, height);
  // The start is truncated and the end rounded, both clamped to the window: at scale 2, x from
  // 10.3 to 20.6 gives x0 20 and width lround(41.2) - 20 = 21.
  const int w = std::clamp(static_cast<int>(std::lround(area.x1 * scale_)), x0, width) - x0;
  const int h = std::clamp(static_cast<int>(std::lround(area.y1 * scale_)), y0, height) - y0;
  if (w == 0 || h == 0) return {};
  XImage* image = XGetImage(display_of(x_), window_, x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    // The pixel value is stored as RGB with opaque alpha ORed in, to match Format_RGB32.
    for (int x = 0; x < w; ++x) row[x] = 0xff000000u | static_cast<QRgb>(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return out;
}

QImage LiveWindow::render() {
  // The window writes a frame to a new file only: a fresh name each time.
  static int frames = 0;
  const std::string path = dir_.path() + "/frame-" + std::to_string(++frames) + ".png";
  const std::string answer = request(nlohmann::json{{"op", "frame"}, {"path", path}}.dump());
  QImage image;
  // Success means the compact dump's "\"ok\":true" appears and the PNG loads; the file is removed
  // either way.
  const bool loaded = answer.find("\"ok\":true") != std::string::npos && image.load(QString::fromStdString(path));
  std::filesystem::remove(path);
  if (!loaded) {
    ADD_FAILURE() << "no render: " << answer;
    return {};
  }
  return image;
}

PixelDiff LiveWindow::settle(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  PixelDiff diff;
  do {
    // The window first, then the state: a window that is behind the state
    // shows up as a difference until it paints.
    const QImage shown = grab();
    diff = compare_pixels(shown, render());
    if (diff.differing == 0) return diff;
    // The do-while runs at least one comparison, even when seconds is zero or already spent.
    sleep_ms(30);
  } while (Clock::now() < deadline);
  return diff;
}

long LiveWindow::cpu_ticks() const {
  const std::string stat = read_file("/proc/" + std::to_string(pid_) + "/stat");
  // The command name in parentheses may contain spaces, so fields are counted from the last ')';
  // close + 2 skips ") " to field 3.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields 14 and 15 are user and system time in clock ticks. An unreadable stat, such as for a
  // pid_ of 0, returns -1 earlier.
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

}  // namespace selvane::test
