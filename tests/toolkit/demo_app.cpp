/*
 * Paints a fixed scene into a Frame: a header, shapes, text samples, a text input with a
 * selection, buttons, avatars, highlighted code and optional list rows. As it paints, it records
 * the rectangles and measurements it used in the public Marks, so tests can check the pixels
 * there. layout must store bounds_ before draw, since the header, the code and the list use its
 * right and bottom edges. handle_event logs key presses and pointer presses and releases to
 * received, and to the file named by DEMO_EVENT_LOG when that is set, then forwards each event to
 * the input.
 */
#include "demo_app.h"

#include <cstdio>

namespace demo {

namespace syn = widget::code_editor::syntax;

DemoApp::DemoApp()
    : input(TextInput::local()
                .with_id("demo.input")
                .with_kind(TextInput::Kind::SingleLine)
                .with_placeholder("Type here")
                .with_text_size(13)) {
  input.set_text("selected words");
  input.set_focused(true);
  // The selection is made here, so the first frame already shows the input's selection highlight.
  input.handle_event(KeyEvent{Key::Left, "", {true, true, false, false}, true, false});  // select "words"
}

namespace {

void draw_header(Frame& f, double right) {
  const Theme& th = f.theme;
  paint::fill_rect(f.scene, f.transform, {0, 0, right, 56}, th.surface);
  // A one-unit edge along the bottom row of the 56-high header band.
  paint::fill_rect(f.scene, f.transform, {0, 55, right, 56}, surface::edge_on(th, th.surface));
  f.text.draw_text_weighted(f.scene, f.transform, "Selvane toolkit demo", {20, 10}, 15, 3, th.text);
  f.text.draw_text(f.scene, f.transform, "every primitive, both themes", {20, 32}, 11.5, th.text_muted);
}

// Rectangles, a card, a line, a curve and circles in one row.
void draw_shapes(Frame& f, Marks& marks) {
  const Theme& th = f.theme;
  const Affine& t = f.transform;
  // Rectangles are left, top, right, bottom, and each is stored before painting so the marks match
  // the drawn pixels exactly.
  marks.filled_rect = {20, 70, 80, 110};
  paint::fill_rect(f.scene, t, marks.filled_rect, th.accent);
  marks.round_rect = {90, 70, 150, 110};
  paint::fill_round(f.scene, t, marks.round_rect, th.positive, 10);
  marks.card = {160, 70, 260, 110};
  surface::card(f.scene, t, marks.card, th.surface, 8, th);
  f.scene.stroke_line(t, {270, 70}, {330, 110}, th.danger, 2);
  f.scene.stroke_cubic(t, {340, 110}, {340, 80}, {400, 100}, {400, 70}, th.info, 2);
  f.scene.fill_circle(t, {420, 90}, 8, th.lane_extra_1);
  f.scene.stroke_circle(t, {445, 90}, 7, th.lane_extra_2, 2);
}

// Text of every weight, a wrapped paragraph, elided text; returns the top of
// what follows.
double draw_text_samples(Frame& f, Marks& marks, double y) {
  const Theme& th = f.theme;
  // Only the weight-0 line is measured; the other weights are just drawn.
  marks.weight0_width = f.text.measure("Weight 0 — the quick brown fox", 13).w;
  for (int w = 0; w <= 3; ++w) {
    f.text.draw_text_weighted(f.scene, f.transform, "Weight " + std::to_string(w) + " — the quick brown fox", {20, y},
                              13, w, th.text);
    // Each weight advances by its own line height plus a 4-unit gap.
    y += f.text.line_height({13, w}) + 4;
  }
  const std::string paragraph =
      "A wrapped paragraph keeps its words whole and breaks lines where the width runs out, so that a long commit "
      "body reads like prose rather than one line running off the edge.";
  marks.single_line_height = f.text.line_height({13, 0});
  // Measured with the same 300-unit wrap width used to draw it, so the rectangle from x 20 to x
  // 320 covers the paragraph.
  marks.paragraph_height = f.text.measure(paragraph, 13, 300).h;
  marks.paragraph = {20, y, 320, y + marks.paragraph_height};
  f.text.draw_text(f.scene, f.transform, paragraph, {20, y}, 13, th.text_body, 300);
  y += marks.paragraph_height + 8;
  marks.elide_limit = 160;
  const std::string elided = f.text.elide_to_width("a very long branch name that cannot fit", 13, marks.elide_limit);
  // The width is measured after eliding, so tests can compare it with elide_limit.
  marks.elided_width = f.text.measure(elided, 13).w;
  marks.elided_text = elided;
  f.text.draw_text(f.scene, f.transform, elided, {20, y}, 13, th.text_muted);
  return y + 26;
}

// Buttons in every tone and a disabled one, from `left`.
void draw_buttons(Frame& f, Marks& marks, double left, double y) {
  const ButtonTone tones[] = {ButtonTone::Neutral, ButtonTone::Accent, ButtonTone::Destructive,
                              ButtonTone::DestructiveAtRest};
  for (ButtonTone tone : tones) {
    const Rect r{left, y, left + 100, y + 32};
    // Only the accent button's rectangle is recorded.
    if (tone == ButtonTone::Accent) marks.accent_button = r;
    Button::paint(f, ButtonKind::Push, 6, "Tone " + std::to_string(static_cast<int>(tone)), r, false, false, 12,
                  ButtonSize::Regular, tone);
    // A 100-unit button plus an 8-unit gap; starting at x 320, the buttons sit at 320, 428, 536
    // and 644, and the disabled one at 752.
    left += 108;
  }
  Button::paint(f, ButtonKind::Push, 6, "Disabled", {left, y, left + 100, y + 32}, false, true, 12, ButtonSize::Compact,
                ButtonTone::Accent);
}

// Highlighted Rust, `lines` times, every other line tinted.
void draw_code(Frame& f, Marks& marks, double right, double y, int lines) {
  const Theme& th = f.theme;
  const std::string code = "fn main() -> Result<(), String> { let x = 42; println!(\"{x}\"); } // done";
  auto highlighter = syn::SyntaxHighlighter::for_token_or_plain("rs");
  const TextStyle mono = TextStyle{12.5, 0}.with_family(FontFamily::Mono);
  const double line_height = f.text.line_height(mono) + 4;
  // Only the first code line's rectangle is recorded.
  marks.code_line = {20, y, right - 20, y + line_height};
  for (int i = 0; i < lines; ++i) {
    // Odd indices, the second, fourth and so on, get a positive tint at alpha 28/255.
    if (i % 2 == 1)
      paint::fill_rect(f.scene, f.transform, {20, y, right - 20, y + line_height}, th.positive.with_alpha(28 / 255.0));
    // A fresh highlighter state for each line, so every repeat highlights the same way.
    auto state = highlighter.start();
    double x = 60;
    f.text.draw_text_styled(f.scene, f.transform, std::to_string(i + 1), {24, y + 2}, mono, th.text_muted);
    for (const auto& span : state.highlight_line(code)) {
      // Spans give the byte range [start, end) in code; x advances by each piece's measured width,
      // so the pieces abut.
      const std::string_view piece = std::string_view(code).substr(span.start, span.end - span.start);
      f.text.draw_text_styled(f.scene, f.transform, piece, {x, y + 2}, mono, syn::class_color(th, span.class_id));
      x += f.text.measure_styled(piece, mono).w;
    }
    y += line_height;
  }
}

// List rows with a pill, an avatar and two lines of text, down the right side.
void draw_list_rows(Frame& f, const Rect& bounds, int rows) {
  const Theme& th = f.theme;
  const Affine& t = f.transform;
  for (int i = 0; i < rows; ++i) {
    // Rows are 24 units high and start at y 70, inside a 420-wide column against the right edge.
    const double top = 70 + i * 24.0;
    const double left = bounds.x1 - 420;
    // The first row that would cross the bottom edge ends the loop, so list_rows is only an upper
    // bound.
    if (top + 24 > bounds.y1) break;
    if (i == 3) paint::fill_rect(f.scene, t, {left, top, bounds.x1, top + 24}, Colors::lift(th, 0.72));
    Avatar::draw_at(f, {left + 4, top + 2}, 20, Colors::categorical(th, static_cast<size_t>(i)), "AL");
    const std::string label = "feature/" + std::to_string(i);
    // The label's width plus 12: the pill starts at left + 30 and the text at left + 36, which
    // leaves 6 units on each side.
    const double pill_width = f.text.measure_weighted(label, 11, 1).w + 12;
    paint::fill_round(f.scene, t, {left + 30, top + 3, left + 30 + pill_width, top + 21}, th.warning.with_alpha(0.18),
                      9);
    f.text.draw_text_weighted(f.scene, t, label, {left + 36, top + 5}, 11, 1, th.warning);
    f.text.draw_text(f.scene, t,
                     f.text.elide_to_width("Commit summary number " + std::to_string(i) + " with words", 12.5, 220),
                     {left + 40 + pill_width, top + 4}, 12.5, th.text);
    f.text.draw_text(f.scene, t, "3 hr ago", {bounds.x1 - 70, top + 5}, 11.5, th.text_muted);
  }
}

}  // namespace

void DemoApp::draw(Frame& f) {
  draw_header(f, bounds_.x1);
  draw_shapes(f, marks);
  // Text starts at y 125, below the shapes, which end at 110.
  double y = draw_text_samples(f, marks, 125);
  // The input with a selection, the buttons beside it, avatars under them.
  marks.input = {20, y, 300, y + 36};
  // The input gets its rectangle before it draws, because nothing else lays it out.
  input.apply_layout_external(marks.input);
  input.draw(f);
  // Buttons start at x 320, just right of the input's right edge at 300.
  draw_buttons(f, marks, 320, y);
  y += 48;
  marks.avatar = {20, y, 52, y + 32};
  Avatar::draw_at(f, {20, y}, 32, Colors::categorical(f.theme, 0), Avatar::initials_for_name("Ada Lovelace"));
  Avatar::draw_at(f, {60, y}, 32, Colors::categorical(f.theme, 3), Avatar::initials_for_name("grace hopper"));
  y += 44;
  draw_code(f, marks, bounds_.x1, y, code_lines);
  draw_list_rows(f, bounds_, list_rows);
}

bool DemoApp::handle_event(const Event& event) {
  char line[128];
  if (const auto* k = std::get_if<KeyEvent>(&event)) {
    std::snprintf(line, sizeof line, "key %d %s %s", static_cast<int>(k->key), k->text.c_str(),
                  k->pressed ? "press" : "release");
  } else if (const auto* p = std::get_if<PointerEvent>(&event)) {
    // Pointer moves are neither logged nor handled.
    if (p->kind == PointerKind::Move) return false;
    // %.0f rounds the coordinates to whole numbers in the logged line.
    std::snprintf(line, sizeof line, "pointer %s %.0f %.0f", p->kind == PointerKind::Press ? "press" : "release", p->x,
                  p->y);
  } else {
    return false;
  }
  // snprintf cuts any line longer than 127 characters.
  received.emplace_back(line);
  if (const char* log = std::getenv("DEMO_EVENT_LOG")) {
    // The file is opened in append mode and closed after each event, so each line reaches the file
    // immediately.
    if (FILE* out = std::fopen(log, "a")) {
      std::fprintf(out, "%s\n", line);
      std::fclose(out);
    }
  }
  // The input's own result is ignored; every logged event counts as handled.
  input.handle_event(event);
  return true;
}

}  // namespace demo
