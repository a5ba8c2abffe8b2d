/*
 * Reports whether a commit carries a signature and, when it does, what git says about it. libgit2
 * finds the commit and extracts the signature. For a signed commit, git log prints the verdict,
 * signer and key separated by NUL bytes, and the first line of its error output becomes the
 * problem text.
 */
#include "repo/history/commit_signature.h"

#include "repo/git/git_handles.h"
#include "repo/git/git_program.h"
#include "repo/git/repository.h"
#include "repo/text.h"

namespace selvane {
namespace {

// The fields of one --format line separated by NUL bytes.
std::vector<std::string> fields(const std::string& out) {
  // Starting with one empty field makes "G\0Name\0Key" split into three, and an empty output into
  // one, which the caller refuses.
  std::vector<std::string> parts(1);
  for (char ch : out) {
    if (ch == '\0')
      parts.emplace_back();
    else
      parts.back() += ch;
  }
  return parts;
}

std::string first_line(std::string_view text) {
  const std::string_view line = trim(text.substr(0, text.find('\n')));
  return lossy_utf8(line);
}

}  // namespace

Result<CommitSignature> read_commit_signature(const std::string& root, const std::string& id,
                                              const std::atomic<bool>* cancel) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  git_oid oid;
  // Only a full 40-character id is taken; an abbreviated one is refused as no commit.
  if (id.size() != GIT_OID_HEXSZ || git_oid_fromstr(&oid, id.c_str()) != 0) return fail("no commit " + id);
  // A missing commit would read as one without a signature.
  git_commit* raw = nullptr;
  if (auto ok = git_check(git_commit_lookup(&raw, repo->get(), &oid), "read commit " + id.substr(0, 7)); !ok)
    return std::unexpected(ok.error());
  CommitPtr commit(raw);
  CommitSignature result;
  GitBuf signature, signed_data;
  const int found = git_commit_extract_signature(&signature.buf, &signed_data.buf, repo->get(), &oid, nullptr);
  // An unsigned commit is not an error: the libgit2 error is cleared and the default, unsigned
  // result is returned.
  if (found == GIT_ENOTFOUND) {
    git_error_clear();
    return result;
  }
  if (auto ok = git_check(found, "read the signature of " + id.substr(0, 7)); !ok) return std::unexpected(ok.error());
  result.is_signed = true;
  const char* workdir = git_repository_workdir(repo->get());
  // A bare repository has no working directory, so git runs from the git directory.
  const std::string from = workdir != nullptr ? workdir : git_repository_path(repo->get());
  GitCall call;
  // log.showSignature would add the verifier's report to the output.
  call.args = {"log", "-1", "--no-show-signature", "--format=%G?%x00%GS%x00%GK", id, "--"};
  call.cancel = cancel;
  auto ran = run_git(from, call, "git log");
  if (!ran) return std::unexpected(ran.error());
  if (!ran->success()) return std::unexpected(git_refusal(*ran, "git log"));
  std::string out = ran->out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  const std::vector<std::string> parts = fields(out);
  // %G? prints one character, so anything other than three fields with a one-character verdict is
  // refused.
  if (parts.size() != 3 || parts[0].size() != 1) return fail("git log: unexpected answer about the signature");
  result.verdict = parts[0][0];
  result.signer = lossy_utf8(parts[1]);
  result.key = lossy_utf8(parts[2]);
  result.problem = first_line(ran->err);
  return result;
}

}  // namespace selvane
