#include "ui/long_text.h"

namespace selvane::ui {
namespace {

std::string grouped(size_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

TextHead text_head(std::string_view text, size_t most_bytes, size_t most_lines) {
  TextHead out{text, text.size(), false};
  size_t end = std::min(text.size(), most_bytes);
  // The line bound: the end of line `most_lines`, when it comes first.
  size_t lines = 0;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] != '\n' || ++lines < most_lines) continue;
    end = i;
    break;
  }
  if (end == text.size()) return out;
  // Never inside a character: back off continuation bytes.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  out.head = text.substr(0, end);
  out.cut = true;
  return out;
}

std::string_view row_head(std::string_view text) { return text_head(text.substr(0, text.find('\n')), 1024, 1).head; }

std::string cut_note(const TextHead& head) {
  return "Cut for display: " + grouped(head.head.size()) + " of " + grouped(head.total_bytes) + " bytes shown";
}

}  // namespace selvane::ui
