#include "repo/ops/git_commit.h"

#include "repo/git/git_program.h"
#include "repo/git/repository.h"
#include "repo/ops/git_write.h"

namespace selvane {

Result<std::string> commit_with_git(git_repository* repo, const std::string& message,
                                    const std::vector<std::string>& extra, const CommitRun& run) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return fail("git commit: a bare repository has no working tree to commit from");
  GitCall call;
  call.args = {"commit", "-q", "-F", "-"};
  if (run.edited_template) {
    // git writes the template to its message file and runs the editor on
    // it; this editor puts the user's text there in its place, so that git
    // itself cleans and checks it (and tells prepare-commit-msg "template").
    call.args = {"commit", "-q"};
    call.env.emplace_back("GIT_EDITOR", "cat >");
  }
  if (run.skip_hooks) call.args.push_back("--no-verify");
  call.args.insert(call.args.end(), extra.begin(), extra.end());
  call.input = message;
  call.cancel = run.cancel;
  call.watch = activity_watch(run.activity);
  auto ran = run_git(workdir, call, "git commit");
  if (!ran) return std::unexpected(ran.error());
  if (!ran->success()) return std::unexpected(git_refusal(*ran, "git commit"));
  git_oid head;
  if (auto ok = git_check(git_reference_name_to_id(&head, repo, "HEAD"), "read HEAD after the commit"); !ok)
    return std::unexpected(ok.error());
  return oid_short(&head);
}

}  // namespace selvane
