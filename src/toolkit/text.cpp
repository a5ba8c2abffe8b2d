#include "toolkit/text.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace vanto_ui {
namespace {

// Everything is laid out against one 96-dpi reference device and painted into
// 96-dpi images, so that a point size of px·0.75 is exactly px pixels on the
// window and in a headless PNG alike.
constexpr int kDotsPerMeter96 = 3780;

QPaintDevice* reference_device() {
  static QImage* image = [] {
    auto* img = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    img->setDotsPerMeterX(kDotsPerMeter96);
    img->setDotsPerMeterY(kDotsPerMeter96);
    return img;
  }();
  return image;
}

QString qstring(std::string_view text) {
  QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  s.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return s;
}

// The first family of `candidates` that the font database has, else "".
QString first_available(std::initializer_list<const char*> candidates) {
  const QStringList families = QFontDatabase().families();
  for (const char* name : candidates)
    if (families.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) return QString::fromLatin1(name);
  return {};
}

QFont::Weight qweight(int weight) {
  switch (std::clamp(weight, 0, 3)) {
    case 0: return QFont::Normal;
    case 1: return QFont::Medium;
    case 2: return QFont::DemiBold;
    default: return QFont::Bold;
  }
}

struct Shaped {
  std::vector<QGlyphRun> runs;
  Size size;
};

struct Key {
  std::string text;
  float size;
  float width;  // < 0: no wrapping
  uint8_t weight;
  uint8_t family;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  size_t operator()(const Key& k) const {
    size_t h = std::hash<std::string>()(k.text);
    h ^= std::hash<float>()(k.size) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<float>()(k.width) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ (static_cast<size_t>(k.weight) << 8 | k.family);
  }
};

// Labels of a frame repeat every frame; a diff scrolled by a few thousand lines
// brings new ones. Past this many entries the cache starts over.
constexpr size_t kCacheLimit = 16384;

// The longest piece of a wrapped paragraph laid out at once (see shape).
constexpr size_t kWrappedPiece = 4096;

// Lays out one paragraph (no line feed in it) below `y`, wrapped or not, and
// appends its glyph runs; moves `y` past it and widens `width` to it.
void lay_out_paragraph(std::string_view paragraph, const QFont& f, const QTextOption& option,
                       std::optional<double> max_width, double& y, double& width, std::vector<QGlyphRun>& runs) {
  QTextLayout layout(QString::fromUtf8(paragraph.data(), static_cast<int>(paragraph.size())), f, reference_device());
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // A line is laid out only once it has a width; without wrapping it gets
    // all the room there is.
    line.setLineWidth(max_width ? std::max(*max_width, 1.0) : 1e7);
    line.setPosition(QPointF(0, y));
    y += line.height();
    width = std::max(width, line.naturalTextWidth());
  }
  layout.endLayout();
  const auto laid = layout.glyphRuns();
  runs.insert(runs.end(), laid.begin(), laid.end());
}

}  // namespace

struct TextRenderer::Impl {
  QString ui_family;
  QString mono_family;
  std::unordered_map<Key, Shaped, KeyHash> cache;
  std::unordered_map<Key, std::string, KeyHash> elided;  // (text, style, width) to its elided form
  std::unordered_map<uint32_t, QFont> fonts;

  QFont font(const TextStyle& style) {
    const uint32_t key = static_cast<uint32_t>(std::lround(style.size * 64)) << 8 |
                         static_cast<uint32_t>(std::clamp(style.weight, 0, 3)) << 1 |
                         static_cast<uint32_t>(style.family);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    QFont f(style.family == FontFamily::Mono ? mono_family : ui_family);
    f.setPointSizeF(style.size * 0.75);
    f.setWeight(qweight(style.weight));
    f.setHintingPreference(QFont::PreferVerticalHinting);
    // Code must show "->" and "!=" as the characters they are: no ligatures.
    // Without shaping Qt also skips HarfBuzz for Latin text, which is faster.
    if (style.family == FontFamily::Mono) f.setStyleStrategy(QFont::PreferNoShaping);
    return fonts.emplace(key, f).first->second;
  }

  const Shaped& shape(std::string_view text, const TextStyle& style, std::optional<double> max_width) {
    Key key{std::string(text), static_cast<float>(style.size), max_width ? static_cast<float>(*max_width) : -1.0f,
            static_cast<uint8_t>(std::clamp(style.weight, 0, 3)), static_cast<uint8_t>(style.family)};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (cache.size() >= kCacheLimit) cache.clear();

    const QFont f = font(style);
    QTextOption option;
    option.setWrapMode(max_width ? QTextOption::WordWrap : QTextOption::NoWrap);
    Shaped shaped;
    double y = 0, width = 0;
    // One layout per paragraph: Qt's layout of a single paragraph grows
    // faster than its length (a 1 MB message took seconds as one block, with
    // its line feeds as line separators). Paragraph by paragraph the cost is
    // linear in the text.
    size_t start = 0;
    while (true) {
      const size_t end = std::min(text.find('\n', start), text.size());
      std::string_view paragraph = text.substr(start, end - start);
      // Within one paragraph Qt's wrapping still grows with the square of
      // its length (each line looks back over the paragraph): a wrapped
      // paragraph is laid out in pieces of a few kilobytes, cut at a space.
      // Only a paragraph longer than a piece gets a line that ends early.
      while (max_width && paragraph.size() > kWrappedPiece) {
        // After the space, so that the next piece does not start with one.
        size_t cut = paragraph.rfind(' ', kWrappedPiece - 1);
        cut = cut == std::string_view::npos ? kWrappedPiece : cut + 1;
        while (cut > 1 && (static_cast<unsigned char>(paragraph[cut]) & 0xC0) == 0x80) --cut;
        lay_out_paragraph(paragraph.substr(0, cut), f, option, max_width, y, width, shaped.runs);
        paragraph.remove_prefix(cut);
      }
      lay_out_paragraph(paragraph, f, option, max_width, y, width, shaped.runs);
      if (end == text.size()) break;
      start = end + 1;
    }
    const double line_h = QFontMetricsF(f, reference_device()).height();
    shaped.size = {width, text.empty() ? line_h : std::max(y, line_h)};
    return cache.emplace(std::move(key), std::move(shaped)).first->second;
  }
};

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {
  // The UI face was chosen by measurement (bench/text_bench): Qt 5 draws the
  // TrueType Roboto several times faster than the CFF-outline Inter. The
  // environment may name another face.
  const char* override_ui = std::getenv("VANTO_UI_FONT");
  impl_->ui_family = override_ui && *override_ui ? QString::fromUtf8(override_ui)
                                                 : first_available({"Roboto", "Inter", "DejaVu Sans"});
  if (impl_->ui_family.isEmpty()) impl_->ui_family = QStringLiteral("Sans Serif");
  impl_->mono_family = first_available({"JetBrains Mono", "DejaVu Sans Mono"});
  if (impl_->mono_family.isEmpty()) impl_->mono_family = QStringLiteral("Monospace");
}

TextRenderer::~TextRenderer() = default;

Size TextRenderer::measure(std::string_view text, double size, std::optional<double> max_width) {
  return measure_styled(text, TextStyle{size, 0, FontFamily::Ui}, max_width);
}
Size TextRenderer::measure_weighted(std::string_view text, double size, int weight, std::optional<double> max_width) {
  return measure_styled(text, TextStyle{size, weight, FontFamily::Ui}, max_width);
}
Size TextRenderer::measure_styled(std::string_view text, const TextStyle& style, std::optional<double> max_width) {
  return impl_->shape(text, style, max_width).size;
}

double TextRenderer::line_height(const TextStyle& style) { return measure_styled("Ag", style).h; }

void TextRenderer::draw_text(Scene& scene, const Affine& t, std::string_view text, Point at, double size, Color color,
                             std::optional<double> max_width) {
  draw_text_styled(scene, t, text, at, TextStyle{size, 0, FontFamily::Ui}, color, max_width);
}
void TextRenderer::draw_text_weighted(Scene& scene, const Affine& t, std::string_view text, Point at, double size,
                                      int weight, Color color, std::optional<double> max_width) {
  draw_text_styled(scene, t, text, at, TextStyle{size, weight, FontFamily::Ui}, color, max_width);
}
void TextRenderer::draw_text_styled(Scene& scene, const Affine& t, std::string_view text, Point at,
                                    const TextStyle& style, Color color, std::optional<double> max_width) {
  if (text.empty() || color.a == 0) return;
  const Shaped& shaped = impl_->shape(text, style, max_width);
  QPainter& p = scene.painter();
  p.setPen(QColor(color.r, color.g, color.b, color.a));
  const Point origin = t.apply(at);
  const bool scaled = t.scale != 1.0;
  if (scaled) {
    p.save();
    p.translate(origin.x, origin.y);
    p.scale(t.scale, t.scale);
  }
  for (const QGlyphRun& run : shaped.runs) p.drawGlyphRun(scaled ? QPointF(0, 0) : QPointF(origin.x, origin.y), run);
  if (scaled) p.restore();
}

namespace {

// The first `count` characters of `text`, in bytes.
size_t bytes_of_characters(std::string_view text, size_t count) {
  if (count == 0) return 0;
  size_t at = 0;
  for (; at < text.size() && count > 0; ++at)
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && --count == 0) break;
  if (count > 0) return text.size();
  // `at` is on the first byte of the last character taken: past its continuation bytes.
  for (++at; at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++at) {
  }
  return at;
}

// The longest head covering_head lays out, in bytes. Only characters without
// width (combining marks, joiners) stop a head before this covers any window:
// a window-wide line of them is drawn cut short.
constexpr size_t kLongestCoveringHead = 32 * 1024;

}  // namespace

size_t TextRenderer::covering_head(std::string_view text, const TextStyle& style, double width) {
  if (text.empty() || width <= 0) return 0;
  // A first guess from the average advance, doubled until its layout is wide
  // enough: one layout of some hundred characters for a line of code.
  const QFontMetricsF fm(impl_->font(style), reference_device());
  const double advance = std::max(fm.averageCharWidth(), 1.0);
  size_t characters = static_cast<size_t>(std::ceil(width / advance)) + 8;
  while (true) {
    size_t head = bytes_of_characters(text, characters);
    if (head > kLongestCoveringHead) {
      head = kLongestCoveringHead;
      while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80) --head;
      return head;
    }
    if (head == text.size() || measure_styled(text.substr(0, head), style).w >= width) return head;
    characters *= 2;
  }
}

std::string TextRenderer::elide_to_width(std::string_view text, double size, double width) {
  return elide_to_width_style(text, TextStyle{size, 0, FontFamily::Ui}, width);
}
std::string TextRenderer::elide_to_width_weighted(std::string_view text, double size, int weight, double width) {
  return elide_to_width_style(text, TextStyle{size, weight, FontFamily::Ui}, width);
}
std::string TextRenderer::elide_to_width_style(std::string_view text, const TextStyle& style, double width) {
  if (measure_styled(text, style).w <= width) return std::string(text);
  // Eliding shapes the text again each time: lists elide the same rows every frame.
  Key key{std::string(text), static_cast<float>(style.size), static_cast<float>(width),
          static_cast<uint8_t>(std::clamp(style.weight, 0, 3)), static_cast<uint8_t>(style.family)};
  auto it = impl_->elided.find(key);
  if (it != impl_->elided.end()) return it->second;
  if (impl_->elided.size() >= kCacheLimit) impl_->elided.clear();
  const QFontMetricsF fm(impl_->font(style), reference_device());
  std::string out = fm.elidedText(qstring(text), Qt::ElideRight, std::max(width, 0.0)).toStdString();
  return impl_->elided.emplace(std::move(key), std::move(out)).first->second;
}

namespace {

// UTF-16 index of a UTF-8 byte offset, and back.
int utf16_index(std::string_view text, size_t byte_offset) {
  return QString::fromUtf8(text.data(), static_cast<int>(std::min(byte_offset, text.size()))).size();
}

size_t byte_offset_of(std::string_view text, int utf16) {
  const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  return static_cast<size_t>(s.left(utf16).toUtf8().size());
}

}  // namespace

namespace {

// One unwrapped line laid out for caret arithmetic.
struct CaretLine {
  QTextLayout layout;
  QTextLine line;
  CaretLine(std::string_view text, const QFont& font)
      : layout(QString::fromUtf8(text.data(), static_cast<int>(text.size())), font, reference_device()) {
    layout.beginLayout();
    line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e7);
    layout.endLayout();
  }
};

}  // namespace

double TextRenderer::x_of_offset(std::string_view text, const TextStyle& style, size_t byte_offset) {
  CaretLine c(text, impl_->font(style));
  return c.line.isValid() ? c.line.cursorToX(utf16_index(text, byte_offset)) : 0;
}

size_t TextRenderer::offset_at_x(std::string_view text, const TextStyle& style, double x) {
  CaretLine c(text, impl_->font(style));
  return c.line.isValid() ? byte_offset_of(text, c.line.xToCursor(x, QTextLine::CursorBetweenCharacters)) : 0;
}

std::string TextRenderer::ui_family() const { return QFontInfo(impl_->font(TextStyle{})).family().toStdString(); }
std::string TextRenderer::mono_family() const {
  return QFontInfo(impl_->font(TextStyle{13, 0, FontFamily::Mono})).family().toStdString();
}
size_t TextRenderer::cache_size() const { return impl_->cache.size(); }

}  // namespace vanto_ui
