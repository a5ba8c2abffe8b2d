#include "repo/git/git_program.h"

#include "runtime/bounded_command.h"

namespace selvane {
namespace {

// `git rev-parse --local-env-vars`: what git reads to find the repository,
// its index and its objects. Selvane may have been started from a hook or a
// git alias with these set for another repository.
const std::vector<std::string> kRepositoryVariables = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_CONFIG",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY",
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_REPLACE_REF_BASE",
    "GIT_PREFIX",
    "GIT_INTERNAL_SUPER_PREFIX",
    "GIT_SHALLOW_FILE",
    "GIT_COMMON_DIR",
};

// A hook's report can be long; past this the middle is left out, git runs on.
constexpr size_t kOutputLimit = 8u << 20;

std::string without_final_newlines(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

const std::vector<std::string>& repository_variables() { return kRepositoryVariables; }

std::string GitOutput::words() const {
  const std::string e = without_final_newlines(err);
  const std::string o = without_final_newlines(out);
  if (e.empty()) return o;
  if (o.empty()) return e;
  return e + "\n" + o;
}

Result<GitOutput> run_git(const std::string& workdir, const GitCall& call, const std::string& what) {
  bounded_command::Options options;
  options.cwd = workdir;
  options.env_unset = kRepositoryVariables;
  options.env_set = call.env;
  options.new_session = true;
  options.cancel = call.cancel;
  options.output_limit = kOutputLimit;
  options.keep_going_over_limit = true;
  options.watch = call.watch;
  auto ran = bounded_command::run("git", call.args, call.input, options);
  if (!ran) {
    switch (ran.error().kind) {
      case bounded_command::Error::NotFound:
        return fail(what + ": this operation needs the git program, which is not on PATH");
      case bounded_command::Error::Cancelled: return fail("cancelled while " + what + " was running; git was stopped");
      default: return fail(what + ": " + ran.error().message);
    }
  }
  return GitOutput{ran->exit_status, std::move(ran->stdout_bytes), std::move(ran->stderr_bytes), ran->truncated};
}

OpError git_refusal(const GitOutput& output, const std::string& what) {
  std::string words = output.words();
  if (words.empty()) words = what + " failed (exit status " + std::to_string(output.exit_status) + ")";
  return OpError(std::move(words));
}

}  // namespace selvane
