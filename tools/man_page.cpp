// Writes the manual page from the program's own --help and --version, so the
// options are described in one place only.
//
//   man-page PROGRAM SUMMARY DATE OUT
//
// The help text's shape is what this reads: "Usage: NAME ARGS" first, then
// the description up to a blank line; a line "Heading:" at the left margin
// starts a section; an indented "TERM  TEXT" (two spaces or more between)
// is one item, and deeper-indented lines continue its text; other indented
// lines are running text.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  return ::pclose(pipe) == 0 ? out : std::string();
}

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Text safe for troff: backslashes doubled as \e, a leading dot or quote
// defused, and the dashes that begin an option written as minus signs.
std::string escaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' || text[i - 1] == '-') &&
               i + 1 < text.size() && (text[i + 1] == '-' || std::isalpha(static_cast<unsigned char>(text[i + 1])))) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// An item's term: options and names in bold, their values in italics.
std::string term(const std::string& text) {
  std::istringstream words(text);
  std::string word, out;
  bool first = true;
  while (words >> word) {
    if (!first) out += " ";
    const bool name = first || word.front() == '-';
    out += (name ? "\\fB" : "\\fI") + escaped(word) + "\\fR";
    first = false;
  }
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct HelpItem {
  std::string term, description;
};

// An item of --help: a term indented by one to eight spaces, at least two
// spaces, its description (the first gap of two spaces ends the term). Not
// with std::regex: under AddressSanitizer GCC 12 warns inside it.
std::optional<HelpItem> help_item(const std::string& line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos || start < 1 || start > 8 || std::isspace(static_cast<unsigned char>(line[start])))
    return std::nullopt;
  for (size_t gap = line.find("  ", start); gap != std::string::npos; gap = line.find("  ", gap + 1)) {
    const size_t description = line.find_first_not_of(' ', gap);
    if (description != std::string::npos && !std::isspace(static_cast<unsigned char>(line[description])))
      return HelpItem{line.substr(start, gap - start), line.substr(description)};
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: man-page PROGRAM SUMMARY DATE OUT\n";
    return 2;
  }
  const std::string program = argv[1], summary = argv[2], date = argv[3];
  const std::string help = output_of(quoted(program) + " --help");
  const std::string version = output_of(quoted(program) + " --version");
  std::vector<std::string> lines;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (help.empty() || version.empty() || !lines.front().starts_with("Usage: ")) {
    std::cerr << "man-page: " << program << " gave no usable --help and --version\n";
    return 1;
  }
  const std::string usage = lines.front().substr(7);
  const std::string name = usage.substr(0, usage.find(' '));
  const std::string version_line = version.substr(0, version.find('\n'));

  std::ostringstream page;
  page << ".TH " << upper(name) << " 1 \"" << date << "\" \"" << escaped(version_line) << "\" \"User Commands\"\n"
       << ".SH NAME\n"
       << escaped(name) << " \\- " << escaped(summary) << "\n"
       << ".SH SYNOPSIS\n.B " << escaped(name) << "\n"
       << escaped(usage.substr(name.size() + 1)) << "\n"
       << ".SH DESCRIPTION\n";
  bool in_text = false;  // the last line was running text (not an item)
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) {
      in_text = false;
      continue;
    }
    if (line.front() != ' ' && line.back() == ':') {
      page << ".SH " << escaped(upper(line.substr(0, line.size() - 1))) << "\n";
      in_text = false;
    } else if (line.front() != ' ' || line.starts_with("          ")) {
      // The description, or the next line of the item above.
      if (!in_text && line.front() != ' ') page << ".PP\n";
      page << escaped(line.substr(line.find_first_not_of(' '))) << "\n";
      in_text = line.front() != ' ';
    } else if (const auto item = help_item(line)) {
      page << ".TP\n" << term(item->term) << "\n" << escaped(item->description) << "\n";
      in_text = false;
    } else {
      if (!in_text) page << ".PP\n";
      page << escaped(line.substr(line.find_first_not_of(' '))) << "\n";
      in_text = true;
    }
  }
  std::ofstream out(argv[4]);
  out << page.str();
  return out.good() ? 0 : 1;
}
