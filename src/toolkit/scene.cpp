/*
 * Maps drawing calls onto a QPainter: each call applies an Affine to move points into device space
 * and multiplies widths and radii by its scale. Clips are a stack of device rectangles, each
 * intersected with the one below and paired with a painter save and restore, so every push_clip
 * needs its own pop_clip. The paint and surface helpers build filled rectangles, rounded
 * rectangles and bordered cards on top of this.
 */
#include "toolkit/scene.h"

#include <QPainter>
#include <QPainterPath>

namespace vanto_ui {
namespace {

QColor qcolor(Color c) { return QColor(c.r, c.g, c.b, c.a); }
QRectF qrect(const Rect& r) { return QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1)); }
QPointF qpoint(Point p) { return QPointF(p.x, p.y); }

}  // namespace

// An empty intersection collapses to a zero-size rectangle at its corner. Drawing inside it is
// then clipped away, yet the stack and painter saves stay balanced.
void Scene::push_clip(const Affine& t, const Rect& r) {
  Rect device = t.apply(r);
  if (!clips_.empty()) device = device.intersect(clips_.back());
  if (device.is_empty()) device = {device.x0, device.y0, device.x0, device.y0};
  clips_.push_back(device);
  painter_->save();
  painter_->setClipRect(qrect(device), Qt::IntersectClip);
}

// An extra pop on an empty stack does nothing, so it never restores a painter state that push_clip
// did not save.
void Scene::pop_clip() {
  if (clips_.empty()) return;
  clips_.pop_back();
  painter_->restore();
}

void Scene::stroke_line(const Affine& t, Point a, Point b, Color color, double width) {
  // Pen width scales with the transform, for example width 1 at scale 2 draws 2 device pixels.
  painter_->setPen(QPen(qcolor(color), width * t.scale, Qt::SolidLine, Qt::RoundCap));
  painter_->drawLine(qpoint(t.apply(a)), qpoint(t.apply(b)));
}

void Scene::stroke_cubic(const Affine& t, Point a, Point c1, Point c2, Point b, Color color, double width) {
  QPainterPath path(qpoint(t.apply(a)));
  path.cubicTo(qpoint(t.apply(c1)), qpoint(t.apply(c2)), qpoint(t.apply(b)));
  painter_->setPen(QPen(qcolor(color), width * t.scale, Qt::SolidLine, Qt::RoundCap));
  painter_->setBrush(Qt::NoBrush);
  painter_->drawPath(path);
}

void Scene::fill_circle(const Affine& t, Point center, double radius, Color color) {
  painter_->setPen(Qt::NoPen);
  painter_->setBrush(qcolor(color));
  painter_->drawEllipse(qpoint(t.apply(center)), radius * t.scale, radius * t.scale);
}

void Scene::stroke_circle(const Affine& t, Point center, double radius, Color color, double width) {
  painter_->setPen(QPen(qcolor(color), width * t.scale));
  painter_->setBrush(Qt::NoBrush);
  painter_->drawEllipse(qpoint(t.apply(center)), radius * t.scale, radius * t.scale);
}

namespace paint {

void fill_rect(Scene& scene, const Affine& t, const Rect& r, Color color) {
  // Empty rectangles and fully transparent colours draw nothing.
  if (r.is_empty() || color.a == 0) return;
  scene.painter().fillRect(qrect(t.apply(r)), qcolor(color));
}

void fill_round(Scene& scene, const Affine& t, const Rect& r, Color color, double radius) {
  if (r.is_empty() || color.a == 0) return;
  // The radius is capped at half the shorter side in device pixels, for example a 40×10 rectangle
  // with radius 8 at scale 2 gives min(16, 40, 10) = 10.
  const double rad = std::min({radius * t.scale, r.width() * t.scale / 2, r.height() * t.scale / 2});
  QPainter& p = scene.painter();
  p.setPen(Qt::NoPen);
  p.setBrush(qcolor(color));
  p.drawRoundedRect(qrect(t.apply(r)), rad, rad);
}

}  // namespace paint

namespace surface {

// The factor is 0.9 only when on equals theme.page exactly, and 1.0 for any other colour.
Color edge_on(const Theme& theme, Color on) {
  // A divider one step darker (light theme) or lighter (dark theme) than the
  // surface it sits on, so it reads the same on page, surface and cards.
  return mix(on, theme.surface_edge, on == theme.page ? 0.9 : 1.0);
}

// Paints the whole rectangle in the edge colour, then the fill inset by 1 with a radius one
// smaller, never below 0. This leaves a 1-unit border that the transform scales like the rest.
void card(Scene& scene, const Affine& t, const Rect& r, Color fill, double radius, const Theme& theme) {
  if (r.is_empty()) return;
  paint::fill_round(scene, t, r, edge_on(theme, fill), radius);
  paint::fill_round(scene, t, r.inset(1), fill, std::max(radius - 1, 0.0));
}

}  // namespace surface
}  // namespace vanto_ui
