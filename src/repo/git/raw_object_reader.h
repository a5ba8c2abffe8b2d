#pragma once
// Reads objects straight from the object database's backends (packs, loose
// objects), bypassing git_odb_read's object cache and its re-hashing of every
// object read. A walk that reads each commit of a long history once gains
// nothing from either: on a 100,000-commit history the two cost about a
// quarter of the walk, and the cache holds the whole history in memory
// afterwards. git itself does not re-hash objects it reads either.

#include <git2.h>
#include <git2/sys/odb_backend.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace selvane {

// An object's bytes, owned either by the backend that read them or by an
// ordinary odb object.
class RawObject {
 public:
  RawObject(git_odb_backend* backend, void* data, size_t size, git_object_t type)
      : backend_(backend), data_(data), size_(size), type_(type) {}
  explicit RawObject(git_odb_object* object)
      : object_(object),
        data_(const_cast<void*>(git_odb_object_data(object))),
        size_(git_odb_object_size(object)),
        type_(git_odb_object_type(object)) {}
  RawObject(RawObject&& o) noexcept
      : backend_(o.backend_), object_(o.object_), data_(o.data_), size_(o.size_), type_(o.type_) {
    o.data_ = nullptr;
    o.object_ = nullptr;
  }
  RawObject(const RawObject&) = delete;
  RawObject& operator=(const RawObject&) = delete;
  RawObject& operator=(RawObject&&) = delete;
  ~RawObject() {
    if (object_ != nullptr)
      git_odb_object_free(object_);
    else if (data_ != nullptr)
      git_odb_backend_data_free(backend_, data_);
  }
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }
  git_object_t type() const { return type_; }

 private:
  git_odb_backend* backend_ = nullptr;
  git_odb_object* object_ = nullptr;
  void* data_ = nullptr;
  size_t size_ = 0;
  git_object_t type_ = GIT_OBJECT_INVALID;
};

class RawObjectReader {
 public:
  explicit RawObjectReader(git_odb* odb);
  // nullopt when no backend has the object.
  std::optional<RawObject> read(const git_oid& id) const;

 private:
  git_odb* odb_;
  size_t backends_;
};

}  // namespace selvane
