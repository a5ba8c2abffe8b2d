#include "remote/pre_push_hook.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "remote/cancellation.h"
#include "repo/git/git_handles.h"
#include "repo/text.h"
#include "runtime/bounded_command.h"

namespace selvane::remote {
namespace {

// What `git --exec-path` says, asked once: git puts it in the hook's
// environment and in front of its PATH.
const std::string& git_exec_path() {
  static std::once_flag once;
  static std::string path;
  std::call_once(once, [] {
    auto out = bounded_command::run("git", {"--exec-path"}, "", 4096, std::chrono::seconds(30));
    if (out && out->success()) path = std::string(trim(out->stdout_bytes));
  });
  return path;
}

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Where hooks run: the top of the working tree, or the git directory of a bare repository.
std::string hook_directory(git_repository* repo) {
  const char* workdir = git_repository_workdir(repo);
  return without_trailing_slash(workdir != nullptr ? workdir : git_repository_path(repo));
}

}  // namespace

std::string pre_push_line(const std::string& local_ref, const std::string& local_oid, const std::string& remote_ref,
                          const std::string& remote_oid) {
  return local_ref + " " + local_oid + " " + remote_ref + " " + remote_oid + "\n";
}

std::optional<std::string> find_pre_push_hook(git_repository* repo) {
  std::string hook;
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) != 0) return std::nullopt;
  ConfigPtr config(raw);
  GitBuf configured;
  if (git_config_get_path(&configured.buf, config.get(), "core.hooksPath") == 0) {
    hook = configured.str() + "/pre-push";  // a relative one means from the top of the working tree
  } else {
    // git names the main working tree's hooks from its top, any other's by the full path.
    const std::string common = git_repository_commondir(repo);
    const char* workdir = git_repository_workdir(repo);
    hook = workdir != nullptr && common == std::string(workdir) + ".git/" ? ".git/hooks/pre-push"
                                                                          : common + "hooks/pre-push";
  }
  const std::string full = hook.starts_with('/') ? hook : hook_directory(repo) + "/" + hook;
  if (::access(full.c_str(), X_OK) != 0) return std::nullopt;
  return hook;
}

Status run_pre_push_hook(git_repository* repo, const std::string& remote_name, const std::string& url,
                         const std::string& input) {
  const auto hook = find_pre_push_hook(repo);
  if (!hook) return {};
  bounded_command::Options options;
  options.cwd = hook_directory(repo);
  const std::string& exec_path = git_exec_path();
  const char* path = std::getenv("PATH");
  if (!exec_path.empty()) {
    options.env_set.emplace_back("GIT_EXEC_PATH", exec_path);
    options.env_set.emplace_back("PATH", exec_path + (path != nullptr ? ":" + std::string(path) : ""));
  }
  options.env_set.emplace_back("GIT_PREFIX", "");
  // git exports the git directory of a linked working tree, not the main one's.
  if (git_repository_is_worktree(repo))
    options.env_set.emplace_back("GIT_DIR", without_trailing_slash(git_repository_path(repo)));
  options.new_session = true;  // no terminal to wait on; a cancel ends what it started too
  options.cancel = cancellation_flag();
  options.output_limit = 8 << 20;
  options.keep_going_over_limit = true;  // a hook is never stopped for talking too much
  // The hook's two streams as one, in the order it wrote them: `exec` keeps
  // its $0 and arguments, and runs a script without "#!" as git does.
  auto ran =
      bounded_command::run("/bin/sh", {"-c", "exec \"$0\" \"$@\" 1>&2", *hook, remote_name, url}, input, options);
  if (!ran) {
    if (ran.error().kind == bounded_command::Error::Cancelled)
      return fail("the push was cancelled while the pre-push hook ran; the hook was stopped");
    return fail("cannot run the pre-push hook " + *hook + ": " + ran.error().message);
  }
  if (ran->success()) return {};
  return fail(lossy_utf8(ran->stderr_bytes + ran->stdout_bytes) + "error: failed to push some refs to '" + url + "'");
}

}  // namespace selvane::remote
