#include "repo/ops/git_write.h"

#include <memory>

#include "repo/git/git_activity.h"

namespace selvane {

std::string literal_path(const std::string& path) { return ":(literal)" + path; }

Result<GitOutput> run_git_write(git_repository* repo, std::vector<std::string> args, const std::string& what,
                                std::vector<std::pair<std::string, std::string>> env, const RunWatch& watch) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return fail(what + ": a bare repository has no working tree");
  GitCall call;
  call.args = std::move(args);
  call.env = std::move(env);
  call.cancel = watch.cancel;
  call.watch = activity_watch(watch.activity);
  // Inherited, either would make git read ":(literal)a" as a file of that
  // name or fold its case; "0" is git's own word for off.
  call.env.emplace_back("GIT_LITERAL_PATHSPECS", "0");
  call.env.emplace_back("GIT_ICASE_PATHSPECS", "0");
  auto ran = run_git(workdir, call, what);
  if (!ran) return std::unexpected(ran.error());
  if (!ran->success()) return std::unexpected(git_refusal(*ran, what));
  return ran;
}

Status git_write(git_repository* repo, std::vector<std::string> args, const std::string& what,
                 std::vector<std::pair<std::string, std::string>> env, const RunWatch& watch) {
  auto ran = run_git_write(repo, std::move(args), what, std::move(env), watch);
  if (!ran) return std::unexpected(ran.error());
  return {};
}

std::function<void(pid_t)> activity_watch(std::function<void(const std::string&)> activity) {
  if (!activity) return {};
  // The watch is called about ten times a second: only a change is news.
  return [activity = std::move(activity), last = std::make_shared<std::string>()](pid_t git) {
    std::string now = git_activity(git);
    if (now == *last) return;
    *last = now;
    activity(now);
  };
}

}  // namespace selvane
