#include "remote/push_refspecs.h"

#include <algorithm>
#include <array>

namespace selvane::remote {
namespace {

struct Spec {
  std::string src, dst;
  bool force = false;
  bool pattern = false;
  bool matching = false;  // ":" or "+:"
  bool has_dst = false;
};

// git's parse_refspec for pushing: the last ':' splits, a '*' on one side
// needs one on the other.
std::optional<Spec> parse(std::string_view text) {
  Spec s;
  if (text.starts_with('+')) {
    s.force = true;
    text.remove_prefix(1);
  }
  const auto colon = text.rfind(':');
  s.src = std::string(text.substr(0, colon));
  s.dst = colon == std::string_view::npos ? s.src : std::string(text.substr(colon + 1));
  s.has_dst = colon != std::string_view::npos;
  s.matching = colon != std::string_view::npos && s.src.empty() && s.dst.empty();
  const bool src_star = s.src.find('*') != std::string::npos;
  const bool dst_star = s.dst.find('*') != std::string::npos;
  if (src_star != dst_star && !s.dst.empty()) return std::nullopt;
  s.pattern = src_star;
  return s;
}

// git's refname_match: whether `full` is what `abbrev` names under the
// rev-parse rules.
bool names(const std::string& abbrev, const std::string& full) {
  static constexpr std::array<std::string_view, 6> rules = {
      "", "refs/", "refs/tags/", "refs/heads/", "refs/remotes/", "refs/remotes/"};
  for (size_t i = 0; i < rules.size(); ++i) {
    std::string candidate = std::string(rules[i]) + abbrev + (i == 5 ? "/HEAD" : "");
    if (candidate == full) return true;
  }
  return false;
}

// git's count_refspec_match: a match outside heads and tags that did not
// spell the name from refs/ (or just under it) is weak, and counts only when
// nothing matched strongly.
size_t count_matches(const std::string& abbrev, const std::vector<std::string>& refs, std::string* found) {
  size_t strong = 0, weak = 0;
  std::string strong_name, weak_name;
  for (const auto& name : refs) {
    if (!names(abbrev, name)) continue;
    const bool is_weak = name.size() != abbrev.size() && abbrev.size() + 5 != name.size() &&
                         !name.starts_with("refs/heads/") && !name.starts_with("refs/tags/");
    (is_weak ? weak : strong)++;
    (is_weak ? weak_name : strong_name) = name;
  }
  *found = strong != 0 ? strong_name : weak_name;
  return strong != 0 ? strong : weak;
}

std::optional<std::string> pattern_result(const std::string& key, const std::string& value, const std::string& name) {
  const auto star = key.find('*');
  const std::string_view prefix(key.data(), star);
  const std::string_view suffix = std::string_view(key).substr(star + 1);
  if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
    return std::nullopt;
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const auto vstar = value.find('*');
  return value.substr(0, vstar) + middle + value.substr(vstar + 1);
}

std::unexpected<std::string> complaint(std::string text) { return std::unexpected(std::move(text)); }

// git's match_explicit: one refspec without a pattern.
std::expected<RefUpdate, std::string> explicit_update(const Spec& s, const RefNames& refs) {
  RefUpdate u{.src = "", .dst = "", .force = s.force};
  std::string src_name;  // the full name of what src named, for completing dst
  if (!s.src.empty()) {
    std::string found;
    const size_t n = count_matches(s.src, refs.local, &found);
    if (n > 1) return complaint("src refspec " + s.src + " matches more than one");
    if (n == 1) {
      u.src = found;
      src_name = found;
    } else if (s.src == "HEAD" || s.src == "@") {
      u.src = "HEAD";
      if (refs.head) src_name = *refs.head;
    } else {
      return complaint("src refspec " + s.src + " does not match any");
    }
  }
  std::string dst = s.dst;
  if (!s.has_dst) {  // no ":dst": the same name on the other side
    if (src_name.empty()) return complaint(s.src + " cannot be resolved to branch");
    dst = src_name;
  }
  std::string found;
  switch (count_matches(dst, refs.remote, &found)) {
    case 1: u.dst = found; break;
    case 0:
      if (dst.starts_with("refs/"))
        u.dst = dst;
      else if (u.src.empty())
        return complaint("unable to delete '" + dst + "': remote ref does not exist");
      else if (src_name.starts_with("refs/heads/"))
        u.dst = "refs/heads/" + dst;
      else if (src_name.starts_with("refs/tags/"))
        u.dst = "refs/tags/" + dst;
      else
        return complaint("The destination you provided is not a full refname (i.e., starting with \"refs/\")");
      break;
    default: return complaint("dst refspec " + dst + " matches more than one");
  }
  return u;
}

}  // namespace

std::expected<std::vector<RefUpdate>, std::string> match_push_refs(const std::vector<std::string>& refspecs,
                                                                   const RefNames& refs) {
  std::vector<Spec> specs;
  for (const auto& text : refspecs) {
    auto s = parse(text);
    if (!s) return complaint("invalid refspec '" + text + "'");
    specs.push_back(std::move(*s));
  }
  std::vector<RefUpdate> updates;
  auto targeted = [&](const std::string& dst) {
    return std::any_of(updates.begin(), updates.end(), [&](const RefUpdate& u) { return u.dst == dst; });
  };
  for (const auto& s : specs) {
    if (s.pattern || s.matching) continue;
    auto u = explicit_update(s, refs);
    if (!u) return std::unexpected(u.error());
    if (!targeted(u->dst)) updates.push_back(std::move(*u));
  }
  // git's get_ref_match: the first pattern that takes a local ref wins; ":"
  // takes what no pattern took, branches only, and only where the remote
  // has a branch of that name.
  std::vector<std::string> local = refs.local;
  std::sort(local.begin(), local.end());
  for (const auto& name : local) {
    std::optional<RefUpdate> chosen;
    const Spec* matching = nullptr;
    for (const auto& s : specs) {
      if (s.matching) {
        if (matching == nullptr || s.force) matching = &s;
      } else if (s.pattern) {
        if (auto dst = pattern_result(s.src, s.dst, name)) {
          chosen = RefUpdate{name, *dst, s.force};
          break;
        }
      }
    }
    if (!chosen && matching != nullptr && name.starts_with("refs/heads/") &&
        std::find(refs.remote.begin(), refs.remote.end(), name) != refs.remote.end())
      chosen = RefUpdate{name, name, matching->force};
    if (chosen && !targeted(chosen->dst)) updates.push_back(std::move(*chosen));
  }
  return updates;
}

}  // namespace selvane::remote
