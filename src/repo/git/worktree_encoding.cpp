#include "repo/git/worktree_encoding.h"

#include <iconv.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace selvane::encoding {

namespace {

constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf32BeBom{"\0\0\xFE\xFF", 4};
constexpr std::string_view kUtf32LeBom{"\xFF\xFE\0\0", 4};

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// git's skip_iprefix(): the rest of `text` after `prefix`, ignoring case.
std::optional<std::string_view> after_iprefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || !iequal(text.substr(0, prefix.size()), prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

// git's same_utf_encoding(): both names start "UTF", and what follows,
// less one leading dash each, is the same ignoring case.
bool same_utf(std::string_view a, std::string_view b) {
  auto rest_a = after_iprefix(a, "utf");
  auto rest_b = after_iprefix(b, "utf");
  if (!rest_a || !rest_b) return false;
  if (rest_a->starts_with('-')) rest_a->remove_prefix(1);
  if (rest_b->starts_with('-')) rest_b->remove_prefix(1);
  return iequal(*rest_a, *rest_b);
}

bool starts_with_any(std::string_view data, std::string_view bom_a, std::string_view bom_b) {
  return data.starts_with(bom_a) || data.starts_with(bom_b);
}

// utf8.c's has_prohibited_utf_bom(): a BOM in a file declared with its byte order.
bool prohibited_bom(std::string_view enc, std::string_view data) {
  return ((same_utf("UTF-16BE", enc) || same_utf("UTF-16LE", enc)) &&
          starts_with_any(data, kUtf16BeBom, kUtf16LeBom)) ||
         ((same_utf("UTF-32BE", enc) || same_utf("UTF-32LE", enc)) && starts_with_any(data, kUtf32BeBom, kUtf32LeBom));
}

// utf8.c's is_missing_required_utf_bom(): UTF-16 and UTF-32 without a byte
// order need a BOM to say it.
bool missing_bom(std::string_view enc, std::string_view data) {
  return (same_utf(enc, "UTF-16") && !starts_with_any(data, kUtf16BeBom, kUtf16LeBom)) ||
         (same_utf(enc, "UTF-32") && !starts_with_any(data, kUtf32BeBom, kUtf32LeBom));
}

struct Refusal {
  std::string hint;
  std::string error;
};

std::string quoted(std::string_view path) { return "'" + std::string(path) + "'"; }

// convert.c's validate_encoding(), with git's words. Only names starting
// "UTF" are checked: "UTF16" may stand for "UTF-16".
std::optional<Refusal> validation_refusal(std::string_view path, std::string_view enc, std::string_view data) {
  auto stripped = after_iprefix(enc, "UTF");
  if (!stripped) return std::nullopt;
  if (stripped->starts_with('-')) stripped->remove_prefix(1);
  if (prohibited_bom(enc, data)) {
    // git names the BOM-carrying encoding by cutting "BE"/"LE" off the declared one.
    const std::string_view size = stripped->substr(0, stripped->size() - 2);
    return Refusal{"The file " + quoted(path) + " contains a byte order mark (BOM). Please use UTF-" +
                       std::string(size) + " as working-tree-encoding.",
                   "BOM is prohibited in " + quoted(path) + " if encoded as " + std::string(enc)};
  }
  if (missing_bom(enc, data)) {
    const std::string size(*stripped);
    return Refusal{"The file " + quoted(path) + " is missing a byte order mark (BOM). Please use UTF-" + size +
                       "BE or UTF-" + size + "LE (depending on the byte order) as working-tree-encoding.",
                   "BOM is required in " + quoted(path) + " if encoded as " + std::string(enc)};
  }
  return std::nullopt;
}

std::string failed_to_encode(std::string_view path, std::string_view from, std::string_view to) {
  return "failed to encode " + quoted(path) + " from " + std::string(from) + " to " + std::string(to);
}

// utf8.c's fallback_encoding(): the official spelling, tried when iconv
// knows none of the user's.
std::string fallback(const std::string& name) {
  if (names_utf8(name)) return std::string(kUtf8);
  if (iequal(name, "latin-1")) return "ISO-8859-1";
  return name;
}

// utf8.c's reencode_string_iconv(): `bom_len` bytes are left free at the
// front. Like git it does not ask iconv to close a stateful encoding's last
// shift: the bytes must be git's, not more correct ones.
std::optional<std::string> run_iconv(iconv_t conv, std::string_view input, size_t bom_len) {
  std::string out(bom_len + input.size(), '\0');
  char* in_at = const_cast<char*>(input.data());
  size_t in_left = input.size();
  size_t written = bom_len;
  for (;;) {
    char* out_at = out.data() + written;
    size_t out_left = out.size() - written;
    const size_t count = iconv(conv, &in_at, &in_left, &out_at, &out_left);
    written = static_cast<size_t>(out_at - out.data());
    if (count != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) return std::nullopt;
    out.resize(written + in_left * 2 + 32);
  }
  out.resize(written);
  return out;
}

}  // namespace

bool names_utf8(std::string_view name) { return same_utf("utf-8", name); }

bool checks_roundtrip(std::string_view list, std::string_view encoding) {
  // strcasestr(): the first place the name appears, ignoring case.
  size_t found = std::string_view::npos;
  for (size_t at = 0; at + encoding.size() <= list.size(); ++at)
    if (iequal(list.substr(at, encoding.size()), encoding)) {
      found = at;
      break;
    }
  if (found == std::string_view::npos) return false;
  auto separator = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0 || c == ','; };
  const size_t next = found + encoding.size();
  return (found == 0 || separator(list[found - 1])) && (next == list.size() || separator(list[next]));
}

std::optional<std::string> reencode(std::string_view input, const std::string& to, const std::string& from) {
  std::string in_encoding = from;
  std::string out_encoding = to;
  // Read, UTF-16LE-BOM is UTF-16: its BOM tells the byte order.
  if (same_utf("UTF-16LE-BOM", in_encoding)) in_encoding = "UTF-16";
  // Written, git puts the BOM there itself; UTF-16BE-BOM is not read back
  // (git's own asymmetry, kept: such a file always shows as modified).
  std::string_view bom;
  if (same_utf("UTF-16LE-BOM", out_encoding)) {
    bom = kUtf16LeBom;
    out_encoding = "UTF-16LE";
  } else if (same_utf("UTF-16BE-BOM", out_encoding)) {
    bom = kUtf16BeBom;
    out_encoding = "UTF-16BE";
  }
  iconv_t conv = iconv_open(out_encoding.c_str(), in_encoding.c_str());
  if (conv == reinterpret_cast<iconv_t>(-1))
    conv = iconv_open(fallback(out_encoding).c_str(), fallback(in_encoding).c_str());
  if (conv == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  auto out = run_iconv(conv, input, bom.size());
  iconv_close(conv);
  if (out) out->replace(0, bom.size(), bom);
  return out;
}

Outcome to_git(std::string_view path, const std::string& encoding, std::string input, Use use,
               std::string_view roundtrip_list) {
  Outcome outcome;
  // An empty file is the same in every encoding, BOM rules or not.
  if (input.empty()) {
    outcome.bytes = std::move(input);
    return outcome;
  }
  auto refuse = [&](std::string words, const std::string& hint = {}) {
    if (!hint.empty()) outcome.told = "hint: " + hint + "\n";
    if (use == Use::Write)
      outcome.refused = std::move(words);
    else
      outcome.told += "error: " + words + "\n";
    outcome.bytes = std::move(input);
    return std::move(outcome);
  };
  if (auto refusal = validation_refusal(path, encoding, input)) return refuse(refusal->error, refusal->hint);
  auto converted = reencode(input, std::string(kUtf8), encoding);
  // Stored as it is, the file could not be checked out again in its
  // encoding: git refuses to store it, and a read compares the raw bytes.
  if (!converted) return refuse(failed_to_encode(path, encoding, kUtf8));
  if (use == Use::Write && checks_roundtrip(roundtrip_list, encoding)) {
    auto back = reencode(*converted, encoding, std::string(kUtf8));
    if (!back || *back != input)
      return refuse("encoding " + quoted(path) + " from " + encoding + " to " + std::string(kUtf8) +
                    " and back is not the same");
  }
  outcome.bytes = std::move(*converted);
  return outcome;
}

Outcome to_worktree(std::string_view path, const std::string& encoding, std::string input) {
  Outcome outcome;
  if (!input.empty()) {
    if (auto converted = reencode(input, encoding, std::string(kUtf8))) {
      outcome.bytes = std::move(*converted);
      return outcome;
    }
    outcome.told = "error: " + failed_to_encode(path, kUtf8, encoding) + "\n";
  }
  outcome.bytes = std::move(input);
  return outcome;
}

}  // namespace selvane::encoding
