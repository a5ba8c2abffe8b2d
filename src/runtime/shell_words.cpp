/*
 * Splits text into words in one pass, building the current word and pushing it at each unquoted
 * blank and at the end; quotes and backslashes only decide which characters go into the word.
 */
#include "runtime/shell_words.h"

namespace shell_words {

std::expected<std::vector<std::string>, std::string> split(std::string_view s) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (is_blank(c)) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    // Any non-blank, an opening quote included, starts a word, so '' alone yields one empty word.
    in_word = true;
    if (c == '\'') {
      // Single quotes take everything up to the next quote literally, backslashes included.
      const size_t end = s.find('\'', i + 1);
      if (end == std::string_view::npos) return std::unexpected("unterminated single quote");
      word.append(s.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '"') {
      size_t j = i + 1;
      for (; j < s.size() && s[j] != '"'; ++j) {
        // Inside double quotes a backslash escapes only these.
        if (s[j] == '\\' && j + 1 < s.size() && std::string_view("\"\\$`\n").find(s[j + 1]) != std::string_view::npos) {
          // An escaped newline inside double quotes is dropped, joining the two lines into one
          // word.
          if (s[j + 1] != '\n') word.push_back(s[j + 1]);
          ++j;
        } else {
          word.push_back(s[j]);
        }
      }
      if (j >= s.size()) return std::unexpected("unterminated double quote");
      i = j;
    } else if (c == '\\') {
      if (i + 1 >= s.size()) return std::unexpected("trailing backslash");
      if (s[i + 1] != '\n') word.push_back(s[i + 1]);  // a backslash-newline joins lines
      ++i;
    } else {
      word.push_back(c);
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

}  // namespace shell_words
