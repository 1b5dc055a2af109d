/*
 * Turns an engine render report into a record that outlives the engine's buffers, and prints such
 * a record as one line of text. The constructor copies the report's values and has toRgbImage
 * convert its float planes to bytes, or passes an empty view when the picture is to be left out,
 * so mImage is then an image without pixels, not null.
 */
#include "app/models/output/render_progress.h"

#include <cstddef>

#include "core/movie/output_movie.h"

namespace marquelle::app::models {

namespace {

osg::ref_ptr<osg::Image> toRgbImage(const core::image::ImageView<float, 3>& view) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->setOrigin(osg::Image::TOP_LEFT);
  if (view.isEmpty()) return image;
  const int width = view.width();
  const int height = view.height();
  // Widening before the multiplication keeps the byte count out of int range limits. The array
  // form of new matches USE_NEW_DELETE below, which hands the buffer to the image.
  auto* bytes = new unsigned char[static_cast<std::size_t>(width) * height * 3];
  unsigned char* out = bytes;
  for (int y = 0; y < height; ++y) {
    // The stride counts floats, not bytes, and may exceed the width.
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * view.stride();
    for (int x = 0; x < width; ++x) {
      for (int p = 0; p < 3; ++p) *out++ = core::movie::toByte(view.plane(p)[row + x]);
    }
  }
  // Packing 1 because rows are written without padding: a 3-pixel row takes 9 bytes, where packing
  // 4 would expect 12.
  image->setImage(width, height, 1, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, bytes,
                  osg::Image::USE_NEW_DELETE, 1);
  return image;
}

}  // namespace

RenderProgress::RenderProgress(const core::clip::Renderer::Progress& progress, Picture picture)
    : mFrameIndex(progress.mReport.mFrameIndex - 1),
      mImage(toRgbImage(picture == Picture::Copied ? progress.mReport.mImageView
                                                   : core::image::ImageView<float, 3>())),
      mFrameIsComplete(progress.mReport.mFrameIsComplete),
      mScanline(progress.mReport.mScanline),
      mFrameIsSkipped(progress.mReport.mIsFinal),
      mState(progress.mState),
      mError(progress.mErrorText) {}

std::ostream& operator<<(std::ostream& out, const RenderProgress& progress) {
  return out << "render progress[frame index:" << progress.mFrameIndex
             << " frame complete:" << (progress.mFrameIsComplete ? 1 : 0)
             << ", scanline:" << progress.mScanline
             << " state: " << core::clip::getRenderStateName(progress.mState);
}

}  // namespace marquelle::app::models
