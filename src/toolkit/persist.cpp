#include "toolkit/persist.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vanto_ui::persist {
namespace {

using nlohmann::json;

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

}  // namespace

std::unique_ptr<Document> Document::open_file(const std::filesystem::path& file) {
  auto doc = std::make_unique<Document>();
  doc->file_ = file;
  std::ifstream in(file, std::ios::binary);
  if (!in) return doc;  // a first run: nothing stored yet
  std::stringstream ss;
  ss << in.rdbuf();
  const json parsed = json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
  std::optional<Node> root = parsed.is_discarded() ? std::nullopt : from_json(parsed);
  if (root && root->is_map()) {
    doc->root_ = std::move(*root->as_map());
    return doc;
  }
  // Never silently lose what was there: keep the bad file beside a fresh one.
  std::filesystem::path aside = file;
  aside += ".corrupt-" + time_suffix();
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  std::cerr << "selvane: the state document " << file.string() << " could not be read; it was moved to "
            << aside.string() << " and a new one was started\n";
  return doc;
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
  (*map)[key] = std::move(value);
  return save();
}

Status Document::save() const {
  if (!file_) return {};
  std::error_code ec;
  std::filesystem::create_directories(file_->parent_path(), ec);
  json out = json::object();
  for (const auto& [k, v] : root_) out[k] = to_json(v);
  const std::string text = out.dump(2) + "\n";
  // Temporary file, flushed to disk, then renamed over the old one: a crash
  // leaves either the old document or the new one, never half of one.
  std::filesystem::path tmp = *file_;
  tmp += ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("cannot write " + tmp.string() + ": " + std::strerror(errno));
  const bool ok = write_all(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), file_->c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(tmp.c_str());
    return std::unexpected("cannot write " + file_->string() + ": " + reason);
  }
  return {};
}

std::filesystem::path default_document_path() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::filesystem::path base;
  if (state != nullptr && *state == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state";
  }
  return base / "selvane" / "document.json";
}

std::unique_ptr<Document> open() { return Document::open_file(default_document_path()); }

}  // namespace vanto_ui::persist
