#pragma once
// The persisted document: a root map of maps, text and boolean scalars. Each
// change is written through to a JSON file at once, atomically, so nothing is
// lost when the program stops. The file lives in a directory only this user
// can write; when that cannot be had, or the disk refuses, the document goes
// on in memory and says so (a problem), it never stops the program.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vanto_ui::persist {

class Node;
using Map = std::map<std::string, Node>;

class Node {
 public:
  Node() : value_(Map{}) {}
  static Node text(std::string s) { return Node(std::move(s)); }
  static Node boolean(bool b) { return Node(b); }
  static Node map() { return Node(Map{}); }

  bool is_text() const { return std::holds_alternative<std::string>(value_); }
  bool is_bool() const { return std::holds_alternative<bool>(value_); }
  bool is_map() const { return std::holds_alternative<Map>(value_); }
  const std::string* as_text() const { return std::get_if<std::string>(&value_); }
  const bool* as_bool() const { return std::get_if<bool>(&value_); }
  const Map* as_map() const { return std::get_if<Map>(&value_); }
  Map* as_map() { return std::get_if<Map>(&value_); }
  bool operator==(const Node&) const = default;

 private:
  explicit Node(std::string s) : value_(std::move(s)) {}
  explicit Node(bool b) : value_(b) {}
  explicit Node(Map m) : value_(std::move(m)) {}
  std::variant<std::string, bool, Map> value_;
};

using Status = std::expected<void, std::string>;
// Keys from the root to a map: {} is the root, {"settings"} the map under it.
using MapPath = std::vector<std::string>;

class Document {
 public:
  // A document kept in memory only.
  Document() = default;
  // Loads `file` (a missing file is an empty document; a corrupt one is moved
  // aside with a time suffix) and writes every change back to it. A directory
  // that others can write, an unreadable file or a failed move leave the
  // document in memory only. Each problem is said on standard error and kept.
  static std::unique_ptr<Document> open_file(const std::filesystem::path& file);

  const Map& root() const { return root_; }
  // The entry `key` of the map at `path`; null when a step is missing or not a map.
  const Node* get(const MapPath& path, const std::string& key) const;
  const Map* map_at(const MapPath& path) const;
  // Puts `value` under `key` in the map at `path`, which must exist. The
  // value is kept even when writing it to the file fails; the error is the
  // write's.
  Status put(const MapPath& path, const std::string& key, Node value);

  // The file written to; none for a document kept in memory only.
  const std::optional<std::filesystem::path>& file() const { return file_; }
  // The latest storage problem, for the application to show; its serial
  // grows with each new one so that a watcher sees each once.
  const std::optional<std::string>& problem() const { return problem_; }
  uint64_t problem_serial() const { return problem_serial_; }
  // Records a problem and says it on standard error, once per distinct text.
  void say(std::string problem);

 private:
  Status save() const;
  Map root_;
  std::optional<std::filesystem::path> file_;
  std::optional<std::string> problem_;
  uint64_t problem_serial_ = 0;
};

// The application's document, selvane/document.json under state_home()
// (private_dir.h); in memory only, with its problem, when there is no home.
std::unique_ptr<Document> open();
std::expected<std::filesystem::path, std::string> default_document_path();

}  // namespace vanto_ui::persist
