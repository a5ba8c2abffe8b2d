#include "remote/remote_ops.h"

#include <vector>

#include "remote/cancellation.h"
#include "remote/credential_callback.h"
#include "remote/local_push.h"
#include "remote/pre_push_hook.h"
#include "remote/push_plan.h"
#include "remote/push_refspecs.h"
#include "remote/push_settings.h"
#include "remote/transport_adapter.h"
#include "remote/transport_seam.h"
#include "repo/git/git_handles.h"
#include "repo/git/git_program.h"
#include "repo/git/remote_config.h"
#include "repo/git/repository.h"
#include "repo/git/unreadable_index.h"
#include "repo/text.h"

namespace selvane::remote {
namespace {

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

// The pre-push hook of this thread's push, run when libgit2 has worked out
// the updates and before it sends any object.
struct PrePush {
  git_repository* repo;
  std::string remote_name;
  std::string url;
  const std::vector<RefUpdate>* updates;
  bool ran = false;
  std::optional<OpError> refused;
};
thread_local PrePush* pre_push = nullptr;

// git leaves out of the hook's input a ref it will refuse to move without
// force: the remote's commit is known here and is not an ancestor of ours.
bool git_would_refuse(const PrePush& p, const git_push_update& u) {
  if (git_oid_is_zero(&u.src) || git_oid_is_zero(&u.dst)) return false;
  if (std::string_view(u.dst_refname).starts_with("refs/tags/")) return false;
  for (const auto& planned : *p.updates)
    if (planned.dst == u.dst_refname && planned.force) return false;
  git_odb* odb_raw = nullptr;
  if (git_repository_odb(&odb_raw, p.repo) != 0) return false;
  const bool known = git_odb_exists(odb_raw, &u.src) != 0;
  git_odb_free(odb_raw);
  return known && git_graph_descendant_of(p.repo, &u.dst, &u.src) == 0;
}

std::string hook_input(const PrePush& p, const git_push_update** updates, size_t count) {
  std::string input;
  for (size_t i = 0; i < count; ++i) {
    const git_push_update& u = *updates[i];
    if (git_oid_equal(&u.src, &u.dst) || git_would_refuse(p, u)) continue;  // git lists neither
    const bool deletion = git_oid_is_zero(&u.dst);
    input += pre_push_line(deletion ? "(delete)" : u.src_refname, oid_hex(&u.dst), u.dst_refname, oid_hex(&u.src));
  }
  return input;
}

int negotiate_with_hook(const git_push_update** updates, size_t count, void*) {
  if (pre_push == nullptr) return 0;
  pre_push->ran = true;
  auto ok =
      run_pre_push_hook(pre_push->repo, pre_push->remote_name, pre_push->url, hook_input(*pre_push, updates, count));
  if (ok) return 0;
  pre_push->refused = std::move(ok.error());
  git_error_set_str(GIT_ERROR_CALLBACK, "the pre-push hook refused the push");
  return GIT_EUSER;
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
  const char* upstream_name = git_reference_name(upstream.get());
  const char* workdir = git_repository_workdir(r);
  if (workdir == nullptr) return fail("a bare repository has no working tree to pull into");
  if (upstream_name == nullptr) return fail("upstream has no target");

  // The fast-forward is git's, as `git pull` makes it: its reflog entry
  // ("pull: Fast-forward"), the post-merge hook, filters and sparse rules,
  // and its refusals (local changes in the way, a branch that diverged).
  GitCall call;
  call.args = {"merge", "-q", "--ff-only", upstream_name};
  call.env = {{"GIT_REFLOG_ACTION", "pull"}};
  call.cancel = cancellation_flag();
  auto ran = run_git(workdir, call, "git merge");
  if (!ran) return std::unexpected(ran.error());
  if (!ran->success()) return std::unexpected(git_refusal(*ran, "git merge"));
  return {};
}

namespace {

// Every local reference under refs/, and the branch HEAD points at.
RefNames local_ref_names(git_repository* repo, const std::optional<std::string>& branch) {
  RefNames refs;
  git_reference_iterator* raw = nullptr;
  if (git_reference_iterator_glob_new(&raw, repo, "refs/*") == 0) {
    RefIterPtr it(raw);
    const char* name = nullptr;
    while (git_reference_next_name(&name, it.get()) == 0) refs.local.emplace_back(name);
  }
  if (branch) refs.head = "refs/heads/" + *branch;
  return refs;
}

// What the remote advertised: its references, without the peeled "^{}" entries.
std::vector<std::string> advertised_refs(git_remote* remote) {
  std::vector<std::string> names;
  const git_remote_head** heads = nullptr;
  size_t count = 0;
  if (git_remote_ls(&heads, &count, remote) != 0) return names;
  for (size_t i = 0; i < count; ++i) {
    const std::string name = heads[i]->name;
    if (name.starts_with("refs/") && !name.ends_with("^{}")) names.push_back(name);
  }
  return names;
}

// After a push under push.autoSetupRemote, the branch tracks where it went, as `git push -u` leaves it.
Status set_upstream(git_repository* repo, const std::string& branch, const std::string& remote,
                    const std::string& merge) {
  git_config* raw = nullptr;
  if (auto ok = git_check(git_repository_config(&raw, repo)); !ok) return ok;
  ConfigPtr config(raw);
  const std::string section = "branch." + branch + ".";
  if (auto ok = git_check(git_config_set_string(config.get(), (section + "remote").c_str(), remote.c_str())); !ok)
    return ok;
  return git_check(git_config_set_string(config.get(), (section + "merge").c_str(), merge.c_str()));
}

}  // namespace

Status run_push(const std::string& path, const std::optional<std::string>& remote_name) {
  auto repo = open_repository(path);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  auto settings = read_push_settings(r, remote_name);
  if (!settings) return std::unexpected(settings.error());
  auto plan = plan_push(*settings);
  if (!plan) return fail(plan.error());
  const std::string context = "git push " + plan->remote + (settings->branch ? " " + *settings->branch : "");
  auto remote = lookup_remote(r, plan->remote);
  if (!remote) return std::unexpected(remote.error());

  const char* push_url = git_remote_pushurl(remote->get());
  if (push_url == nullptr) push_url = git_remote_url(remote->get());
  const std::string url = push_url != nullptr ? push_url : "";
  const bool local = local_repository_path(url).has_value();
  std::string said;
  struct Listening {
    explicit Listening(std::string* text) { remote_said = text; }
    ~Listening() { remote_said = nullptr; }
  } listening(&said);
  std::optional<std::string> refused;  // git's complaint about the refspecs, in its words
  std::vector<RefUpdate> updates;
  PrePush hook{r, plan->remote, url, &updates, false, std::nullopt};
  struct Hooked {
    explicit Hooked(PrePush* p) { pre_push = p; }
    ~Hooked() { pre_push = nullptr; }
  } hooked(&hook);
  auto step = network_step(r, [&](git_config* config) {
    CredentialState creds{config};
    git_push_options opts;
    git_push_options_init(&opts, GIT_PUSH_OPTIONS_VERSION);
    opts.callbacks.credentials = credentials;
    opts.callbacks.push_update_reference = reject_update;
    opts.callbacks.push_transfer_progress = push_progress;
    opts.callbacks.sideband_progress = keep_remote_text;
    opts.callbacks.push_negotiation = negotiate_with_hook;
    // A repository on this machine is pushed to through its own
    // git-receive-pack, which runs its hooks and its refusals.
    if (local) opts.callbacks.transport = local_receive_pack_transport;
    opts.callbacks.payload = &creds;
    // Patterns and ":" need the remote's references: connect first, then
    // push the explicit updates over the same connection.
    if (int rc = git_remote_connect(remote->get(), GIT_DIRECTION_PUSH, &opts.callbacks, &opts.proxy_opts, nullptr);
        rc < 0)
      return rc;
    RefNames refs = local_ref_names(r, settings->branch);
    refs.remote = advertised_refs(remote->get());
    auto matched = match_push_refs(plan->refspecs, refs);
    if (!matched) {
      refused = "error: " + matched.error() + "\nerror: failed to push some refs to '" + url + "'";
      return 0;
    }
    updates = std::move(*matched);
    // Nothing to update: git still runs the hook, with nothing on its input.
    // (An empty list would make libgit2 push remote.<name>.push instead.)
    if (updates.empty()) {
      hook.ran = true;
      if (auto ok = run_pre_push_hook(r, plan->remote, url, ""); !ok) hook.refused = std::move(ok.error());
      return 0;
    }
    std::vector<std::string> refspecs;
    for (const auto& u : updates) refspecs.push_back(u.refspec());
    std::vector<char*> ptrs;
    for (auto& refspec : refspecs) ptrs.push_back(refspec.data());
    git_strarray list{ptrs.data(), ptrs.size()};
    return git_remote_push(remote->get(), &list, &opts);
  });
  if (refused) return fail(*refused);
  if (hook.refused) return std::unexpected(std::move(*hook.refused));
  if (!step) return std::unexpected(OpError(step.error()).wrap(context));
  if (plan->set_upstream && settings->branch)
    for (const auto& u : updates)
      if (u.src == "refs/heads/" + *settings->branch)
        if (auto ok = set_upstream(r, *settings->branch, plan->remote, u.dst); !ok)
          return std::unexpected(OpError(ok.error()).wrap(context));
  return {};
}

}  // namespace selvane::remote
