#include "toolkit/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace vanto_ui {
namespace {

// One decoded code point, or an invalid byte (length 1, ok false).
struct Decoded {
  char32_t cp = 0;
  size_t length = 1;
  bool ok = false;
};

// Callers must pass i < s.size(). Every failure returns the default Decoded of length 1, so the
// caller steps over one byte and resynchronises at the next.
Decoded decode_at(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  size_t n = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (i + n > s.size()) return {};
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates; e.g. C0 80 decodes to 0, below
  // min 0x80, so it counts as invalid.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, n, true};
}

// Invisible characters that change how the text around them reads: direction
// marks, embeddings, overrides and isolates, zero-width spaces, line and
// paragraph separators, the byte-order mark. Joiners (U+200C, U+200D) stay:
// scripts and emoji need them, and they reorder nothing.
bool is_format_control(char32_t cp) {
  return cp == 0x061C || cp == 0x200B || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB);
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Kept tab and line feed skip both control checks in the callers that take a Newlines.
bool kept(char32_t cp, Newlines newlines) { return newlines == Newlines::Keep && (cp == '\n' || cp == '\t'); }

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void append_code(std::string& out, char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
  out += buf;
}

}  // namespace

bool needs_visible_escape(std::string_view text, Newlines newlines) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Printable ASCII never needs escaping, so no decode is needed for it.
    if (b >= 0x20 && b < 0x7F) {  // the common case, decided byte by byte
      ++i;
      continue;
    }
    const Decoded d = decode_at(text, i);
    if (!d.ok || ((is_control(d.cp) || is_format_control(d.cp)) && !kept(d.cp, newlines))) return true;
    i += d.length;
  }
  return false;
}

std::string visible_text(std::string_view text, Newlines newlines) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Decoded d = decode_at(text, i);
    if (!d.ok) {
      append_utf8(out, 0xFFFD);
    } else if (kept(d.cp, newlines)) {
      out += static_cast<char>(d.cp);
    } else if (d.cp < 0x20) {
      // C0 maps onto its control picture: ESC (0x1B) becomes U+241B, and a line feed under Escape
      // becomes U+240A.
      append_utf8(out, 0x2400 + d.cp);
    } else if (d.cp == 0x7F) {
      append_utf8(out, 0x2421);
    } else if (is_control(d.cp) || is_format_control(d.cp)) {
      append_code(out, d.cp);
    } else {
      // The point decoded as valid, so its original bytes are copied unchanged.
      out.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Decoded d = decode_at(text, i);
    // An invalid sequence advances one byte, so each bad byte becomes its own '?'.
    if (!d.ok || is_control(d.cp) || is_format_control(d.cp))
      out += '?';
    else
      out.append(text.substr(i, d.length));
    i += d.length;
  }
  return out;
}

}  // namespace vanto_ui
