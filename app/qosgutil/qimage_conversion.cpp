/*
 * Converts a Qt picture to tightly packed RGBA bytes, flips it and hands the scene-graph image its
 * own copy.
 */
#include "app/qosgutil/qimage_conversion.h"

#include <cstring>

#include <QImage>
#include <osg/Image>

namespace marquelle::app::qosgutil {

void setImageFromQImage(const QImage& image, osg::Image* target) {
  if (!target) return;
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
    target->setImage(0, 0, 0, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, osg::Image::NO_DELETE, 1);
    return;
  }
  // Format_RGBA8888 keeps R, G, B, A in byte order on every machine: what OpenGL reads.
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888).mirrored();
  const int width = rgba.width();
  const int height = rgba.height();
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  auto* data = new unsigned char[rowBytes * height];
  for (int row = 0; row < height; ++row) {
    // Copied row by row because constScanLine respects whatever stride Qt uses, while the target's
    // rows have no padding.
    std::memcpy(data + rowBytes * row, rgba.constScanLine(row), rowBytes);
  }
  // The target frees the pixels with delete[], which matches the new[] above.
  target->setImage(width, height, 1, 4, GL_RGBA, GL_UNSIGNED_BYTE, data,
                   osg::Image::USE_NEW_DELETE, 1);
}

}  // namespace marquelle::app::qosgutil
