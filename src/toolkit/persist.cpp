#include "toolkit/persist.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "toolkit/private_dir.h"
#include "toolkit/shown_text.h"

namespace vanto_ui::persist {
namespace {

using nlohmann::json;

// What this document holds is two levels deep; anything much deeper was not
// written by us, and parsing it recursively could exhaust the stack.
constexpr int kMaxDepth = 32;
// The document is a few hundred bytes; a file far larger is not ours either.
constexpr size_t kMaxBytes = 4u << 20;

json to_json(const Node& node) {
  if (const auto* s = node.as_text()) return *s;
  if (const auto* b = node.as_bool()) return *b;
  json obj = json::object();
  for (const auto& [k, v] : *node.as_map()) obj[k] = to_json(v);
  return obj;
}

// Only maps, strings and booleans belong in a document; anything else is corrupt.
std::optional<Node> from_json(const json& j) {
  if (j.is_string()) return Node::text(j.get<std::string>());
  if (j.is_boolean()) return Node::boolean(j.get<bool>());
  if (!j.is_object()) return std::nullopt;
  Node out = Node::map();
  for (const auto& [k, v] : j.items()) {
    auto child = from_json(v);
    if (!child) return std::nullopt;
    out.as_map()->emplace(k, std::move(*child));
  }
  return out;
}

// The deepest nesting of arrays and objects, counted before parsing so that
// a hostile file never reaches a recursive parser or destructor.
bool nested_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

// Why `text` is not a document, or nothing when it is one.
std::optional<std::string> decode(const std::string& text, Map& root) {
  if (nested_deeper_than(text, kMaxDepth)) return "it is nested deeper than " + std::to_string(kMaxDepth) + " levels";
  const json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return "it is not JSON";
  std::optional<Node> node = from_json(parsed);
  if (!node || !node->is_map()) return "it holds values other than maps, texts and booleans";
  root = std::move(*node->as_map());
  return std::nullopt;
}

std::string time_suffix() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads at most kMaxBytes + 1 bytes: enough to know a file is too large.
std::expected<std::string, int> read_bounded(int fd) {
  std::string out;
  char buf[65536];
  while (out.size() <= kMaxBytes) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// A name no one can have guessed in advance, so nothing can be waiting there.
std::string random_suffix() {
  unsigned char bytes[8];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    std::memcpy(bytes, &t, sizeof bytes);
  }
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s;
}

}  // namespace

std::unique_ptr<Document> Document::open_file(const std::filesystem::path& file) {
  auto doc = std::make_unique<Document>();
  auto dir = open_private_dir(file.parent_path());
  if (!dir) {
    doc->say("settings are kept in memory only: " + dir.error());
    return doc;
  }
  const std::string name = file.filename().string();
  UniqueFd in(::openat(dir->get(), name.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    if (errno != ENOENT) {
      // Unreadable but maybe precious: never overwrite what we could not read.
      doc->say("settings are kept in memory only: cannot read " + file.string() + ": " + std::strerror(errno));
      return doc;
    }
    doc->file_ = file;  // a first run: nothing stored yet
    return doc;
  }
  auto text = read_bounded(in.get());
  if (!text) {
    doc->say("settings are kept in memory only: cannot read " + file.string() + ": " + std::strerror(text.error()));
    return doc;
  }
  std::optional<std::string> bad =
      text->size() > kMaxBytes ? std::optional<std::string>("it is too large") : decode(*text, doc->root_);
  if (!bad) {
    doc->file_ = file;
    return doc;
  }
  // Never silently lose what was there: keep the bad file beside a fresh one.
  doc->root_.clear();
  const std::string aside = name + ".corrupt-" + time_suffix();
  const std::filesystem::path aside_path = file.parent_path() / aside;
  if (::renameat(dir->get(), name.c_str(), dir->get(), aside.c_str()) != 0) {
    doc->say("the settings file " + file.string() + " could not be read (" + *bad + ") and moving it to " +
             aside_path.string() + " failed: " + std::strerror(errno) + "; settings are kept in memory only");
    return doc;
  }
  doc->file_ = file;
  doc->say("the settings file " + file.string() + " could not be read (" + *bad + "); it was moved to " +
           aside_path.string() + " and new settings were started");
  return doc;
}

void Document::say(std::string problem) {
  if (problem_ == problem) return;  // said already: four failed puts are one problem
  std::cerr << "selvane: " << terminal_text(problem) << "\n";
  problem_ = std::move(problem);
  ++problem_serial_;
}

const Map* Document::map_at(const MapPath& path) const {
  const Map* map = &root_;
  for (const auto& step : path) {
    auto it = map->find(step);
    if (it == map->end() || !it->second.is_map()) return nullptr;
    map = it->second.as_map();
  }
  return map;
}

const Node* Document::get(const MapPath& path, const std::string& key) const {
  const Map* map = map_at(path);
  if (map == nullptr) return nullptr;
  auto it = map->find(key);
  return it == map->end() ? nullptr : &it->second;
}

Status Document::put(const MapPath& path, const std::string& key, Node value) {
  Map* map = &root_;
  for (const auto& step : path) {
    auto it = map->find(step);
    if (it == map->end() || !it->second.is_map()) return std::unexpected("no map at " + step);
    map = it->second.as_map();
  }
  auto it = map->find(key);
  if (it != map->end() && it->second == value) return {};  // unchanged: nothing to write
  // The change holds in memory even when it cannot reach the disk: the
  // program goes on with it, and the failure is the caller's to report.
  (*map)[key] = std::move(value);
  auto saved = save();
  if (!saved) say("settings could not be saved: " + saved.error());
  return saved;
}

Status Document::save() const {
  if (!file_) return {};
  // Checked again on every write: the directory may have been replaced or
  // opened up since the document was loaded.
  auto dir = open_private_dir(file_->parent_path());
  if (!dir) return std::unexpected(dir.error());
  json out = json::object();
  for (const auto& [k, v] : root_) out[k] = to_json(v);
  const std::string text = out.dump(2) + "\n";
  const std::string name = file_->filename().string();
  // A fresh temporary file that cannot be a planted symlink (O_EXCL never
  // follows one), flushed to disk, then renamed over the old one: a crash
  // leaves either the old document or the new one, never half of one.
  std::string tmp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 8 && fd.get() < 0; ++attempt) {
    tmp = name + ".tmp-" + random_suffix();
    fd = UniqueFd(::openat(dir->get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0 && errno != EEXIST) break;
  }
  if (fd.get() < 0) return std::unexpected("cannot write " + file_->string() + ": " + std::strerror(errno));
  const bool written = write_all(fd.get(), text) && ::fsync(fd.get()) == 0;
  const int write_errno = errno;
  fd = UniqueFd();
  if (!written || ::renameat(dir->get(), tmp.c_str(), dir->get(), name.c_str()) != 0) {
    const std::string reason = std::strerror(written ? errno : write_errno);
    ::unlinkat(dir->get(), tmp.c_str(), 0);
    return std::unexpected("cannot write " + file_->string() + ": " + reason);
  }
  ::fsync(dir->get());  // the rename itself, durable
  return {};
}

std::expected<std::filesystem::path, std::string> default_document_path() {
  auto home = state_home();
  if (!home) return std::unexpected(home.error());
  return *home / "selvane" / "document.json";
}

std::unique_ptr<Document> open() {
  auto path = default_document_path();
  if (path) return Document::open_file(*path);
  auto doc = std::make_unique<Document>();
  doc->say("settings are kept in memory only: " + path.error());
  return doc;
}

}  // namespace vanto_ui::persist
