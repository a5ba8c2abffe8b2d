#include "toolkit/syntax.h"

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include <mutex>
#include <optional>
#include <unordered_map>

namespace vanto_ui::widget::code_editor::syntax {
namespace {

namespace ksh = KSyntaxHighlighting;

// The one table from the library's text styles to our classes.
uint8_t class_of(ksh::Theme::TextStyle style) {
  using S = ksh::Theme::TextStyle;
  switch (style) {
    case S::Keyword:
    case S::ControlFlow: return 0;
    case S::Function: return 1;
    case S::BuiltIn:
    case S::Extension:
    case S::Import: return 2;
    case S::DecVal:
    case S::BaseN:
    case S::Float:
    case S::Constant: return 3;
    case S::String:
    case S::VerbatimString:
    case S::Char: return 4;
    case S::SpecialString:
    case S::SpecialChar: return 5;
    case S::Comment:
    case S::Documentation:
    case S::CommentVar:
    case S::RegionMarker: return 6;
    case S::Operator: return 8;
    case S::Error:
    case S::Alert:
    case S::Warning: return 9;
    case S::Preprocessor:
    case S::Attribute:
    case S::Annotation:
    case S::Information: return 10;
    case S::DataType: return 11;
    default: return 7;
  }
}

ksh::Repository& repository() {
  // Loading the definitions' metadata takes a moment: once, on first use.
  static ksh::Repository* repo = new ksh::Repository();
  return *repo;
}

class LineHighlighter : public ksh::AbstractHighlighter {
 public:
  explicit LineHighlighter(const ksh::Definition& def) { setDefinition(def); }
  std::vector<std::pair<int, int>> formats;  // (utf16 offset, class) in order
  std::vector<uint8_t> classes;
  ksh::State run(const QString& line, const ksh::State& state) {
    formats.clear();
    classes.clear();
    return highlightLine(line, state);
  }

 protected:
  void applyFormat(int offset, int length, const ksh::Format& format) override {
    if (length <= 0) return;
    formats.emplace_back(offset, offset + length);
    classes.push_back(class_of(format.textStyle()));
  }
};

}  // namespace

// Lines highlighted from a fresh state, per language: views draw the same
// visible lines every frame, and the library's regular expressions are the
// most expensive part of a code frame.
// Views on other threads (the load jobs, the control socket's shots) may
// highlight at the same time as the window, so each cache has its own lock.
struct FreshLineCache {
  static constexpr size_t kLimit = 8192;
  std::optional<std::vector<Span>> find(const std::string& line) {
    std::lock_guard guard(lock);
    auto hit = spans.find(line);
    if (hit == spans.end()) return std::nullopt;
    return hit->second;
  }
  void add(std::string line, const std::vector<Span>& line_spans) {
    std::lock_guard guard(lock);
    if (spans.size() >= kLimit) spans.clear();
    spans.emplace(std::move(line), line_spans);
  }

 private:
  std::mutex lock;
  std::unordered_map<std::string, std::vector<Span>> spans;
};

FreshLineCache& fresh_cache_for(const ksh::Definition& def) {
  static std::mutex lock;
  // Entries are never removed, and a node-based map keeps their addresses.
  static std::unordered_map<std::string, FreshLineCache> caches;
  std::lock_guard guard(lock);
  return caches[def.name().toStdString()];
}

struct SyntaxState::Impl {
  std::unique_ptr<LineHighlighter> highlighter;
  ksh::State state;
  FreshLineCache* cache = nullptr;
  // A cached line whose effect on the state is computed only when another
  // line follows in the same state.
  std::optional<std::string> pending;

  // Spans of a line within the bound, continuing the state.
  std::vector<Span> highlight(std::string_view line);
};

Color class_color(const Theme& t, uint8_t class_id) {
  switch (class_id) {
    case 0: return t.code_accent;
    case 1:
    case 2: return t.info;
    case 3:
    case 11: return t.warning;
    case 4:
    case 5: return t.positive;
    case 6: return t.text_muted;
    case 7:
    case 8: return t.text_body;
    case 9:
    case 10: return t.danger;
    default: return t.text;
  }
}

SyntaxState::SyntaxState() : impl_(std::make_unique<Impl>()) {}
SyntaxState::~SyntaxState() = default;
SyntaxState::SyntaxState(SyntaxState&&) noexcept = default;
SyntaxState& SyntaxState::operator=(SyntaxState&&) noexcept = default;

SyntaxHighlighter SyntaxHighlighter::for_token_or_plain(const std::string& token) {
  SyntaxHighlighter out;
  if (token.empty()) return out;
  // Finding a definition matches the name against every language's patterns;
  // views ask once per line per frame, so the answer is kept per token.
  // The library's repository is not made for concurrent use either: the same
  // lock covers the look-up.
  static std::mutex lock;
  static std::unordered_map<std::string, std::shared_ptr<const void>> by_token;
  std::lock_guard guard(lock);
  if (auto it = by_token.find(token); it != by_token.end()) {
    out.definition_ = it->second;
    return out;
  }
  ksh::Repository& repo = repository();
  ksh::Definition def = repo.definitionForFileName(QStringLiteral("file.") + QString::fromStdString(token));
  if (!def.isValid()) def = repo.definitionForFileName(QString::fromStdString(token));
  if (def.isValid()) out.definition_ = std::make_shared<ksh::Definition>(def);
  by_token.emplace(token, out.definition_);
  return out;
}

std::string SyntaxHighlighter::language() const {
  if (!definition_) return "plain";
  return static_cast<const ksh::Definition*>(definition_.get())->name().toStdString();
}

SyntaxState SyntaxHighlighter::start() const {
  SyntaxState state;
  if (definition_) {
    const auto& def = *static_cast<const ksh::Definition*>(definition_.get());
    state.impl_->highlighter = std::make_unique<LineHighlighter>(def);
    state.impl_->cache = &fresh_cache_for(def);
  }
  return state;
}

namespace {

// The highlighted head of a line: at most kHighlightedBytesPerLine bytes,
// never ending inside a character.
std::string_view highlighted_head(std::string_view line) {
  if (line.size() <= kHighlightedBytesPerLine) return line;
  size_t end = kHighlightedBytesPerLine;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return line.substr(0, end);
}

}  // namespace

std::vector<Span> SyntaxState::highlight_line(std::string_view line) {
  if (line.empty()) return {};
  if (!impl_->highlighter) return {{0, line.size(), 7}};
  const std::string_view head = highlighted_head(line);
  std::vector<Span> spans = impl_->highlight(head);
  if (head.size() < line.size()) {
    if (!spans.empty() && spans.back().class_id == 7)
      spans.back().end = line.size();
    else
      spans.push_back({head.size(), line.size(), 7});
  }
  return spans;
}

std::vector<Span> SyntaxState::Impl::highlight(std::string_view line) {
  std::vector<Span> spans;
  if (line.empty()) return spans;
  if (pending) {
    state = highlighter->run(QString::fromStdString(*pending), state);
    pending.reset();
  }
  const bool fresh = state == ksh::State();
  if (fresh) {
    if (auto hit = cache->find(std::string(line))) {
      pending = std::string(line);
      return std::move(*hit);
    }
  }
  const QString text = QString::fromUtf8(line.data(), static_cast<int>(line.size()));
  state = highlighter->run(text, state);

  // UTF-16 index to byte offset, for every index of the line.
  std::vector<size_t> byte_at(static_cast<size_t>(text.size()) + 1, line.size());
  {
    size_t bytes = 0;
    for (int i = 0; i < text.size(); ++i) {
      byte_at[static_cast<size_t>(i)] = bytes;
      const char16_t u = text.at(i).unicode();
      if (u < 0x80)
        bytes += 1;
      else if (u < 0x800)
        bytes += 2;
      else if (u >= 0xD800 && u < 0xDC00)
        bytes += 4;  // high surrogate carries the pair
      else if (u >= 0xDC00 && u < 0xE000)
        bytes += 0;
      else
        bytes += 3;
    }
    byte_at[static_cast<size_t>(text.size())] = std::min(bytes, line.size());
  }
  // Fill the gaps with plain code so that the spans cover the line.
  size_t at = 0;
  auto& hl = *highlighter;
  for (size_t k = 0; k < hl.formats.size(); ++k) {
    const size_t a = byte_at[static_cast<size_t>(std::clamp(hl.formats[k].first, 0, static_cast<int>(text.size())))];
    const size_t b = byte_at[static_cast<size_t>(std::clamp(hl.formats[k].second, 0, static_cast<int>(text.size())))];
    if (a < at || b <= a) continue;
    if (a > at) spans.push_back({at, a, 7});
    if (!spans.empty() && spans.back().class_id == hl.classes[k] && spans.back().end == a)
      spans.back().end = b;
    else
      spans.push_back({a, b, hl.classes[k]});
    at = b;
  }
  if (at < line.size()) spans.push_back({at, line.size(), 7});
  if (fresh) {
    cache->add(std::string(line), spans);
  }
  return spans;
}

}  // namespace vanto_ui::widget::code_editor::syntax
