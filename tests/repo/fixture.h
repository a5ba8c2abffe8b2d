#pragma once
// Fresh repositories in temporary folders, built with the git CLI, which also
// serves as the oracle for what a change did.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvane::test {

// Gives the test process a HOME of its own, no system Git configuration,
// English texts and none of the variables that would point Git or Selvane
// elsewhere: the user's settings on this machine can change no result.
void isolate_environment();

// Quotes one word for sh.
std::string sh_quote(const std::string& word);

struct CommandResult {
  int status = 0;
  std::string out;
};
// Runs a shell command line, capturing standard output (standard error passes through).
CommandResult run_shell(const std::string& command_line);
// The text without its trailing line feeds and spaces, as git prints one value.
std::string trimmed(std::string s);
// The non-empty lines of a command's output.
std::vector<std::string> lines_of(const std::string& text);
// A name for a parameterised case: what is not a letter or digit becomes "_".
std::string param_name(std::string text);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class TestRepo {
 public:
  // A new repository with an identity, on branch "main", no commits.
  TestRepo();
  const std::string& root() const { return dir_.path(); }
  // Runs "git <args>" in the repository; a failure fails the test. Returns stdout.
  std::string git(const std::string& args) const;
  // Runs it and returns the status without failing the test.
  CommandResult try_git(const std::string& args) const;
  void write(const std::string& path, const std::string& content) const;
  std::string read(const std::string& path) const;
  bool exists(const std::string& path) const;
  // Writes, stages and commits one file; returns the new commit id.
  std::string commit_file(const std::string& path, const std::string& content, const std::string& message);

 private:
  TempDir dir_;
};

// A discard record planted with git itself, as a hostile repository would
// carry one: finished, and its before/ holding .git/hooks/pre-commit.
void plant_damaged_discard_record(const TestRepo& repo);

// A first commit on main, and an origin (a bare copy inside .git) whose
// maint has one more commit; no local maint.
void add_origin_with_maint(TestRepo& repo);

// main and topic both change f.txt; `git merge topic` stopped on the
// conflict, which is resolved and staged: the merge waits for its commit.
void make_merge_waiting_for_commit(TestRepo& repo);

}  // namespace selvane::test

namespace selvane::test {

// Builds a git fast-import stream of commits on one file, one commit a minute.
class HistoryStream {
 public:
  // Appends a commit to `ref` with the given parents (marks, first one is
  // "from"); returns its mark. Parents may be empty for a root commit.
  int commit(const std::string& ref, const std::vector<int>& parents, const std::string& message);
  // The same with an explicit commit time, for histories with equal times or clock skew.
  int commit_at(const std::string& ref, const std::vector<int>& parents, const std::string& message, long long time);
  // Points `ref` (a branch, a remote-tracking branch, a tag) at a commit.
  void point(const std::string& ref, int mark);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int next_mark_ = 1;
  long long time_ = 1700000000;
};

// Feeds a stream to "git fast-import" in the repository.
void fast_import(const TestRepo& repo, const std::string& stream);

// A TCP port on 127.0.0.1 that nothing listens on right now.
int free_tcp_port();
// Waits (up to six seconds) until something accepts connections on the port.
bool wait_for_port(int port);

// A TCP listener on 127.0.0.1 that accepts connections and never says anything.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace selvane::test
