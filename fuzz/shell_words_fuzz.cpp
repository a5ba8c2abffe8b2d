// Shell words and credential helper texts: words split from any text come back
// unchanged when quoted and split again; text without quoting characters
// splits at blanks only; a helper text becomes a runnable command or a reason.

#include <string>
#include <vector>

#include "check.h"
#include "remote/credential_command.h"
#include "remote/ssh_target.h"
#include "runtime/shell_words.h"

namespace {

std::vector<std::string> blank_split(std::string_view s) {
  std::vector<std::string> out;
  std::string word;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto words = shell_words::split(input);
  if (words) {
    std::string joined;
    for (const std::string& w : *words) joined += "'" + selvane::remote::quote_for_remote_shell(w) + "' ";
    const auto again = shell_words::split(joined);
    fuzz::require(again && *again == *words, "quoted words split back unchanged");
    if (input.find_first_of("'\"\\") == std::string_view::npos)
      fuzz::require(*words == blank_split(input), "without quoting characters words are cut at blanks");
  } else {
    fuzz::require(input.find_first_of("'\"\\") != std::string_view::npos, "only quoting can fail");
  }

  (void)selvane::remote::needs_shell(input);
  if (const auto command = selvane::remote::helper_command(input)) {
    if (command->from_bang) {
      fuzz::require(command->shell_text == input.substr(1), "a bang helper runs its text as written");
    } else {
      fuzz::require(!command->program.empty(), "a helper has a program");
      fuzz::require(!command->shell_text.empty(), "a helper has a shell text");
      if (command->program == "git")
        fuzz::require(!command->args.empty() && command->args[0].starts_with("credential-"),
                      "git runs credential-NAME");
    }
  }
  return 0;
}
