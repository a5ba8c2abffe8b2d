#include "repo/git/raw_object_reader.h"

namespace selvane {

RawObjectReader::RawObjectReader(git_odb* odb) : odb_(odb), backends_(git_odb_num_backends(odb)) {}

std::optional<RawObject> RawObjectReader::read(const git_oid& id) const {
  // Backends come in libgit2's lookup order (packs before loose objects).
  for (size_t i = 0; i < backends_; ++i) {
    git_odb_backend* backend = nullptr;
    if (git_odb_get_backend(&backend, odb_, i) != 0 || backend->read == nullptr) continue;
    void* data = nullptr;
    size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    if (backend->read(&data, &size, &type, backend, &id) == 0) return RawObject(backend, data, size, type);
  }
  // Not found directly: perhaps a pack written since the backends were
  // loaded. The ordinary read refreshes them.
  git_odb_object* object = nullptr;
  if (git_odb_read(&object, odb_, &id) != 0) return std::nullopt;
  return RawObject(object);
}

}  // namespace selvane
