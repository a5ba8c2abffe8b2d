#pragma once
// A drawn frame written out as a PNG file: over whatever the path holds, as a
// screenshot the user named on the command line is; or only as a new file,
// as for a path that arrived in a request (see new_file.h).

#include <expected>
#include <string>

class QImage;

namespace vanto_ui {

enum class PngTarget { Replace, NewFileOnly };

// The image is encoded in memory first: nothing is created when it cannot be
// encoded, and a new file is either whole or removed.
std::expected<void, std::string> write_png(const QImage& image, const std::string& path, PngTarget target);

}  // namespace vanto_ui
