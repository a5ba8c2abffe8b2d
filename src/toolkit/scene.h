#pragma once
// The scene a frame paints into. It wraps the raster painter of the window or
// of a headless image, so that both are painted by the same code.

#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/theme.h"

class QPainter;

namespace vanto_ui {

class Scene {
 public:
  explicit Scene(QPainter& painter) : painter_(&painter) {}
  QPainter& painter() { return *painter_; }

  // Rectangular clip layers: drawing between push and pop stays inside `r`
  // (intersected with the enclosing layer).
  void push_clip(const Affine& t, const Rect& r);
  void pop_clip();

  void stroke_line(const Affine& t, Point a, Point b, Color color, double width);
  void stroke_cubic(const Affine& t, Point a, Point c1, Point c2, Point b, Color color, double width);
  void fill_circle(const Affine& t, Point center, double radius, Color color);
  void stroke_circle(const Affine& t, Point center, double radius, Color color, double width);

 private:
  QPainter* painter_;
  std::vector<Rect> clips_;
};

namespace paint {
void fill_rect(Scene& scene, const Affine& t, const Rect& r, Color color);
void fill_round(Scene& scene, const Affine& t, const Rect& r, Color color, double radius);
}  // namespace paint

namespace surface {
// A raised card: the fill with a hairline edge of the divider colour.
void card(Scene& scene, const Affine& t, const Rect& r, Color fill, double radius, const Theme& theme);
// The colour of 1-pixel dividers drawn on a surface of colour `on`.
Color edge_on(const Theme& theme, Color on);
}  // namespace surface

}  // namespace vanto_ui
