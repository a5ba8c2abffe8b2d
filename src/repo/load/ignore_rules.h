#pragma once
// Internal to repo/load: code outside it uses snapshot_reader.h.
// The patterns of one ignore file (.gitignore, info/exclude, the user's
// excludes file) and which of them decides for a path, as gitignore(5) puts
// it: blank lines and `#` comments skipped, trailing blanks dropped unless
// quoted, `!` turns a pattern around, a trailing `/` matches folders only, a
// pattern without a slash matches a name at any depth and one with a slash
// the whole path below the file's own folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvane {

class IgnoreList {
 public:
  // `folder` is where the file applies, as a path prefix: "" for the whole
  // tree, "src/ui/" for src/ui/.gitignore.
  IgnoreList(std::string_view text, std::string folder);

  // Whether the last pattern that matches says ignored; nothing when none
  // matches. `path` is from the top of the tree, `name` its last component.
  std::optional<bool> verdict(std::string_view path, std::string_view name, bool is_folder) const;
  bool empty() const { return patterns_.empty(); }

 private:
  struct Pattern {
    std::string glob;
    bool negated = false;
    bool folders_only = false;
    bool name_only = false;  // no slash: matched against the last component
  };
  void add_line(std::string_view line);

  std::string folder_;
  std::vector<Pattern> patterns_;
};

}  // namespace selvane
