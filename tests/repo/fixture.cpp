/*
 * Support for repository tests: shell commands run through popen with arguments quoted for sh, and
 * temporary directories are removed on destruction. Repositories are made and inspected with the
 * git CLI, commit histories are written as fast-import streams, and loopback TCP helpers are
 * provided. TestRepo owns a TempDir and sends every git call through run_shell, so each check runs
 * against real git behaviour. HistoryStream only accumulates text, and nothing reaches a
 * repository until fast_import writes that text to a file and feeds it to git. The scenario
 * builders chain TestRepo calls in an order that leaves the repository in one named state.
 */
#include "fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace selvane::test {

void isolate_environment() {
  // Static, so the home folder is made on the first call, reused by later calls, and removed only
  // when the process exits.
  static TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // Any of these, inherited from the caller's shell, would send git or the program to another
  // repository, sample or display setting.
  for (const char* v : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "SELVANE_SAMPLE", "SELVANE_REPO",
                        "SELVANE_SCREEN", "SELVANE_SPLIT", "SELVANE_FLAP_OPEN", "QT_SCALE_FACTOR"})
    ::unsetenv(v);
}

// Everything goes inside single quotes, where sh expands nothing. An embedded quote closes the
// string, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string sh_quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// getline splits on "\n" only, so "a\n\nb\n" gives {"a", "b"} and a "\r" would stay on its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Only line feeds and spaces are stripped, so a trailing "\r" or tab survives.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Reading to end of file before pclose lets the command finish writing. Status 127 means popen
// itself failed, and 128 means the command did not exit normally, for example on a signal.
CommandResult run_shell(const std::string& command_line) {
  CommandResult result;
  FILE* pipe = ::popen(command_line.c_str(), "r");
  if (pipe == nullptr) return {127, {}};
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) result.out.append(buf, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return result;
}

TempDir::TempDir() {
  // mkdtemp rewrites the XXXXXX in place in the string's buffer, which is why data() is passed and
  // tmpl is then the real name.
  std::string tmpl = (std::filesystem::temp_directory_path() / "selvane-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Canonical, so that paths compare equal to what libgit2 reports.
  path_ = std::filesystem::canonical(tmpl).string();
}

// The error_code overload keeps the destructor from throwing, and a failed removal is ignored.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TestRepo::TestRepo() {
  git("init -q -b main");
  git("config user.name 'Ada Lovelace'");
  git("config user.email ada@example.com");
  // With autocrlf off, the bytes a test writes are the bytes git stores, whatever the environment
  // says.
  git("config core.autocrlf false");
}

CommandResult TestRepo::try_git(const std::string& args) const {
  // Only the root is quoted here, so callers must quote any path or message inside args
  // themselves.
  return run_shell("git -C " + sh_quote(root()) + " " + args);
}

std::string TestRepo::git(const std::string& args) const {
  auto result = try_git(args);
  // EXPECT, not ASSERT: a failing command marks the test failed but lets it go on with whatever
  // output came back.
  EXPECT_EQ(result.status, 0) << "git " << args;
  return result.out;
}

void TestRepo::write(const std::string& path, const std::string& content) const {
  const auto full = std::filesystem::path(root()) / path;
  std::filesystem::create_directories(full.parent_path());
  // Binary mode writes the content byte for byte, with no newline translation.
  std::ofstream(full, std::ios::binary) << content;
}

std::string TestRepo::read(const std::string& path) const {
  std::ifstream in(std::filesystem::path(root()) / path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TestRepo::exists(const std::string& path) const {
  // symlink_status does not follow links, so a dangling symlink still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(root()) / path));
}

std::string TestRepo::commit_file(const std::string& path, const std::string& content, const std::string& message) {
  write(path, content);
  git("add -- " + sh_quote(path));
  git("commit -q -m " + sh_quote(message));
  // rev-parse prints the id with a line feed, and trimmed removes it.
  return trimmed(git("rev-parse HEAD"));
}

}  // namespace selvane::test

namespace selvane::test {

int HistoryStream::commit(const std::string& ref, const std::vector<int>& parents, const std::string& message) {
  // Each commit is a minute after the last, starting one minute after the initial time. commit_at
  // does not move this counter.
  time_ += 60;
  return commit_at(ref, parents, message, time_);
}

void HistoryStream::point(const std::string& ref, int mark) {
  // The blank line closes the reset command in the stream.
  text_ += "reset " + ref + "\nfrom :" + std::to_string(mark) + "\n\n";
}

int HistoryStream::commit_at(const std::string& ref, const std::vector<int>& parents, const std::string& message,
                             long long time) {
  // Marks count up from 1 and are returned so later commits can name them as parents.
  const int mark = next_mark_++;
  // fast-import would otherwise continue the ref's current tip.
  if (parents.empty()) text_ += "reset " + ref + "\n";
  const std::string content = "content of commit " + std::to_string(mark) + "\n";
  text_ += "commit " + ref + "\nmark :" + std::to_string(mark) + "\n";
  text_ += "committer Ada Lovelace <ada@example.com> " + std::to_string(time) + " +0000\n";
  // fast-import's data length is a byte count, which size() gives even for multibyte messages.
  text_ += "data " + std::to_string(message.size()) + "\n" + message + "\n";
  for (size_t i = 0; i < parents.size(); ++i)
    text_ += (i == 0 ? "from :" : "merge :") + std::to_string(parents[i]) + "\n";
  // The file's content names the commit's mark, so every commit has a distinct tree.
  text_ += "M 100644 inline file.txt\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
  return mark;
}

void fast_import(const TestRepo& repo, const std::string& stream) {
  // Writing the stream inside .git keeps it out of the working tree's status, and it is removed
  // after the import.
  const std::string file = repo.root() + "/.git/import-stream";
  std::ofstream(file, std::ios::binary) << stream;
  repo.git("fast-import --quiet < " + sh_quote(file));
  std::filesystem::remove(file);
}

}  // namespace selvane::test

namespace selvane::test {

namespace {

// A TCP socket bound to a port of the system's choice on 127.0.0.1, and that
// port. A test cannot go on without one: failing to get it is an exception.
std::pair<int, int> bound_loopback_socket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  // Zeroed, so the port is 0 and bind lets the kernel choose one, which getsockname then reads
  // back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    throw std::runtime_error(std::string("no free port on 127.0.0.1: ") + std::strerror(error));
  }
  return {fd, ntohs(addr.sin_port)};
}

}  // namespace

int free_tcp_port() {
  const auto [fd, port] = bound_loopback_socket();
  ::close(fd);
  return port;
}

bool wait_for_port(int port) {
  // 300 tries, 20 ms apart, give the six seconds the header promises. A new socket is made on
  // every try because a socket whose connect failed is not reused.
  for (int i = 0; i < 300; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (up) return true;
    ::usleep(20000);
  }
  return false;
}

}  // namespace selvane::test

namespace selvane::test {

SilentListener::SilentListener() {
  std::tie(fd_, port_) = bound_loopback_socket();
  // With a backlog of 4 and no accept, connections complete in the kernel's queue while nothing is
  // ever read or written.
  if (::listen(fd_, 4) != 0) {
    const int error = errno;
    ::close(fd_);
    throw std::runtime_error(std::string("listen: ") + std::strerror(error));
  }
}

SilentListener::~SilentListener() { ::close(fd_); }

void plant_damaged_discard_record(const TestRepo& repo) {
  // Trees are built bottom-up: an executable blob as hooks/pre-commit, wrapped in .git and then in
  // before/. The commit on that tree is pointed to by refs/selvane/discarded.
  const auto planted = run_shell("cd " + sh_quote(repo.root()) +
                                 " && b=$(echo hook | git hash-object -w --stdin)"
                                 " && h=$(printf '100755 blob %s\\tpre-commit\\n' $b | git mktree)"
                                 " && g=$(printf '040000 tree %s\\thooks\\n' $h | git mktree)"
                                 " && d=$(printf '040000 tree %s\\t.git\\n' $g | git mktree)"
                                 " && r=$(printf '040000 tree %s\\tbefore\\n' $d | git mktree)"
                                 " && c=$(git commit-tree $r -m 'Discard changes to a.txt' -m 'Selvane-Discard: done')"
                                 " && git update-ref refs/selvane/discarded $c");
  ASSERT_EQ(planted.status, 0);
}

void add_origin_with_maint(TestRepo& repo) {
  repo.commit_file("f.txt", "base\n", "base");
  repo.git("checkout -q -b maint");
  repo.commit_file("g.txt", "maint\n", "on maint");
  repo.git("checkout -q main");
  // The bare clone inside .git stays out of the working tree. Fetching after adding the remote
  // creates origin/maint.
  repo.git("clone -q --bare . .git/origin.git");
  repo.git("remote add origin " + sh_quote(repo.root() + "/.git/origin.git"));
  repo.git("fetch -q origin");
  // -D because maint's commit is not merged into main, which would make -d refuse.
  repo.git("branch -q -D maint");
}

void make_merge_waiting_for_commit(TestRepo& repo) {
  repo.commit_file("f.txt", "base\n", "base");
  repo.git("checkout -q -b topic");
  repo.commit_file("f.txt", "topic\n", "topic");
  repo.git("checkout -q main");
  repo.commit_file("f.txt", "main\n", "main");
  // try_git because the conflicted merge exits non-zero, which git() would count as a test
  // failure.
  repo.try_git("merge -q topic >/dev/null 2>&1");
  repo.write("f.txt", "both\n");
  repo.git("add f.txt");
}

}  // namespace selvane::test

namespace selvane::test {

// The unsigned char cast keeps isalnum defined for bytes above 127, and "a-b.c" becomes "a_b_c".
std::string param_name(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

}  // namespace selvane::test
