#include "remote/remote_ops.h"

#include <vector>

#include "remote/cancellation.h"
#include "remote/credential_callback.h"
#include "remote/local_push.h"
#include "remote/transport_adapter.h"
#include "remote/transport_seam.h"
#include "repo/git/git_handles.h"
#include "repo/git/remote_config.h"
#include "repo/git/repository.h"
#include "repo/git/unreadable_index.h"
#include "repo/ops/checkout_conflicts.h"
#include "repo/text.h"

namespace selvane::remote {
namespace {

using AnnotatedPtr = GitPtr<git_annotated_commit, git_annotated_commit_free>;

// Registration, the configuration in scope, the call. The caller wraps a
// failure with its own context.
template <class Call>
Status network_step(git_repository* repo, Call&& call) {
  git_config* raw = nullptr;
  if (auto ok = git_check(git_repository_config(&raw, repo)); !ok) return ok;
  ConfigPtr config(raw);
  const RegistrationOutcome& registration = ensure_transports_registered();
  if (!registration.ok) return fail(registration.message);
  const auto scope = TransportContext::enter(config.get());
  const int rc = call(config.get());
  rethrow_pending_exception();  // a transport's unexpected failure ends the operation here
  return git_check(rc);
}

struct BranchHead {
  RefPtr head;
  std::string name;
};

Result<BranchHead> current_branch(git_repository* repo, const std::string& no_head, const std::string& not_branch) {
  git_reference* raw = nullptr;
  if (int rc = git_repository_head(&raw, repo); rc < 0) return std::unexpected(OpError::from_git(rc).wrap(no_head));
  RefPtr head(raw);
  if (!git_reference_is_branch(head.get())) return fail(not_branch);
  const char* shorthand = git_reference_shorthand(head.get());
  std::string name = shorthand != nullptr && is_valid_utf8(shorthand) ? shorthand : "";
  return BranchHead{std::move(head), std::move(name)};
}

Result<RemotePtr> lookup_remote(git_repository* repo, const std::string& name) {
  git_remote* raw = nullptr;
  if (auto ok = git_check(git_remote_lookup(&raw, repo, name.c_str())); !ok) return std::unexpected(ok.error());
  return RemotePtr(raw);
}

// What the receiving side said on its progress channel during this thread's
// push (a hook's output, receive-pack's own errors): the callbacks share one
// payload with the credentials, so the text is kept beside them per thread.
thread_local std::string* remote_said = nullptr;

int keep_remote_text(const char* text, int length, void*) {
  if (remote_said != nullptr && text != nullptr && length > 0 && remote_said->size() < 65536)
    remote_said->append(text, static_cast<size_t>(length));
  return cancel_requested() ? -1 : 0;
}

// The first line the remote said, which names the refusal ("error: refusing
// to update checked out branch: ...", a hook's first words).
std::string first_remote_line() {
  if (remote_said == nullptr) return {};
  size_t start = 0;
  while (start < remote_said->size()) {
    size_t end = remote_said->find_first_of("\r\n", start);
    if (end == std::string::npos) end = remote_said->size();
    std::string line(trim(std::string_view(*remote_said).substr(start, end - start)));
    if (!line.empty()) return lossy_utf8(line);
    start = end + 1;
  }
  return {};
}

int reject_update(const char* refname, const char* status, void*) {
  if (status == nullptr) return 0;
  std::string text = std::string("remote rejected ") + (refname ? refname : "") + ": " + status;
  if (const std::string said = first_remote_line(); !said.empty()) text += " (remote: " + said + ")";
  git_error_set_str(GIT_ERROR_NONE, text.c_str());
  // The generic code: the message is the whole story, with nothing appended.
  return GIT_ERROR;
}

// A negative answer makes libgit2 abandon the transfer.
int fetch_progress(const git_indexer_progress*, void*) { return cancel_requested() ? -1 : 0; }
int push_progress(unsigned int, unsigned int, size_t, void*) { return cancel_requested() ? -1 : 0; }

}  // namespace

Result<std::string> choose_remote(git_repository* repo, const std::optional<std::string>& name) {
  // Not git_remote_list: it leaks in libgit2 1.5 (see remote_config.h).
  std::vector<std::string> names;
  for (auto& remote : configured_remotes(repo))
    if (is_valid_utf8(remote.name)) names.push_back(std::move(remote.name));
  if (name) {
    for (const auto& n : names)
      if (n == *name) return n;
    return fail("no remote named " + *name);
  }
  for (const auto& n : names)
    if (n == "origin") return n;
  if (!names.empty()) return names.front();
  return fail("no remotes configured");
}

Status run_fetch(const std::string& path, const std::optional<std::string>& remote_name) {
  auto repo = open_repository(path);
  if (!repo) return std::unexpected(repo.error());
  auto name = choose_remote(repo->get(), remote_name);
  if (!name) return std::unexpected(name.error());
  auto remote = lookup_remote(repo->get(), *name);
  if (!remote) return std::unexpected(remote.error());

  GitStrArray configured;
  std::vector<std::string> refspecs;
  if (git_remote_get_fetch_refspecs(&configured.arr, remote->get()) == 0)
    for (size_t i = 0; i < configured.arr.count; ++i)
      if (is_valid_utf8(configured.arr.strings[i])) refspecs.emplace_back(configured.arr.strings[i]);
  std::vector<char*> ptrs;
  for (auto& r : refspecs) ptrs.push_back(r.data());
  git_strarray refspec_list{ptrs.data(), ptrs.size()};

  auto step = network_step(repo->get(), [&](git_config* config) {
    CredentialState creds{config};
    git_fetch_options opts;
    git_fetch_options_init(&opts, GIT_FETCH_OPTIONS_VERSION);
    opts.callbacks.credentials = credentials;
    opts.callbacks.transfer_progress = fetch_progress;
    opts.callbacks.payload = &creds;
    return git_remote_fetch(remote->get(), &refspec_list, &opts, nullptr);
  });
  if (!step) return std::unexpected(OpError(step.error()).wrap("git fetch " + *name));
  return {};
}

Status run_pull(const std::string& path, const std::optional<std::string>& remote_name) {
  // The fast-forward writes the index: refused before the fetch when libgit2
  // cannot read it, as every other change is.
  if (auto repo = open_repository(path))
    if (std::string why = unreadable_index_reason(repo->get()); !why.empty()) return fail(std::move(why));
  if (auto fetched = run_fetch(path, remote_name); !fetched) return fetched;
  auto repo = open_repository(path);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  auto branch = current_branch(r, "no HEAD to pull into", "not on a branch — cannot pull");
  if (!branch) return std::unexpected(branch.error());
  const std::string& name = branch->name;

  git_reference* local_raw = nullptr;
  if (auto ok = git_check(git_branch_lookup(&local_raw, r, name.c_str(), GIT_BRANCH_LOCAL)); !ok) return ok;
  RefPtr local(local_raw);
  git_reference* upstream_raw = nullptr;
  if (int rc = git_branch_upstream(&upstream_raw, local.get()); rc < 0)
    return std::unexpected(OpError::from_git(rc).wrap("branch " + name + " has no upstream"));
  RefPtr upstream(upstream_raw);
  const git_oid* target = git_reference_target(upstream.get());
  if (target == nullptr) return fail("upstream has no target");

  git_annotated_commit* annotated_raw = nullptr;
  if (auto ok = git_check(git_annotated_commit_lookup(&annotated_raw, r, target)); !ok) return ok;
  AnnotatedPtr annotated(annotated_raw);
  git_merge_analysis_t analysis;
  git_merge_preference_t preference;
  const git_annotated_commit* heads[] = {annotated.get()};
  if (auto ok = git_check(git_merge_analysis(&analysis, &preference, r, heads, 1)); !ok) return ok;
  if (analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE) return {};
  if (!(analysis & GIT_MERGE_ANALYSIS_FASTFORWARD))
    return fail("non-fast-forward: " + name + " has diverged from its upstream");

  git_reference* branch_raw = nullptr;
  if (auto ok = git_check(git_reference_lookup(&branch_raw, r, ("refs/heads/" + name).c_str())); !ok) return ok;
  RefPtr branch_ref(branch_raw);
  git_object* object_raw = nullptr;
  if (auto ok = git_check(git_object_lookup(&object_raw, r, target, GIT_OBJECT_ANY)); !ok) return ok;
  ObjectPtr object(object_raw);
  git_checkout_options checkout;
  git_checkout_options_init(&checkout, GIT_CHECKOUT_OPTIONS_VERSION);
  checkout.checkout_strategy = GIT_CHECKOUT_SAFE;
  CheckoutConflicts conflicts;
  conflicts.attach(checkout);
  if (int rc = git_checkout_tree(r, object.get(), &checkout); rc < 0)
    return std::unexpected(conflicts.error(rc).wrap("cannot pull over local changes"));
  git_reference* moved = nullptr;
  if (auto ok = git_check(git_reference_set_target(&moved, branch_ref.get(), target, "pull: fast-forward")); !ok)
    return ok;
  git_reference_free(moved);
  return {};
}

Status run_push(const std::string& path, const std::optional<std::string>& remote_name) {
  auto repo = open_repository(path);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  auto branch = current_branch(r, "no HEAD to push", "not on a branch — cannot push");
  if (!branch) return std::unexpected(branch.error());
  auto name = choose_remote(r, remote_name);
  if (!name) return std::unexpected(name.error());
  auto remote = lookup_remote(r, *name);
  if (!remote) return std::unexpected(remote.error());

  std::string refspec = "refs/heads/" + branch->name + ":refs/heads/" + branch->name;
  char* refspec_ptr = refspec.data();
  git_strarray refspec_list{&refspec_ptr, 1};
  const char* push_url = git_remote_pushurl(remote->get());
  if (push_url == nullptr) push_url = git_remote_url(remote->get());
  const bool local = push_url != nullptr && local_repository_path(push_url).has_value();
  std::string said;
  struct Listening {
    explicit Listening(std::string* text) { remote_said = text; }
    ~Listening() { remote_said = nullptr; }
  } listening(&said);
  auto step = network_step(r, [&](git_config* config) {
    CredentialState creds{config};
    git_push_options opts;
    git_push_options_init(&opts, GIT_PUSH_OPTIONS_VERSION);
    opts.callbacks.credentials = credentials;
    opts.callbacks.push_update_reference = reject_update;
    opts.callbacks.push_transfer_progress = push_progress;
    opts.callbacks.sideband_progress = keep_remote_text;
    // A repository on this machine is pushed to through its own
    // git-receive-pack, which runs its hooks and its refusals.
    if (local) opts.callbacks.transport = local_receive_pack_transport;
    opts.callbacks.payload = &creds;
    return git_remote_push(remote->get(), &refspec_list, &opts);
  });
  if (!step) return std::unexpected(OpError(step.error()).wrap("git push " + *name + " " + branch->name));
  return {};
}

}  // namespace selvane::remote
