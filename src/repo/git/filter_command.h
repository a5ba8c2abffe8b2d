#pragma once
// Internal to repo/git: how git starts a filter driver's command, as pure
// functions over values, and the single-shot run of `filter.<driver>.clean`
// or `.smudge` (gitattributes(5), "filter"; git's convert.c).
//
// git hands the configured text to the shell with every "%f" replaced by the
// path, single-quoted its own way, runs it at the top of the working tree,
// and adds GIT_PREFIX (empty: Selvane stands at the top) and its exec path
// to the environment it was given. Variables that locate a repository are
// taken out here: the filter finds the repository Selvane opened by its
// working directory, whatever Selvane's own environment named.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace selvane::filter {

// git's sq_quote_buf: 'text', with ' and ! each closed out and escaped.
std::string shell_quoted(std::string_view text);

// git's expansion of a driver command: "%f" becomes the quoted path, "%%"
// one "%", any other "%" stays as it is.
std::string expanded_command(std::string_view command, std::string_view path);

// The words that run `command` as git runs a driver, environment first:
// `env -u <locating variables> GIT_PREFIX= [GIT_EXEC_PATH=… PATH=…] /bin/sh -c <command> <command>`.
// `exec_path` is `git --exec-path`, empty when git is not there.
std::vector<std::string> driver_words(const std::string& command, const std::string& exec_path,
                                      const std::string& path_variable);

// `git --exec-path`, asked once per process; empty when git cannot be run.
const std::string& git_exec_path();

// One single-shot run: the content on standard input, the converted content
// from standard output. The error names the exit status as git does
// ("external filter '<command>' failed <n>") after what the command itself
// wrote on its standard error.
struct SingleShotFailure {
  std::string said;  // the command's standard error
  std::string why;   // git's words for the failure
};
struct SingleShotOutput {
  std::string bytes;
  std::string said;  // what a command that succeeded wrote on its standard error
};
std::expected<SingleShotOutput, SingleShotFailure> run_single_shot(const std::string& command, const std::string& path,
                                                                   const std::string& cwd, const std::string& content);

}  // namespace selvane::filter
