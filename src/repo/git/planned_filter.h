#pragma once
// The shape Selvane's libgit2 filters share: `check` decides per file and
// leaves a heap-allocated plan as the payload, and the stream gathers the
// whole file and converts it by that plan when libgit2 closes the stream.
// git converts whole files (a driver's command, a filter process and iconv
// all want the file at once), so nothing is gained by converting as the
// bytes come.

#include <git2.h>
#include <git2/sys/filter.h>

#include <expected>
#include <functional>
#include <new>
#include <string>
#include <utility>

namespace selvane::filter {

// One file's conversion: the bytes to pass on, or the words of a refusal,
// which the stream's close reports as a GIT_ERROR_FILTER error.
using WholeFileConversion = std::function<std::expected<std::string, std::string>(std::string input)>;

// A stream into `next` that runs `convert` on close. Returns 0, or -1 with
// libgit2's error set.
int open_whole_file_stream(git_writestream** out, git_writestream* next, WholeFileConversion convert);

// Registers filter `name` at `priority`, asking libgit2 to look up
// `attributes` (nullptr: none) before `check`. `check` stores a `new Plan`
// in its payload; each file is then converted by
// `Convert(const Plan&, const std::string& path, std::string input)`.
template <class Plan, auto Convert>
bool register_planned_filter(const char* name, int priority, const char* attributes, git_filter_check_fn check) {
  static git_filter filter = [&] {
    git_filter f;
    git_filter_init(&f, GIT_FILTER_VERSION);
    f.attributes = attributes;
    f.check = check;
    f.stream = [](git_writestream** out, git_filter*, void** payload, const git_filter_source* src,
                  git_writestream* next) {
      try {
        const auto* plan = static_cast<const Plan*>(*payload);
        const char* path = git_filter_source_path(src);
        return open_whole_file_stream(out, next,
                                      [plan, path = std::string(path != nullptr ? path : "")](std::string input) {
                                        return Convert(*plan, path, std::move(input));
                                      });
      } catch (const std::bad_alloc&) {
        git_error_set_oom();
        return -1;
      }
    };
    f.cleanup = [](git_filter*, void* payload) { delete static_cast<Plan*>(payload); };
    return f;
  }();
  return git_filter_register(name, &filter, priority) == 0;
}

}  // namespace selvane::filter
