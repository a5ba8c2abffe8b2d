// The libgit2 side of the driver filter: which paths it takes (check), the
// stream that collects a file and converts it on close, and the sessions that
// keep long-running filter processes up. What runs and how is git's
// convert.c: apply_filter() and the required-driver checks around it.
#include "repo/git/filter_driver.h"

#include <git2.h>
#include <git2/sys/filter.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "repo/git/filter_command.h"
#include "repo/git/filter_process.h"
#include "repo/git/git_handles.h"
#include "repo/git/planned_filter.h"
#include "repo/op_error.h"

namespace selvane {

namespace {

// filter.<name>.* as git reads it. A `process` entry, even an empty one,
// takes the place of `clean` and `smudge`.
struct Driver {
  std::string name;
  std::optional<std::string> clean, smudge, process;
  bool required = false;
};

// Every driver a repository's configuration names, by name.
using DriverTable = std::map<std::string, Driver>;

}  // namespace

// What one session keeps: the long-running processes, by working tree and
// command, and each repository's drivers, read once.
struct FilterSession::State {
  std::map<std::pair<std::string, std::string>, std::unique_ptr<filter::FilterProcess>> processes;
  struct Drivers {
    const git_repository* repo;
    std::string git_dir;  // a handle freed and another opened at its address is told apart
    DriverTable table;
  };
  std::vector<Drivers> drivers;
};

namespace {

thread_local FilterSession::State* t_session = nullptr;

// What the filter was told in `check` for one file.
struct Plan {
  Driver driver;
  bool smudge = false;  // towards the working tree
  std::string cwd;      // the top of the working tree (the git folder when there is none)
};

std::optional<std::string> config_string(git_config* config, const std::string& key) {
  GitBuf value;
  if (git_config_get_string_buf(&value.buf, config, key.c_str()) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  return value.str();
}

Driver driver_from(git_config* config, const std::string& name) {
  const std::string prefix = "filter." + name + ".";
  Driver d;
  d.name = name;
  d.clean = config_string(config, prefix + "clean");
  d.smudge = config_string(config, prefix + "smudge");
  d.process = config_string(config, prefix + "process");
  int required = 0;
  if (git_config_get_bool(&required, config, (prefix + "required").c_str()) == 0)
    d.required = required != 0;
  else
    git_error_clear();
  return d;
}

// git makes a driver of every name any filter.<name>.<key> entry gives.
DriverTable configured_drivers(git_repository* repo) {
  DriverTable table;
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) != 0) {
    git_error_clear();
    return table;
  }
  ConfigPtr config(raw);
  git_config_iterator* it_raw = nullptr;
  if (git_config_iterator_glob_new(&it_raw, config.get(), "^filter\\.") != 0) {
    git_error_clear();
    return table;
  }
  const std::unique_ptr<git_config_iterator, decltype(&git_config_iterator_free)> it(it_raw, git_config_iterator_free);
  git_config_entry* entry = nullptr;
  while (git_config_next(&entry, it.get()) == 0) {
    const std::string key = entry->name;
    const size_t last = key.rfind('.');
    if (last <= 7) continue;  // "filter.<key>" names no driver
    std::string name = key.substr(7, last - 7);
    if (!table.contains(name)) table.emplace(name, Driver{});
  }
  git_error_clear();
  for (auto& [name, driver] : table) driver = driver_from(config.get(), name);
  return table;
}

// The repository's drivers: read once per session, or for every file
// without one.
const DriverTable& drivers_of(git_repository* repo, DriverTable& scratch) {
  const char* git_dir = git_repository_path(repo);
  if (t_session == nullptr) return scratch = configured_drivers(repo);
  for (const auto& known : t_session->drivers)
    if (known.repo == repo && known.git_dir == git_dir) return known.table;
  t_session->drivers.push_back({repo, git_dir, configured_drivers(repo)});
  return t_session->drivers.back().table;
}

// The file's `filter` attribute, looked up as libgit2 looks up a filter's
// attributes; none unless it names a driver.
Result<std::optional<std::string>> filter_attribute(git_repository* repo, const git_filter_source* src,
                                                    const char* path) {
  git_attr_options options = GIT_ATTR_OPTIONS_INIT;
  const uint32_t flags = git_filter_source_flags(src);
  if (flags & GIT_FILTER_NO_SYSTEM_ATTRIBUTES) options.flags |= GIT_ATTR_CHECK_NO_SYSTEM;
  if (flags & GIT_FILTER_ATTRIBUTES_FROM_HEAD) options.flags |= GIT_ATTR_CHECK_INCLUDE_HEAD;
  const char* value = nullptr;
  if (int rc = git_attr_get_ext(&value, repo, &options, path, "filter"); rc < 0)
    return std::unexpected(OpError::from_git(rc));
  // `filter`, `-filter` and an unset attribute name no driver.
  if (git_attr_value(value) != GIT_ATTR_VALUE_STRING) return std::nullopt;
  return std::string(value);
}

// Whether git would run anything for this direction: a non-empty process,
// else a non-empty clean or smudge command.
bool runs_something(const Driver& d, bool smudge) {
  if (d.process) return !d.process->empty();
  const auto& command = smudge ? d.smudge : d.clean;
  return command && !command->empty();
}

std::string trimmed_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// What git writes on its standard error as it goes on with the file unchanged.
void tell(const std::string& said) {
  if (!said.empty()) std::fwrite(said.data(), 1, said.size(), stderr);
}

struct Conversion {
  bool ok = false;
  std::string bytes;
  std::string said;  // the filter's standard error
  std::string why;   // git's "error:" lines, for a failure
};

Conversion run_command(const Plan& plan, const std::string& command, const std::string& path,
                       const std::string& input) {
  auto out = filter::run_single_shot(command, path, plan.cwd, input);
  if (!out) {
    // git reports the status, then again that the filter failed.
    const std::string& said = out.error().said;
    return {false, {}, said, "error: " + out.error().why + "\nerror: external filter '" + command + "' failed\n"};
  }
  return {true, std::move(out->bytes), std::move(out->said), {}};
}

std::vector<std::string> process_words(const std::string& command) {
  const char* path_variable = std::getenv("PATH");
  return filter::driver_words(command, filter::git_exec_path(), path_variable ? path_variable : "");
}

Conversion run_process(const Plan& plan, const std::string& command, const std::string& path,
                       const std::string& input) {
  const filter::Capability wanted = plan.smudge ? filter::Smudge : filter::Clean;
  FilterSession::State* session = t_session;
  const auto key = std::make_pair(plan.cwd, command);
  std::unique_ptr<filter::FilterProcess> own;
  filter::FilterProcess* process = nullptr;
  if (session != nullptr)
    if (auto found = session->processes.find(key); found != session->processes.end()) process = found->second.get();
  if (process == nullptr) {
    auto started = filter::FilterProcess::start(process_words(command), plan.cwd);
    if (!started)
      return {false,
              {},
              {},
              "error: " + started.error() + "\nerror: initialization for subprocess '" + command + "' failed\n"};
    own = std::make_unique<filter::FilterProcess>(std::move(*started));
    process = own.get();
    if (session != nullptr) session->processes[key] = std::move(own);
  }
  // A process of this file alone ends with it; one of a session is stopped
  // only when it broke the protocol, as git stops and restarts it then.
  auto stop = [&] {
    if (own)
      own.reset();
    else if (session != nullptr)
      session->processes.erase(key);
  };
  if (!process->can(wanted)) {
    if (own) own->finish();
    return {};
  }
  auto reply = process->run(wanted, path, input);
  Conversion result;
  result.said = process->new_error_output();
  if (!reply) {
    result.why = "error: " + reply.error() + "\nerror: external filter '" + command + "' failed\n";
    stop();
    return result;
  }
  if (reply->status == "success") {
    result.ok = true;
    result.bytes = std::move(reply->content);
  } else if (reply->status == "abort") {
    // A permanent problem: git sends no more files of this kind to it.
    process->drop(wanted);
  } else if (reply->status != "error") {
    result.why = "error: external filter '" + command + "' failed\n";
    stop();
    return result;
  }
  if (own) own->finish();
  return result;
}

// git's apply_filter(), then the required-driver verdict of convert_to_git()
// and convert_to_working_tree(): converted bytes, the content as it came for
// a driver that may fail, or the failure of a required one.
std::expected<std::string, std::string> convert(const Plan& plan, const std::string& path, std::string input) {
  const Driver& d = plan.driver;
  Conversion done;
  if (runs_something(d, plan.smudge)) {
    done = d.process ? run_process(plan, *d.process, path, input)
                     : run_command(plan, plan.smudge ? *d.smudge : *d.clean, path, input);
  }
  if (done.ok) {
    tell(done.said);
    return std::move(done.bytes);
  }
  if (!d.required) {
    tell(done.said + done.why);
    return input;
  }
  std::string why =
      plan.smudge ? path + ": smudge filter " + d.name + " failed" : path + ": clean filter '" + d.name + "' failed";
  if (std::string said = trimmed_end(done.said); !said.empty()) why += ": " + said;
  return std::unexpected(why);
}

// libgit2 looks up a filter's attributes for every file it converts, before
// asking the filter: on a tree where every file must be hashed again that
// look-up was a sixth of a load. So the filter names no attribute and looks
// `filter` up itself, only in a repository that configures a driver at all
// (where none is configured git runs none, whatever the attributes say).
int driver_check(git_filter*, void** payload, const git_filter_source* src, const char**) {
  try {
    git_repository* repo = git_filter_source_repo(src);
    const char* path = git_filter_source_path(src);
    if (repo == nullptr || path == nullptr) return GIT_PASSTHROUGH;
    DriverTable scratch;
    const DriverTable& drivers = drivers_of(repo, scratch);
    if (drivers.empty()) return GIT_PASSTHROUGH;
    auto name = filter_attribute(repo, src, path);
    if (!name) {
      git_error_set_str(GIT_ERROR_FILTER, name.error().full_text().c_str());
      return -1;
    }
    if (!*name) return GIT_PASSTHROUGH;
    const auto driver = drivers.find(**name);
    if (driver == drivers.end()) return GIT_PASSTHROUGH;
    const bool smudge = git_filter_source_mode(src) == GIT_FILTER_TO_WORKTREE;
    // A required driver with nothing to run still takes the file: it fails it.
    if (!runs_something(driver->second, smudge) && !driver->second.required) return GIT_PASSTHROUGH;
    const char* workdir = git_repository_workdir(repo);
    auto plan = std::make_unique<Plan>();
    plan->driver = driver->second;
    plan->smudge = smudge;
    plan->cwd = workdir != nullptr ? workdir : git_repository_path(repo);
    *payload = plan.release();
    return 0;
  } catch (const std::exception& e) {
    git_error_set_str(GIT_ERROR_FILTER, e.what());
    return -1;
  }
}

}  // namespace

bool register_filter_driver() {
  // No attributes: see driver_check.
  return filter::register_planned_filter<Plan, convert>("selvane_driver", GIT_FILTER_DRIVER_PRIORITY, nullptr,
                                                        driver_check);
}

FilterSession::FilterSession() {
  if (t_session != nullptr) return;
  state_ = std::make_unique<State>();
  t_session = state_.get();
}

FilterSession::~FilterSession() {
  if (!state_) return;
  t_session = nullptr;
  // git closes its filter processes' input and waits for each as it exits.
  for (auto& [key, process] : state_->processes) process->finish();
}

}  // namespace selvane
