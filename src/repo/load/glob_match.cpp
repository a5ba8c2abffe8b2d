#include "repo/load/glob_match.h"

#include <optional>

namespace selvane {
namespace {

// What a failed attempt says about the attempts after it. TextEnded: the
// pattern wanted more text than was left, so starting later cannot help.
// SlashBlocked: a one-component star would have had to cross a slash, so only
// a `**` further out can help.
enum class Outcome { Match, NoMatch, TextEnded, SlashBlocked };

// ASCII only, whatever the process's locale says: the same pattern must
// match the same names on every machine.
std::optional<bool> in_class(std::string_view name, unsigned char c) {
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool digit = c >= '0' && c <= '9';
  const bool graph = c > 32 && c < 127;
  if (name == "alpha") return upper || lower;
  if (name == "digit") return digit;
  if (name == "alnum") return upper || lower || digit;
  if (name == "upper") return upper;
  if (name == "lower") return lower;
  if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return c < 32 || c == 127;
  if (name == "print") return graph || c == ' ';
  if (name == "graph") return graph;
  if (name == "punct") return graph && !(upper || lower || digit);
  return std::nullopt;
}

class Matcher {
 public:
  Matcher(std::string_view pattern, std::string_view text, bool path_wise)
      : pat_(pattern), text_(text), path_wise_(path_wise) {}

  Outcome from(size_t p, size_t t) const {
    while (p < pat_.size()) {
      if (pat_[p] == '*') return star(p, t);
      if (t >= text_.size()) return Outcome::TextEnded;
      const auto c = static_cast<unsigned char>(text_[t]);
      if (pat_[p] == '?' || pat_[p] == '[') {
        if (path_wise_ && c == '/') return Outcome::NoMatch;
        if (pat_[p] == '[') {
          const std::optional<bool> in = bracket(++p, c);
          if (!in) return Outcome::TextEnded;  // never closed: matches nothing
          if (!*in) return Outcome::NoMatch;
        } else {
          ++p;
        }
      } else {
        if (pat_[p] == '\\' && ++p == pat_.size()) return Outcome::TextEnded;  // a lone trailing backslash
        if (static_cast<unsigned char>(pat_[p]) != c) return Outcome::NoMatch;
        ++p;
      }
      ++t;
    }
    return t == text_.size() ? Outcome::Match : Outcome::NoMatch;
  }

 private:
  // `p` is on the first of one or more stars.
  Outcome star(size_t p, size_t t) const {
    size_t q = p;
    while (q < pat_.size() && pat_[q] == '*') ++q;
    const bool whole_component = q - p >= 2 && (p == 0 || pat_[p - 1] == '/') && (q == pat_.size() || pat_[q] == '/');
    if (path_wise_ && whole_component) {
      if (q == pat_.size()) return Outcome::Match;
      // `**/`: the rest, after zero or more whole folders. Having tried
      // every folder from here on, a later start (always after a slash, as
      // this one is) has nothing new to try.
      for (size_t s = t;;) {
        const Outcome o = from(q + 1, s);
        if (o == Outcome::Match || o == Outcome::TextEnded) return o;
        const size_t slash = text_.find('/', s);
        if (slash == std::string_view::npos) return Outcome::TextEnded;
        s = slash + 1;
      }
    }
    if (q == pat_.size())
      return path_wise_ && text_.find('/', t) != std::string_view::npos ? Outcome::SlashBlocked : Outcome::Match;
    for (size_t s = t;; ++s) {
      const Outcome o = from(q, s);
      if (o != Outcome::NoMatch) return o;
      if (s >= text_.size()) return Outcome::TextEnded;
      if (path_wise_ && text_[s] == '/') return Outcome::SlashBlocked;
    }
  }

  // `p` is just past the opening bracket; on return it is just past the
  // closing one. No value: the expression is malformed.
  std::optional<bool> bracket(size_t& p, unsigned char c) const {
    bool negate = false;
    if (p < pat_.size() && (pat_[p] == '!' || pat_[p] == '^')) {
      negate = true;
      ++p;
    }
    bool found = false;
    for (bool first = true;; first = false) {
      if (p >= pat_.size()) return std::nullopt;
      if (pat_[p] == ']' && !first) {
        ++p;
        break;
      }
      if (pat_[p] == '[' && p + 1 < pat_.size() && pat_[p + 1] == ':') {
        const size_t close = pat_.find(":]", p + 2);
        if (close != std::string_view::npos) {
          const std::optional<bool> in = in_class(pat_.substr(p + 2, close - p - 2), c);
          if (!in) return std::nullopt;
          found |= *in;
          p = close + 2;
          continue;
        }
      }
      const std::optional<unsigned char> low = quoted(p);
      if (!low) return std::nullopt;
      if (p + 2 < pat_.size() && pat_[p + 1] == '-' && pat_[p + 2] != ']') {
        p += 2;
        const std::optional<unsigned char> high = quoted(p);
        if (!high) return std::nullopt;
        found |= *low <= c && c <= *high;
      } else {
        found |= *low == c;
      }
      ++p;
    }
    return found != negate;
  }

  // The character at `p`, or the one a backslash there quotes (p moves onto it).
  std::optional<unsigned char> quoted(size_t& p) const {
    if (pat_[p] == '\\' && ++p >= pat_.size()) return std::nullopt;
    return static_cast<unsigned char>(pat_[p]);
  }

  std::string_view pat_;
  std::string_view text_;
  bool path_wise_;
};

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text, bool path_wise) {
  return Matcher(pattern, text, path_wise).from(0, 0) == Outcome::Match;
}

}  // namespace selvane
