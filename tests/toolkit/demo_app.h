#pragma once
// A small application that paints every primitive of the toolkit, for the
// render tests, the window smoke test and the frame benchmark.

#include <string>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/button.h"
#include "toolkit/syntax.h"
#include "toolkit/text_input.h"

namespace demo {

using namespace vanto_ui;

// Where the demo put things, so tests can look at the pixels there.
struct Marks {
  Rect filled_rect, round_rect, card, input, accent_button, avatar, code_line, paragraph;
  double paragraph_height = 0, single_line_height = 0, elided_width = 0, elide_limit = 0, weight0_width = 0;
  std::string elided_text;
};

class DemoApp : public Application {
 public:
  DemoApp();
  void layout(const Rect& bounds) override { bounds_ = bounds; }
  void draw(Frame& f) override;
  bool handle_event(const Event& event) override;
  Rect bounds() const override { return bounds_; }
  std::string name() const override { return "DemoApp"; }

  Marks marks;
  std::vector<std::string> received;  // a line per event, for the window smoke test
  TextInput input;
  int code_lines = 1;  // highlighted code lines to draw (the benchmark draws many)
  int list_rows = 0;   // list rows with pills and avatars

 private:
  Rect bounds_;
};

}  // namespace demo
