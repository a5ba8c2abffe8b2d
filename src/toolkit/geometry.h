#pragma once
// Plain geometry and colour values shared by everything that paints. Logical
// pixels, double precision; a rectangle is (x0, y0, x1, y1).

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vanto_ui {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  bool is_empty() const { return !(x1 > x0 && y1 > y0); }
  // An empty rectangle never contains anything.
  bool contains(double x, double y) const { return !is_empty() && x >= x0 && x < x1 && y >= y0 && y < y1; }
  Point center() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
  Rect inset(double d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
  Rect intersect(const Rect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
  bool operator==(const Rect&) const = default;
};

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  static constexpr Color rgb(uint32_t hex) {
    return {static_cast<uint8_t>(hex >> 16), static_cast<uint8_t>(hex >> 8), static_cast<uint8_t>(hex), 255};
  }
  static constexpr Color white() { return {255, 255, 255, 255}; }
  static constexpr Color black() { return {0, 0, 0, 255}; }
  Color with_alpha(double alpha) const {
    return {r, g, b, static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0))};
  }
  bool operator==(const Color&) const = default;
};

// The view transform: a uniform scale then an offset, logical to device.
struct Affine {
  double scale = 1, tx = 0, ty = 0;
  Point apply(Point p) const { return {p.x * scale + tx, p.y * scale + ty}; }
  Rect apply(const Rect& r) const {
    const Point a = apply(Point{r.x0, r.y0}), b = apply(Point{r.x1, r.y1});
    return {a.x, a.y, b.x, b.y};
  }
  static Affine identity() { return {}; }
};

namespace num {
inline float f32_of_f64(double v) { return static_cast<float>(v); }
}  // namespace num

}  // namespace vanto_ui
