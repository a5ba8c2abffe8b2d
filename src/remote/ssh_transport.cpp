#include "remote/ssh_transport.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "remote/cancellation.h"
#include "remote/known_hosts.h"
#include "remote/ssh_target.h"
#include "remote/time_limits.h"
#include "remote/transport_adapter.h"
#include "remote/transport_seam.h"
#include "repo/git/git_handles.h"
#include "repo/text.h"

namespace selvane::remote {
namespace {

using clock = std::chrono::steady_clock;
constexpr const char* kCustomCommand = "custom SSH commands are unsupported by the built-in SSH transport";

struct SessionDeleter {
  void operator()(ssh_session s) const {
    ssh_disconnect(s);
    ssh_free(s);
  }
};
using SessionPtr = std::unique_ptr<ssh_session_struct, SessionDeleter>;
struct ChannelDeleter {
  void operator()(ssh_channel c) const { ssh_channel_free(c); }
};
using ChannelPtr = std::unique_ptr<ssh_channel_struct, ChannelDeleter>;
// libssh keeps its timeout as whole seconds plus microseconds.
void set_timeout(ssh_session s, std::chrono::milliseconds limit) {
  long seconds = static_cast<long>(limit.count() / 1000);
  long micros = static_cast<long>(limit.count() % 1000) * 1000;
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &seconds);
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT_USEC, &micros);
}

struct KeyDeleter {
  void operator()(ssh_key k) const { ssh_key_free(k); }
};

std::optional<std::string> home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return std::string(pw->pw_dir);
  return std::nullopt;
}

bool agent_reachable() {
  const char* path = std::getenv("SSH_AUTH_SOCK");
  if (path == nullptr || *path == '\0') return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The server key as known_hosts names it: the algorithm from the blob itself.
std::expected<ServerKey, std::string> server_key(ssh_session s) {
  ssh_key raw = nullptr;
  if (ssh_get_server_publickey(s, &raw) != SSH_OK) return std::unexpected(std::string(ssh_get_error(s)));
  std::unique_ptr<ssh_key_struct, KeyDeleter> key(raw);
  char* b64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key.get(), &b64) != SSH_OK) return std::unexpected("cannot read the server key");
  auto blob = base64_decode(b64);
  ssh_string_free_char(b64);
  if (!blob || blob->size() < 4) return std::unexpected("cannot read the server key");
  const auto* p = reinterpret_cast<const unsigned char*>(blob->data());
  const size_t len = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
  if (len + 4 > blob->size()) return std::unexpected("cannot read the server key");
  return ServerKey{blob->substr(4, len), *blob};
}

struct Session {
  std::mutex lock;
  TimeLimits limits;
  SessionPtr ssh;
  ChannelPtr channel;
  std::string pending;
  size_t position = 0;
  bool closed = false;
  bool exec_refused = false;
  // A command killed by a signal sends no exit status, only the signal: the
  // end of its output is then a failure, never a clean end of the stream.
  bool exit_signal = false;
  ssh_channel_callbacks_struct callbacks{};
};

void note_exit_signal(ssh_session, ssh_channel, const char*, int, const char*, const char*, void* userdata) {
  static_cast<Session*>(userdata)->exit_signal = true;
}

// libssh keeps the callbacks' address: they live in the session beside the channel.
void watch_exit_signal(Session& s) {
  s.callbacks.userdata = &s;
  s.callbacks.channel_exit_signal_function = note_exit_signal;
  ssh_callbacks_init(&s.callbacks);
  ssh_set_channel_callbacks(s.channel.get(), &s.callbacks);
}

constexpr const char* kTimedOut = "SSH connection or authentication timed out";

// One limit for connection, host key, authentication and channel together:
// libssh's time-out is per call, so each call gets what is left.
class ConnectBudget {
 public:
  explicit ConnectBudget(std::chrono::milliseconds limit) : started_(clock::now()), limit_(limit) {}
  std::chrono::milliseconds limit() const { return limit_; }
  // Gives the session's next call what is left; false when nothing is.
  bool spend_on(ssh_session s) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit_ - (clock::now() - started_));
    if (left.count() <= 0) return false;
    set_timeout(s, left);
    return true;
  }
  // libssh reports a time-out as a plain error, or as a refusal: a failure
  // that came near the limit is taken for one.
  bool timed_out() const {
    const auto margin = std::min<std::chrono::milliseconds>(limit_ / 2, std::chrono::milliseconds(500));
    return clock::now() - started_ >= limit_ - margin;
  }
  std::string failure(ssh_session s) const { return timed_out() ? kTimedOut : ssh_get_error(s); }

 private:
  clock::time_point started_;
  std::chrono::milliseconds limit_;
};

std::expected<SessionPtr, std::string> connect_to(const SshTarget& t, const ConnectBudget& budget) {
  SessionPtr ssh(ssh_new());
  if (!ssh) return std::unexpected("cannot create an SSH session");
  const unsigned int port = t.port;
  int no = 0;
  ssh_options_set(ssh.get(), SSH_OPTIONS_PROCESS_CONFIG, &no);  // ~/.ssh/config may not steer us
  ssh_options_set(ssh.get(), SSH_OPTIONS_HOST, t.host.c_str());
  ssh_options_set(ssh.get(), SSH_OPTIONS_PORT, &port);
  ssh_options_set(ssh.get(), SSH_OPTIONS_USER, t.user.c_str());
  // The goodbye's words (libssh sends reason 11 with an empty language tag).
  ssh_session_set_disconnect_message(ssh.get(), "Git operation finished");
  set_timeout(ssh.get(), budget.limit());
  if (ssh_connect(ssh.get()) != SSH_OK) return std::unexpected(budget.failure(ssh.get()));
  return ssh;
}

// Host trust comes before anything of the user's is offered to the server.
std::expected<void, std::string> trust_server(ssh_session s, const SshTarget& t, const std::string& known_hosts) {
  std::ifstream in(known_hosts, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  if (!in || !is_valid_utf8(text.str()))
    return std::unexpected("cannot read ~/.ssh/known_hosts; trust the server explicitly first");
  auto key = server_key(s);
  if (!key) return std::unexpected(key.error());
  return check_known_hosts(text.str(), t.host, t.port, *key);
}

std::expected<void, std::string> authenticate_with_agent(ssh_session s, const ConnectBudget& budget) {
  if (!agent_reachable()) return std::unexpected("cannot connect to SSH agent");
  if (!budget.spend_on(s)) return std::unexpected(kTimedOut);
  const int auth = ssh_userauth_agent(s, nullptr);
  // An identity whose answer did not come in time is reported as refused,
  // so the clock decides first.
  if (auth != SSH_AUTH_SUCCESS && budget.timed_out()) return std::unexpected(kTimedOut);
  if (auth == SSH_AUTH_ERROR) return std::unexpected(budget.failure(s));
  if (auth != SSH_AUTH_SUCCESS) return std::unexpected("SSH agent has no accepted public-key identity");
  return {};
}

std::expected<ChannelPtr, std::string> open_channel(ssh_session s, const ConnectBudget& budget) {
  if (!budget.spend_on(s)) return std::unexpected(kTimedOut);
  ChannelPtr channel(ssh_channel_new(s));
  if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK) return std::unexpected(budget.failure(s));
  return channel;
}

class SshStream : public SubtransportStream {
 public:
  explicit SshStream(std::shared_ptr<Session> s) : session_(std::move(s)) {}

  std::expected<size_t, StreamError> read(char* buffer, size_t size) override {
    if (size == 0) return 0;
    std::lock_guard guard(session_->lock);
    Session& s = *session_;
    if (s.position < s.pending.size()) return take_pending(buffer, size);
    if (s.closed) return 0;
    if (s.exec_refused) return std::unexpected(StreamError{"remote rejected or terminated the Git command"});
    const auto deadline = clock::now() + s.limits.ssh_stream;
    while (true) {
      const int left =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count());
      if (left <= 0) return std::unexpected(StreamError{"SSH read timed out"});
      if (cancel_requested()) return std::unexpected(StreamError{"SSH read cancelled"});
      // Short waits: libssh's poll does not always wake for an end of file
      // that arrives while it waits, and an ended command must end the read.
      const int available = ssh_channel_poll_timeout(s.channel.get(), std::min(left, 200), 0);
      if (available == SSH_ERROR) return std::unexpected(StreamError{ssh_get_error(s.ssh.get())});
      if (available == SSH_EOF) return end_of_stream();
      if (available == 0) {
        if (ssh_channel_is_eof(s.channel.get()) || ssh_channel_is_closed(s.channel.get())) return end_of_stream();
        continue;  // nothing yet: keep waiting until the limit
      }
      s.pending.resize(static_cast<size_t>(available));
      const int n = ssh_channel_read(s.channel.get(), s.pending.data(), static_cast<uint32_t>(available), 0);
      if (n < 0) return std::unexpected(StreamError{ssh_get_error(s.ssh.get())});
      s.pending.resize(static_cast<size_t>(n));
      s.position = 0;
      if (n > 0) return take_pending(buffer, size);
    }
  }

  std::expected<size_t, StreamError> write(const char* data, size_t size) override {
    if (size == 0) return 0;
    std::lock_guard guard(session_->lock);
    Session& s = *session_;
    if (s.closed) return std::unexpected(StreamError{"SSH session is closed"});
    set_timeout(s.ssh.get(), s.limits.ssh_stream);
    const auto start = clock::now();
    const int n = ssh_channel_write(s.channel.get(), data, static_cast<uint32_t>(size));
    if (n == SSH_ERROR) {
      if (clock::now() - start >= s.limits.ssh_stream) return std::unexpected(StreamError{"SSH write timed out"});
      return std::unexpected(StreamError{ssh_get_error(s.ssh.get())});
    }
    return static_cast<size_t>(n);
  }

 private:
  size_t take_pending(char* buffer, size_t size) {
    Session& s = *session_;
    const size_t n = std::min(size, s.pending.size() - s.position);
    std::copy_n(s.pending.data() + s.position, n, buffer);
    s.position += n;
    return n;
  }

  std::expected<size_t, StreamError> end_of_stream() {
    Session& s = *session_;
    // The exit status decides whether the end is a failure. The server sends
    // the end of the data before the status or signal, so the signal is
    // looked at only once libssh has waited for the one or the other (or for
    // the channel to close).
    const int status = ssh_channel_get_exit_status(s.channel.get());
    if (s.exit_signal) return std::unexpected(StreamError{"remote rejected or terminated the Git command"});
    if (status > 0)
      return std::unexpected(StreamError{"remote Git command exited with status " + std::to_string(status)});
    return 0;
  }

  std::shared_ptr<Session> session_;
};

class SshSubtransport : public Subtransport {
 public:
  SshSubtransport(std::optional<std::string> configured_user, TimeLimits limits)
      : configured_user_(std::move(configured_user)), limits_(limits) {}
  ~SshSubtransport() override { (void)close(); }

  std::expected<std::unique_ptr<SubtransportStream>, TransportError> action(const std::string& url,
                                                                            git_smart_service_t service) override {
    auto target = parse_ssh_target(url, service, UserSources::from_environment(configured_user_));
    if (!target) return fail(target.error());
    auto session = connect(*target);
    if (!session) return fail(session.error());
    std::lock_guard guard(slot_lock_);
    if (slot_) return std::unexpected(TransportError{-1, GIT_ERROR_NONE, "SSH session is already open"});
    slot_ = *session;
    return std::make_unique<SshStream>(std::move(*session));
  }

  std::expected<void, TransportError> close() override {
    std::shared_ptr<Session> session;
    {
      std::lock_guard guard(slot_lock_);
      session = std::move(slot_);
      slot_.reset();
    }
    if (!session) return {};
    std::lock_guard guard(session->lock);
    if (!session->closed) {
      session->closed = true;
      set_timeout(session->ssh.get(), session->limits.ssh_close);
      ssh_channel_send_eof(session->channel.get());
      ssh_channel_close(session->channel.get());
      // ssh_disconnect sends the disconnect message (by application) and frees
      // the session's channels, ours included. It closes the socket right
      // after queueing the message, and libssh queues instead of writing
      // until its poll has seen the socket writable; marking it writable
      // first makes the message go out before the close.
      ssh_set_fd_towrite(session->ssh.get());
      ssh_disconnect(session->ssh.get());
      (void)session->channel.release();
    }
    return {};
  }

 private:
  static std::unexpected<TransportError> fail(const std::string& message) {
    return std::unexpected(TransportError{-1, GIT_ERROR_NONE, "SSH: " + message});
  }

  std::expected<std::shared_ptr<Session>, std::string> connect(const SshTarget& t) {
    const ConnectBudget budget(limits_.ssh_connect);
    const auto home = home_directory();
    if (!home) return std::unexpected("no home directory for SSH host trust");
    auto ssh = connect_to(t, budget);
    if (!ssh) return std::unexpected(ssh.error());
    if (auto trusted = trust_server(ssh->get(), t, *home + "/.ssh/known_hosts"); !trusted)
      return std::unexpected(trusted.error());
    if (auto authenticated = authenticate_with_agent(ssh->get(), budget); !authenticated)
      return std::unexpected(authenticated.error());
    auto channel = open_channel(ssh->get(), budget);
    if (!channel) return std::unexpected(channel.error());
    auto session = std::make_shared<Session>();
    session->limits = limits_;
    session->ssh = std::move(*ssh);
    session->channel = std::move(*channel);
    watch_exit_signal(*session);
    if (!budget.spend_on(session->ssh.get())) return std::unexpected(kTimedOut);
    // A refused command is reported by the first read, as the stream's error.
    session->exec_refused = ssh_channel_request_exec(session->channel.get(), t.command.c_str()) != SSH_OK;
    if (session->exec_refused && budget.timed_out()) return std::unexpected(kTimedOut);
    return session;
  }

  std::optional<std::string> configured_user_;
  TimeLimits limits_;
  std::mutex slot_lock_;
  std::shared_ptr<Session> slot_;
};

}  // namespace

int ssh_transport_factory(git_transport** out, git_remote* owner, void*) {
  auto config = TransportContext::current_configuration();
  if (!config) return record_error({-1, GIT_ERROR_NONE, config.error()});
  git_config* snap = config->get();
  GitBuf value;
  // Any value at all, the empty text included, names a program we will not run.
  if (git_config_get_string_buf(&value.buf, snap, "core.sshCommand") == 0 ||
      std::getenv("GIT_SSH_COMMAND") != nullptr || std::getenv("GIT_SSH") != nullptr)
    return record_error({-1, GIT_ERROR_NONE, kCustomCommand});
  std::optional<std::string> configured_user;
  GitBuf user;
  if (git_config_get_string_buf(&user.buf, snap, "credential.username") == 0) configured_user = user.str();
  config->reset();
  return make_smart_transport(out, owner, std::make_unique<SshSubtransport>(std::move(configured_user), time_limits()),
                              0);
}

}  // namespace selvane::remote
