#pragma once
// A text input: single-line, or multi-line where Enter breaks a line.
// The application lays it out each frame, draws it, and passes it events.

#include <cstdint>
#include <string>

#include "toolkit/a11y.h"
#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "toolkit/text_edit.h"

namespace vanto_ui {

class TextInput {
 public:
  // The numbers are the codes callers have always passed; they stay stable.
  // Only MultiLine differs in behaviour: every other kind is a single line.
  enum class Kind : uint8_t { MultiLine = 0, SingleLine = 1, Path = 6 };

  static TextInput local() { return TextInput(); }
  TextInput&& with_id(std::string id) && {
    id_ = std::move(id);
    return std::move(*this);
  }
  TextInput&& with_kind(Kind kind) && {
    kind_ = kind;
    return std::move(*this);
  }
  TextInput&& with_placeholder(std::string text) && {
    placeholder_ = std::move(text);
    return std::move(*this);
  }
  TextInput&& with_label(std::string label) && {
    label_ = std::move(label);
    return std::move(*this);
  }
  TextInput&& with_text_size(double size) && {
    text_size_ = size;
    return std::move(*this);
  }

  const std::string& id() const { return id_; }
  Kind kind() const { return kind_; }
  bool multi_line() const { return kind_ == Kind::MultiLine; }
  const std::string& text() const { return edit_.text(); }
  const TextEdit& edit() const { return edit_; }
  void set_text(std::string text) { edit_.set_text(std::move(text)); }
  bool focused() const { return focused_; }
  void set_focused(bool focused);
  const Rect& rect() const { return rect_; }

  // Where the input sits this frame; a zero rectangle hides it.
  void apply_layout_external(const Rect& rect) { rect_ = rect; }
  void draw(Frame& frame);
  // Keys when focused; presses inside, drags and releases. True when handled.
  bool handle_event(const Event& event);
  // Focus / press take the focus; set-value replaces the text.
  bool perform_action(const a11y::Action& action);
  a11y::AccessNode accessibility() const;

 private:
  TextInput() = default;
  TextStyle style() const { return TextStyle{text_size_, 0, FontFamily::Ui}; }
  size_t offset_at(double x, double y) const;
  bool handle_key(const KeyEvent& key);
  bool handle_pointer(const PointerEvent& pointer);

  std::string id_;
  std::string label_;
  std::string placeholder_;
  Kind kind_ = Kind::SingleLine;
  double text_size_ = 13;
  TextEdit edit_;
  Rect rect_;
  bool focused_ = false;
  bool dragging_ = false;
  double scroll_x_ = 0;
  // The renderer of the last frame, for turning pointer positions into offsets.
  TextRenderer* renderer_ = nullptr;
};

}  // namespace vanto_ui
