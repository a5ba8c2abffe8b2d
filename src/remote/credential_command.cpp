/*
 * Turns a configured helper string into both a shell text for sh -c and a program with arguments
 * for running without a shell. A leading "!" keeps only the shell text. An absolute or drive path
 * runs as written, with its backslashes kept. A bare name becomes git credential-<name>. The
 * remaining functions build the key=value request lines and read back the helper's reply.
 */
#include "remote/credential_command.h"

#include "repo/text.h"
#include "runtime/shell_words.h"

namespace selvane::remote {
namespace {

// Matches drive paths such as "C:\x" or "C:/x", and paths that begin with two slashes or two
// backslashes.
bool is_windows_or_network_path(std::string_view s) {
  if (s.starts_with("\\\\") || s.starts_with("//")) return true;
  return s.size() >= 3 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':' &&
         (s[2] == '/' || s[2] == '\\');
}

// Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string single_quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::expected<HelperCommand, std::string> helper_command(std::string_view helper) {
  HelperCommand cmd;
  if (helper.starts_with('!')) {
    // The text after "!" is neither trimmed nor checked, and program stays empty.
    cmd.shell_text = std::string(helper.substr(1));
    cmd.from_bang = true;
    return cmd;
  }
  const std::string_view trimmed = trim(helper);
  std::string_view rest = trimmed;
  char quote = 0;
  // The opening quote matters only for the path branch, which must find the matching close itself;
  // the other branch hands the quoted text to shell word splitting.
  if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
    quote = rest[0];
    rest.remove_prefix(1);
  }
  std::vector<std::string> words;
  if (is_windows_or_network_path(rest)) {
    // Cut the executable out by hand so that its backslashes survive.
    std::string_view exe, after;
    if (quote != 0) {
      const size_t close = rest.find(quote);
      if (close == std::string_view::npos) return std::unexpected("unterminated Git helper executable quote");
      exe = rest.substr(0, close);
      after = rest.substr(close + 1);
      if (!after.empty() && !is_blank(after[0]))
        return std::unexpected("Git helper executable quote must end at an argument boundary");
    } else {
      size_t end = 0;
      while (end < rest.size() && !is_blank(rest[end])) ++end;
      exe = rest.substr(0, end);
      after = rest.substr(end);
    }
    if (!is_valid_utf8(exe)) return std::unexpected("invalid Git helper executable");
    auto tail = shell_words::split(after);
    if (!tail) return std::unexpected("invalid quoting in Git credential helper");
    words.push_back(std::string(exe));
    for (auto& w : *tail) words.push_back(std::move(w));
    cmd.shell_text = single_quoted(exe) + std::string(after);
  } else {
    auto split = shell_words::split(trimmed);
    if (!split) return std::unexpected("invalid quoting in Git credential helper");
    words = std::move(*split);
    cmd.shell_text = std::string(trimmed);
  }
  if (words.empty()) return std::unexpected("empty Git credential helper");
  // Only absolute POSIX paths and drive or UNC paths run directly; a relative path such as
  // bin/helper is treated as a bare name.
  if (is_windows_or_network_path(words[0]) || words[0].starts_with('/')) {
    cmd.program = words[0];
    cmd.args.assign(words.begin() + 1, words.end());
  } else {
    // A bare name is one of git's own helpers: git credential-<name>.
    cmd.program = "git";
    cmd.args.push_back("credential-" + words[0]);
    cmd.args.insert(cmd.args.end(), words.begin() + 1, words.end());
    // For example, "store --file x" gives the shell text "git credential-store --file x" and the
    // arguments credential-store, --file, x.
    cmd.shell_text = "git credential-" + std::string(trimmed);
  }
  return cmd;
}

// Scans the text the way sh reads it. Nothing is special inside single quotes, and a backslash
// skips the next character. $ and backquote need a shell even inside double quotes, and outside
// quotes so do the listed operator and glob characters. So "cache --timeout=300" needs no shell,
// but "helper $HOME" does.
bool needs_shell(std::string_view s) {
  bool in_single = false, in_double = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_single) {
      if (c == '\'') in_single = false;
      continue;
    }
    if (c == '\\') {
      ++i;  // the next character is escaped
      continue;
    }
    if (c == '$' || c == '`') return true;
    if (in_double) {
      if (c == '"') in_double = false;
      continue;
    }
    if (c == '\'')
      in_single = true;
    else if (c == '"')
      in_double = true;
    else if (std::string_view("&()*;<>?[|~").find(c) != std::string_view::npos)
      return true;
  }
  return false;
}

std::expected<std::string, std::string> request_text(const CredentialRequest& r) {
  std::string out = "protocol=" + r.protocol + "\nhost=" + r.host + "\n";
  if (r.path) out += "path=" + *r.path + "\n";
  if (r.username) {
    // Only the user name is checked here; request_credentials checks protocol, host and path
    // before calling this.
    if (r.username->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return std::unexpected("invalid credential username");
    out += "username=" + *r.username + "\n";
  }
  return out + "\n";
}

HelperAnswer parse_helper_output(std::string_view output) {
  HelperAnswer answer;
  size_t pos = 0;
  while (pos < output.size()) {
    const size_t lf = output.find('\n', pos);
    std::string_view line = output.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? output.size() : lf + 1;
    // The CR is dropped before the empty-line test, so a bare "\r\n" also ends the answer.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) break;
    // The first value for each key wins, and later repeats are ignored.
    if (line.starts_with("username=") && !answer.username) answer.username = std::string(line.substr(9));
    if (line.starts_with("password=") && !answer.password) answer.password = std::string(line.substr(9));
  }
  return answer;
}

}  // namespace selvane::remote
