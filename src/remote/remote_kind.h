#pragma once
// Which remote operation: what the window and automation name, apart from how
// it runs (remote_ops.h), so that naming one needs no libgit2 header.

#include <cstdint>

namespace selvane::remote {

enum class RemoteKind : uint8_t { Fetch = 0, Pull = 1, Push = 2 };

}  // namespace selvane::remote
