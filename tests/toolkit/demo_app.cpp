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
  input.handle_event(KeyEvent{Key::Left, "", {true, true, false, false}, true, false});  // select "words"
}

namespace {}  // namespace

void DemoApp::draw(Frame& f) {
  const Theme& th = f.theme;
  const Affine& t = f.transform;
  // Header band with a divider.
  paint::fill_rect(f.scene, t, {0, 0, bounds_.x1, 56}, th.surface);
  paint::fill_rect(f.scene, t, {0, 55, bounds_.x1, 56}, surface::edge_on(th, th.surface));
  f.text.draw_text_weighted(f.scene, t, "Selvane toolkit demo", {20, 10}, 15, 3, th.text);
  f.text.draw_text(f.scene, t, "every primitive, both themes", {20, 32}, 11.5, th.text_muted);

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

  // Text of every weight, a wrapped paragraph, elided text.
  double y = 125;
  marks.weight0_width = f.text.measure("Weight 0 — the quick brown fox", 13).w;
  for (int w = 0; w <= 3; ++w) {
    f.text.draw_text_weighted(f.scene, t, "Weight " + std::to_string(w) + " — the quick brown fox", {20, y}, 13, w,
                              th.text);
    y += f.text.line_height({13, w}) + 4;
  }
  const std::string paragraph =
      "A wrapped paragraph keeps its words whole and breaks lines where the width runs out, so that a long commit "
      "body reads like prose rather than one line running off the edge.";
  marks.single_line_height = f.text.line_height({13, 0});
  marks.paragraph_height = f.text.measure(paragraph, 13, 300).h;
  marks.paragraph = {20, y, 320, y + marks.paragraph_height};
  f.text.draw_text(f.scene, t, paragraph, {20, y}, 13, th.text_body, 300);
  y += marks.paragraph_height + 8;
  marks.elide_limit = 160;
  const std::string elided = f.text.elide_to_width("a very long branch name that cannot fit", 13, marks.elide_limit);
  marks.elided_width = f.text.measure(elided, 13).w;
  marks.elided_text = elided;
  f.text.draw_text(f.scene, t, elided, {20, y}, 13, th.text_muted);
  y += 26;

  // Input with a selection, buttons in every tone, avatars.
  marks.input = {20, y, 300, y + 36};
  input.apply_layout_external(marks.input);
  input.draw(f);
  double x = 320;
  const ButtonTone tones[] = {ButtonTone::Neutral, ButtonTone::Accent, ButtonTone::Destructive,
                              ButtonTone::DestructiveAtRest};
  for (ButtonTone tone : tones) {
    const Rect r{x, y, x + 100, y + 32};
    if (tone == ButtonTone::Accent) marks.accent_button = r;
    Button::paint(f, ButtonKind::Push, 6, "Tone " + std::to_string(static_cast<int>(tone)), r, false, false, 12,
                  ButtonSize::Regular, tone);
    x += 108;
  }
  Button::paint(f, ButtonKind::Push, 6, "Disabled", {x, y, x + 100, y + 32}, false, true, 12, ButtonSize::Compact,
                ButtonTone::Accent);
  y += 48;
  marks.avatar = {20, y, 52, y + 32};
  Avatar::draw_at(f, {20, y}, 32, Colors::categorical(th, 0), Avatar::initials_for_name("Ada Lovelace"));
  Avatar::draw_at(f, {60, y}, 32, Colors::categorical(th, 3), Avatar::initials_for_name("grace hopper"));
  y += 44;

  // Highlighted Rust.
  const std::string code = "fn main() -> Result<(), String> { let x = 42; println!(\"{x}\"); } // done";
  auto highlighter = syn::SyntaxHighlighter::for_token_or_plain("rs");
  const TextStyle mono = TextStyle{12.5, 0}.with_family(FontFamily::Mono);
  const double lh = f.text.line_height(mono) + 4;
  marks.code_line = {20, y, bounds_.x1 - 20, y + lh};
  for (int i = 0; i < code_lines; ++i) {
    if (i % 2 == 1) paint::fill_rect(f.scene, t, {20, y, bounds_.x1 - 20, y + lh}, th.positive.with_alpha(28 / 255.0));
    auto state = highlighter.start();
    double cx = 60;
    f.text.draw_text_styled(f.scene, t, std::to_string(i + 1), {24, y + 2}, mono, th.text_muted);
    for (const auto& span : state.highlight_line(code)) {
      const std::string_view piece = std::string_view(code).substr(span.start, span.end - span.start);
      f.text.draw_text_styled(f.scene, t, piece, {cx, y + 2}, mono, syn::class_color(th, span.class_id));
      cx += f.text.measure_styled(piece, mono).w;
    }
    y += lh;
  }
  // List rows with a pill, an avatar and two lines of text.
  for (int i = 0; i < list_rows; ++i) {
    const double ry = 70 + i * 24.0;
    const double rx = bounds_.x1 - 420;
    if (ry + 24 > bounds_.y1) break;
    if (i == 3) paint::fill_rect(f.scene, t, {rx, ry, bounds_.x1, ry + 24}, Colors::lift(th, 0.72));
    Avatar::draw_at(f, {rx + 4, ry + 2}, 20, Colors::categorical(th, static_cast<size_t>(i)), "AL");
    const std::string label = "feature/" + std::to_string(i);
    const double pw = f.text.measure_weighted(label, 11, 1).w + 12;
    paint::fill_round(f.scene, t, {rx + 30, ry + 3, rx + 30 + pw, ry + 21}, th.warning.with_alpha(0.18), 9);
    f.text.draw_text_weighted(f.scene, t, label, {rx + 36, ry + 5}, 11, 1, th.warning);
    f.text.draw_text(f.scene, t,
                     f.text.elide_to_width("Commit summary number " + std::to_string(i) + " with words", 12.5, 220),
                     {rx + 40 + pw, ry + 4}, 12.5, th.text);
    f.text.draw_text(f.scene, t, "3 hr ago", {bounds_.x1 - 70, ry + 5}, 11.5, th.text_muted);
  }
}

bool DemoApp::handle_event(const Event& event) {
  char line[128];
  if (const auto* k = std::get_if<KeyEvent>(&event)) {
    std::snprintf(line, sizeof line, "key %d %s %s", static_cast<int>(k->key), k->text.c_str(),
                  k->pressed ? "press" : "release");
  } else if (const auto* p = std::get_if<PointerEvent>(&event)) {
    if (p->kind == PointerKind::Move) return false;
    std::snprintf(line, sizeof line, "pointer %s %.0f %.0f", p->kind == PointerKind::Press ? "press" : "release", p->x,
                  p->y);
  } else {
    return false;
  }
  received.emplace_back(line);
  if (const char* log = std::getenv("DEMO_EVENT_LOG")) {
    if (FILE* out = std::fopen(log, "a")) {
      std::fprintf(out, "%s\n", line);
      std::fclose(out);
    }
  }
  input.handle_event(event);
  return true;
}

}  // namespace demo
