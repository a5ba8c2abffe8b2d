/*
 * Lists the remotes from one configuration snapshot, walking every entry once. Keys
 * remote.<name>.url and .pushurl give remote names, and url.<base>.insteadof entries give rewrite
 * rules. The names are then sorted and deduplicated, and those libgit2 rejects are dropped. Each
 * remaining remote's url is looked up in the same snapshot and rewritten by the longest matching
 * rule.
 */
#include "repo/git/remote_config.h"

#include <algorithm>
#include <string_view>

#include "repo/git/git_handles.h"

namespace selvane {
namespace {

using ConfigIterPtr = GitPtr<git_config_iterator, git_config_iterator_free>;

// "remote.<name>.url" or "remote.<name>.pushurl" gives <name> (which may hold
// dots); anything else gives nothing.
bool remote_of(std::string_view key, std::string& name) {
  constexpr std::string_view prefix = "remote.";
  if (!key.starts_with(prefix)) return false;
  for (std::string_view suffix : {".url", ".pushurl"})
    if (key.size() >= prefix.size() + suffix.size() && key.ends_with(suffix)) {
      // For "remote.a.b.url" the name is "a.b". The size check rejects a key such as "remote.url",
      // where the substring length would otherwise underflow.
      name = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
      return true;
    }
  return false;
}

// "url.<base>.insteadof": the base that a URL starting with the value is
// rewritten to.
struct InsteadOf {
  std::string base;
  std::string prefix;
};

bool insteadof_of(const git_config_entry* entry, InsteadOf& out) {
  const std::string_view key = entry->name;
  constexpr std::string_view head = "url.", tail = ".insteadof";
  if (entry->value == nullptr || key.size() < head.size() + tail.size() || !key.starts_with(head) ||
      !key.ends_with(tail))
    return false;
  // For key "url.base/.insteadof" with value "p:", the base is "base/" and the prefix is "p:". An
  // entry with no value gives no rule.
  out.base = key.substr(head.size(), key.size() - head.size() - tail.size());
  out.prefix = entry->value;
  return true;
}

// As libgit2 rewrites a fetch URL: the longest matching prefix wins, the
// first one seen among equally long ones.
std::string rewritten(const std::string& url, const std::vector<InsteadOf>& rules) {
  const InsteadOf* best = nullptr;
  for (const auto& rule : rules)
    if (!rule.prefix.empty() && url.starts_with(rule.prefix) && (!best || rule.prefix.size() > best->prefix.size()))
      best = &rule;
  // With that rule, "p:repo" becomes "base/repo". With no matching rule, the url comes back
  // unchanged.
  return best ? best->base + url.substr(best->prefix.size()) : url;
}

bool valid_name(const std::string& name) {
  int valid = 0;
  return git_remote_name_is_valid(&valid, name.c_str()) == 0 && valid != 0;
}

}  // namespace

std::vector<ConfiguredRemote> configured_remotes(git_repository* repo) {
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) != 0) return {};
  ConfigPtr config(raw);
  git_config_iterator* iter_raw = nullptr;
  if (git_config_iterator_new(&iter_raw, config.get()) != 0) return {};
  ConfigIterPtr iter(iter_raw);

  std::vector<std::string> names;
  std::vector<InsteadOf> rules;
  git_config_entry* entry = nullptr;
  std::string name;
  InsteadOf rule;
  while (git_config_next(&entry, iter.get()) == 0) {
    if (remote_of(entry->name, name))
      names.push_back(name);
    else if (insteadof_of(entry, rule))
      rules.push_back(rule);
  }
  std::sort(names.begin(), names.end());
  // A remote with both a url and a pushurl, or with several url entries, appears once.
  names.erase(std::unique(names.begin(), names.end()), names.end());

  std::vector<ConfiguredRemote> remotes;
  for (auto& n : names) {
    // Names that libgit2 rejects are dropped silently, not reported.
    if (!valid_name(n)) continue;
    ConfiguredRemote remote{n, {}};
    const char* url = nullptr;
    // The last value wins, as in a lookup.
    if (git_config_get_string(&url, config.get(), ("remote." + n + ".url").c_str()) == 0 && url != nullptr &&
        *url != '\0')
      remote.url = rewritten(url, rules);
    // A remote with only a pushurl, or with an empty url, is still listed, with an empty url.
    remotes.push_back(std::move(remote));
  }
  return remotes;
}

}  // namespace selvane
