#include "remote/local_push.h"

#include <memory>

#include "remote/time_limits.h"
#include "remote/transport_adapter.h"
#include "runtime/piped_child.h"

namespace selvane::remote {
namespace {

using piped_child::PipedChild;

constexpr size_t kErrorTextLimit = 4096;

// The last non-empty line of what the program said on its standard error:
// git ends a failure with the line that says why ("fatal: ...").
std::string last_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const auto cut = text.find_last_of('\n');
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

class LocalStream : public SubtransportStream {
 public:
  LocalStream(std::shared_ptr<PipedChild> child, TimeLimits limits) : child_(std::move(child)), limits_(limits) {}

  std::expected<size_t, StreamError> read(char* buffer, size_t size) override {
    auto n = child_->read(buffer, size, limits_.local_stream);
    if (!n) return std::unexpected(StreamError{"local git-receive-pack: " + n.error()});
    if (*n > 0) return *n;
    // The end of its output: a program that failed says so, with its reason.
    const int status = child_->finish(limits_.local_finish);
    if (status == 0) return 0;
    const std::string why = last_line(child_->error_output(kErrorTextLimit));
    return std::unexpected(StreamError{"remote Git command exited with status " + std::to_string(status) +
                                       (why.empty() ? "" : ": " + why)});
  }

  // receive-pack may stop reading before the last bytes of the pack arrive
  // (it refused, or ended): like git, the push goes on to read its answer,
  // which says why, instead of failing on the broken pipe.
  std::expected<size_t, StreamError> write(const char* data, size_t size) override {
    auto ok = child_->write(data, size, limits_.local_stream);
    if (!ok && ok.error() != "input closed")
      return std::unexpected(StreamError{"local git-receive-pack: " + ok.error()});
    return size;
  }

 private:
  std::shared_ptr<PipedChild> child_;
  TimeLimits limits_;
};

class LocalSubtransport : public Subtransport {
 public:
  LocalSubtransport(std::string cwd, TimeLimits limits) : cwd_(std::move(cwd)), limits_(limits) {}
  ~LocalSubtransport() override { (void)close(); }

  std::expected<std::unique_ptr<SubtransportStream>, TransportError> action(const std::string& url,
                                                                            git_smart_service_t service) override {
    if (service != GIT_SERVICE_RECEIVEPACK_LS && service != GIT_SERVICE_RECEIVEPACK)
      return std::unexpected(TransportError{-1, GIT_ERROR_NET, "the local push transport only pushes"});
    auto path = local_repository_path(url);
    if (!path) return std::unexpected(TransportError{-1, GIT_ERROR_NET, "not a local repository: " + url});
    if (child_) return std::unexpected(TransportError{-1, GIT_ERROR_NET, "local git-receive-pack is already running"});
    auto child = PipedChild::start("git", {"receive-pack", *path}, cwd_);
    if (!child)
      return std::unexpected(TransportError{-1, GIT_ERROR_NET, "cannot run git-receive-pack: " + child.error()});
    child_ = std::make_shared<PipedChild>(std::move(*child));
    return std::make_unique<LocalStream>(child_, limits_);
  }

  // Closing its input ends receive-pack; its post-receive hooks run before it exits.
  std::expected<void, TransportError> close() override {
    if (child_) child_->finish(limits_.local_finish);
    child_.reset();
    return {};
  }

 private:
  std::string cwd_;
  TimeLimits limits_;
  std::shared_ptr<PipedChild> child_;
};

}  // namespace

std::optional<std::string> local_repository_path(std::string_view url) {
  if (url.starts_with("file://")) return std::string(url.substr(7));
  if (url.find("://") != std::string_view::npos || url.empty()) return std::nullopt;
  const auto colon = url.find(':');
  if (colon != std::string_view::npos && colon < url.find('/')) return std::nullopt;
  return std::string(url);
}

int local_receive_pack_transport(git_transport** out, git_remote* owner, void*) {
  git_repository* repo = git_remote_owner(owner);
  const char* workdir = repo != nullptr ? git_repository_workdir(repo) : nullptr;
  const char* gitdir = repo != nullptr ? git_repository_path(repo) : nullptr;
  std::string cwd = workdir != nullptr ? workdir : gitdir != nullptr ? gitdir : "";
  return make_smart_transport(out, owner, std::make_unique<LocalSubtransport>(std::move(cwd), time_limits()), 0);
}

}  // namespace selvane::remote
