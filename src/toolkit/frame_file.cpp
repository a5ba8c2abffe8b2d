/*
 * With Replace, QImage::save writes straight to the path. With NewFileOnly, the image is first
 * encoded into a QByteArray through a QBuffer, and those bytes go to write_new_file with mode
 * 0600.
 */
#include "toolkit/frame_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "toolkit/new_file.h"

namespace vanto_ui {

std::expected<void, std::string> write_png(const QImage& image, const std::string& path, PngTarget target) {
  if (target == PngTarget::Replace) {
    if (!image.save(QString::fromStdString(path), "PNG")) return std::unexpected("cannot write PNG " + path);
    return {};
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::unexpected("cannot encode the frame as PNG");
  return write_new_file(path, std::string_view(png.constData(), static_cast<size_t>(png.size())), 0600);
}

}  // namespace vanto_ui
