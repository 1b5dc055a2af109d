/*
 * Blends one output frame, whole or a rectangle of it, into four float planes the size of the
 * background clip's frame, then converts them to the bytes of an osg::Image. Both renders build a
 * blender from the preview's clips and camera and the given toolset, and both end in
 * copyToOsgImage. The planes are local to the call; the image gets a byte array of its own.
 */
#include "app/models/output/foreground_preview.h"

#include "core/image/image.h"
#include "core/movie/output_movie.h"
#include "core/render/foreground_blender.h"

namespace marquelle::app::models {

namespace {

core::render::ForegroundBlender makeBlender(const ForegroundPreview& preview,
                                            const core::render::ForegroundToolset& toolset) {
  return core::render::ForegroundBlender(preview.mBackgroundClip, preview.mSourceClip,
                                         preview.mCamera, toolset);
}

}  // namespace

void renderForegroundPreview(const ForegroundPreview& preview,
                             const core::render::ForegroundToolset& toolset, int frameIndex,
                             osg::Image& image) {
  const core::render::ForegroundBlender blender = makeBlender(preview, toolset);
  core::image::Image<float, 4> planes(preview.mBackgroundClip->getFrameWidth(),
                                      preview.mBackgroundClip->getFrameHeight());
  // The blender counts frames from 1: index 0 asks for frame 1.
  blender.blendFrameFullImage(frameIndex + 1, planes.view());
  copyToOsgImage(planes.view(), image);
}

void renderForegroundPreviewRegion(const ForegroundPreview& preview,
                                   const core::render::ForegroundToolset& toolset, int frameIndex,
                                   const core::geometry::Rectangle<int>& rectangle,
                                   osg::Image& image) {
  const core::render::ForegroundBlender blender = makeBlender(preview, toolset);
  // The blender writes the rectangle at its place in a frame-sized view (and checks it lies
  // inside); the image then gets the rectangle's window of it.
  core::image::Image<float, 4> planes(preview.mBackgroundClip->getFrameWidth(),
                                      preview.mBackgroundClip->getFrameHeight());
  blender.blendFrame(frameIndex + 1, rectangle, planes.view());
  const core::image::ImageView<float, 4>& frame = planes.view();
  core::image::ImageView<float, 4>::Planes window{};
  for (int p = 0; p < 4; ++p) {
    // Each plane pointer moves to the rectangle's top-left value: with mX 10, mY 2 and stride 100
    // that is 2 × 100 + 10 = 210 floats on. The cast widens the product before it could overflow
    // an int.
    window[p] = frame.plane(p) + static_cast<std::ptrdiff_t>(rectangle.mY) * frame.stride() + rectangle.mX;
  }
  // The window keeps the frame's stride, not the rectangle's width, so that each following row
  // starts one whole frame row further on.
  copyToOsgImage(core::image::ImageView<float, 4>(rectangle.mWidth, rectangle.mHeight,
                                                  frame.stride(), window),
                 image);
}

void copyToOsgImage(const core::image::ImageView<const float, 4>& view, osg::Image& image) {
  const int width = view.width();
  const int height = view.height();
  auto* bytes = new unsigned char[static_cast<std::size_t>(width) * height * 4];
  unsigned char* out = bytes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int p = 0; p < 4; ++p) *out++ = core::movie::toByte(view.plane(p)[y * view.stride() + x]);
    }
  }
  image.setOrigin(osg::Image::TOP_LEFT);
  // USE_NEW_DELETE hands the array to the image, which frees it with delete[], so it must come
  // from new[] and not be freed here. The last argument, packing 1, says the rows follow each
  // other without padding, as the loop wrote them.
  image.setImage(width, height, 1, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, bytes,
                 osg::Image::USE_NEW_DELETE, 1);
}

}  // namespace marquelle::app::models
