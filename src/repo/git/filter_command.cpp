/*
 * Builds and runs the shell command that git uses for one single-shot filter driver call.
 * expanded_command puts the path, quoted by shell_quoted, in place of each "%f". driver_words
 * wraps the result in an env invocation that removes the variables that locate a repository and
 * adds git's exec path. run_single_shot passes the content on standard input through
 * bounded_command and returns standard output, or a failure that carries standard error.
 * git_exec_path asks git only once per process and keeps the answer.
 */
#include "repo/git/filter_command.h"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "repo/git/git_program.h"
#include "runtime/bounded_command.h"

namespace selvane::filter {
namespace {

// Drops every trailing newline and carriage return, so "/usr/lib/git-core\n" becomes the bare
// folder.
std::string without_trailing_newlines(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Each ' or ! closes the quote, is escaped with a backslash, and reopens the quote, so it's
    // becomes 'it'\''s'.
    if (c == '\'' || c == '!') {
      out += "'\\";
      out += c;
      out += '\'';
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string expanded_command(std::string_view command, std::string_view path) {
  std::string out;
  for (size_t at = 0; at < command.size(); ++at) {
    // A "%" that is the last character has nothing to pair with and is copied, so "cmd %" stays
    // "cmd %".
    if (command[at] != '%' || at + 1 == command.size()) {
      out += command[at];
      continue;
    }
    const char next = command[at + 1];
    if (next == '%') {
      out += '%';
      ++at;
    } else if (next == 'f') {
      out += shell_quoted(path);
      ++at;
    } else {
      // Only the "%" is copied here, and the next character is handled on the next pass, so "%x"
      // stays "%x".
      out += '%';
    }
  }
  return out;
}

std::vector<std::string> driver_words(const std::string& command, const std::string& exec_path,
                                      const std::string& path_variable) {
  std::vector<std::string> words{"env"};
  for (const std::string& name : repository_variables()) {
    words.emplace_back("-u");
    words.emplace_back(name);
  }
  words.emplace_back("GIT_PREFIX=");
  if (!exec_path.empty()) {
    words.push_back("GIT_EXEC_PATH=" + exec_path);
    // The exec path comes ahead of the inherited PATH, so git's own commands are found first; with
    // no inherited PATH it stands alone.
    words.push_back("PATH=" + exec_path + (path_variable.empty() ? "" : ":" + path_variable));
  }
  // git names the command as the shell's $0 too.
  words.insert(words.end(), {"/bin/sh", "-c", command, command});
  return words;
}

const std::string& git_exec_path() {
  static std::once_flag once;
  static std::string path;
  std::call_once(once, [] {
    GitCall call;
    call.args = {"--exec-path"};
    auto out = run_git({}, call, "git --exec-path");
    // On failure the path stays empty, and since call_once has completed, git is never asked again
    // in this process.
    if (out && out->success()) path = without_trailing_newlines(out->out);
  });
  return path;
}

std::expected<SingleShotOutput, SingleShotFailure> run_single_shot(const std::string& command, const std::string& path,
                                                                   const std::string& cwd, const std::string& content) {
  const char* path_variable = std::getenv("PATH");
  const auto words = driver_words(expanded_command(command, path), git_exec_path(), path_variable ? path_variable : "");
  bounded_command::Options options;
  options.cwd = cwd;
  // A filter's output is a whole file, and git waits for it as long as it takes.
  options.output_limit = std::numeric_limits<size_t>::max();
  auto out = bounded_command::run(words.front(), {words.begin() + 1, words.end()}, content, options);
  // No result at all means the command could not be started, so there is no standard error to pass
  // on.
  if (!out) return std::unexpected(SingleShotFailure{{}, "cannot fork to run external filter '" + command + "'"});
  if (!out->success())
    return std::unexpected(SingleShotFailure{
        std::move(out->stderr_bytes), "external filter '" + command + "' failed " + std::to_string(out->exit_status)});
  return SingleShotOutput{std::move(out->stdout_bytes), std::move(out->stderr_bytes)};
}

}  // namespace selvane::filter
