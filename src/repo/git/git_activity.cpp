#include "repo/git/git_activity.h"

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <vector>

namespace selvane {
namespace {

// githooks(5): the hooks a commit, a checkout, a merge or a push may run.
constexpr std::array<std::string_view, 9> kHooks = {"pre-commit",  "prepare-commit-msg", "commit-msg",
                                                    "post-commit", "post-checkout",      "post-merge",
                                                    "pre-push",    "pre-merge-commit",   "post-rewrite"};

// The signers git starts for gpg.format openpgp, ssh and x509 (their default
// programs; a configured one is recognised by its own name only when it is one of these).
constexpr std::array<std::string_view, 4> kSigners = {"gpg", "gpg2", "ssh-keygen", "gpgsm"};

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> children_of(pid_t pid) {
  std::vector<std::string> ids;
  std::istringstream list(read_all("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  for (std::string id; list >> id;) ids.push_back(id);
  return ids;
}

std::string_view base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A child's words: the hook it is ("/bin/sh .git/hooks/pre-commit" runs
// pre-commit) or the signer it is.
std::string activity_of(const std::string& cmdline) {
  std::vector<std::string_view> argv;
  for (size_t start = 0; start < cmdline.size();) {
    const size_t end = cmdline.find('\0', start);
    argv.emplace_back(cmdline.data() + start, (end == std::string::npos ? cmdline.size() : end) - start);
    start = end == std::string::npos ? cmdline.size() : end + 1;
  }
  // The hook is the program itself or, for a script, the interpreter's first argument.
  for (size_t i = 0; i < argv.size() && i < 2; ++i)
    for (std::string_view hook : kHooks)
      if (base_name(argv[i]) == hook) return "running " + std::string(hook) + " hook";
  if (!argv.empty())
    for (std::string_view signer : kSigners)
      if (base_name(argv[0]) == signer) return "signing the commit";
  return {};
}

}  // namespace

std::string git_activity(pid_t git) {
  for (const std::string& child : children_of(git)) {
    std::string words = activity_of(read_all("/proc/" + child + "/cmdline"));
    if (!words.empty()) return words;
  }
  return {};
}

}  // namespace selvane
