#pragma once
// Text measuring and drawing. Sizes are in logical pixels; a weight code runs
// from 0 (regular) to 3 (bold). Shaped text is cached, so a frame that draws
// the same labels again costs only the glyph blits.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/geometry.h"
#include "toolkit/scene.h"

namespace vanto_ui {

enum class FontFamily : uint8_t { Ui = 0, Mono = 1 };

struct TextStyle {
  double size = 13;
  int weight = 0;
  FontFamily family = FontFamily::Ui;
  TextStyle with_family(FontFamily f) const {
    TextStyle s = *this;
    s.family = f;
    return s;
  }
  bool operator==(const TextStyle&) const = default;
};

class TextRenderer {
 public:
  TextRenderer();
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Width and height; with a maximum width the text wraps at word boundaries
  // and the height is that of the wrapped block. A line feed starts a new line.
  Size measure(std::string_view text, double size, std::optional<double> max_width = {});
  Size measure_weighted(std::string_view text, double size, int weight, std::optional<double> max_width = {});
  Size measure_styled(std::string_view text, const TextStyle& style, std::optional<double> max_width = {});
  // Height of one line: measured on "Ag".
  double line_height(const TextStyle& style);

  // Draws with the text's top-left corner at `at`.
  void draw_text(Scene& scene, const Affine& t, std::string_view text, Point at, double size, Color color,
                 std::optional<double> max_width = {});
  void draw_text_weighted(Scene& scene, const Affine& t, std::string_view text, Point at, double size, int weight,
                          Color color, std::optional<double> max_width = {});
  void draw_text_styled(Scene& scene, const Affine& t, std::string_view text, Point at, const TextStyle& style,
                        Color color, std::optional<double> max_width = {});

  // The text shortened with "…" so that it fits `width` (unchanged if it fits).
  std::string elide_to_width(std::string_view text, double size, double width);
  std::string elide_to_width_weighted(std::string_view text, double size, int weight, double width);
  std::string elide_to_width_style(std::string_view text, const TextStyle& style, double width);

  // The length of the head of one line of text that, drawn in `style`, is
  // at least `width` wide (the whole text when it is narrower), ending on a
  // character boundary. What lies past it cannot show in `width`: a line of
  // megabytes is laid out only as far as it can be seen.
  size_t covering_head(std::string_view text, const TextStyle& style, double width);

  // Caret support for one line of text: the x of a byte offset, and the byte
  // offset (on a character boundary) nearest to an x.
  double x_of_offset(std::string_view text, const TextStyle& style, size_t byte_offset);
  size_t offset_at_x(std::string_view text, const TextStyle& style, double x);

  // The families in use, after fallback (for diagnostics and benchmarks).
  std::string ui_family() const;
  std::string mono_family() const;
  // Entries in the shaped-text cache.
  size_t cache_size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vanto_ui
