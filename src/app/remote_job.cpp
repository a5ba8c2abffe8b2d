// Fetch, pull and push from the application's side: starting the worker,
// collecting its one result, and telling the automation host how it went.
#include "app/messages.h"
#include "app/selvane_app.h"
#include "repo/text.h"

namespace selvane::app {

std::expected<void, std::string> SelvaneApp::start_remote_operation(remote::RemoteKind kind,
                                                                    const std::optional<std::string>& remote_name,
                                                                    const std::optional<ActionId>& lifecycle_id) {
  if (remote_op) return std::unexpected(text_of(kRemoteBusy));
  if (!repo_root) return std::unexpected("remote operation requires a repository");
  auto receiver = remote::spawn_worker(worker_body_for(*repo_root, kind, remote_name));
  if (!receiver) return std::unexpected(receiver.error());
  notice.reset();
  remote_op = RemoteJob{std::move(*receiver), lifecycle_id, false};
  return {};
}

namespace {
// Outcomes the automation host has not asked for; older ones are dropped.
constexpr size_t kUnreportedKept = 8;
}  // namespace

void SelvaneApp::poll_remote_worker() {
  if (!remote_op) return;
  auto polled = remote_op->results.try_receive();
  remote::RemoteResult result;
  switch (polled.state) {
    case remote::ResultReceiver::State::Empty: return;
    case remote::ResultReceiver::State::Ready: result = std::move(*polled.result); break;
    case remote::ResultReceiver::State::Closed:
      result = remote::RemoteResult::failure(text_of(kRemoteWorkerStopped));
      break;
  }
  // libgit2 and the transports name the URL they failed on, password and all.
  if (!result.ok) result.text = mask_url_credentials(result.text);
  if (result.ok)
    notice.reset();
  else
    notice = result.text;
  // The job ends here, whether or not the automation host ever asks: its
  // outcome waits for the host beside it, and new operations may start.
  if (remote_op->lifecycle_id) {
    if (unreported_remote.size() >= kUnreportedKept) unreported_remote.erase(unreported_remote.begin());
    unreported_remote.push_back({*remote_op->lifecycle_id, result});
  }
  remote_op.reset();
  reload();
}

LifecycleStatus SelvaneApp::remote_lifecycle_status(const ActionId& id) {
  poll_remote_worker();
  if (remote_op && remote_op->lifecycle_id == id) {
    if (remote_op->running_reported) return {};
    remote_op->running_reported = true;
    return {LifecycleStatus::Running, "git.remote", text_of(kRemoteRunning)};
  }
  // The newest outcome under this identifier: a host may reuse one.
  for (auto it = unreported_remote.rbegin(); it != unreported_remote.rend(); ++it) {
    if (it->lifecycle_id != id) continue;
    remote::RemoteResult result = std::move(it->result);
    unreported_remote.erase(std::next(it).base());
    if (result.ok) return {LifecycleStatus::Succeeded, "", ""};
    return {LifecycleStatus::Failed, "git.remote_failed", result.text};
  }
  return {};
}

}  // namespace selvane::app
