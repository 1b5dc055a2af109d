#pragma once

// A copy of a frame's three colour planes in one array, each pixel's three colours side by side,
// for the bilinear reads of the sampling cost. A sample of the planes reads two rows of each of
// three planes of a large frame, six cache lines and as many pages, and the cost reads a few
// hundred samples scattered over the frame for every evaluation; from the copy it reads two
// rows of one array. The colours are the same floats combined by the same arithmetic as
// image::sampleBilinear, so the cost is the same to the last bit.
//
// The frame-pair analysis makes one of each pair's current frame and lends it to the pair's
// analysers for as long as the frame's view lives. A plain value; sampling only reads it.

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/geometry/point2.h"
#include "core/image/image_view.h"
#include "core/image/pixel.h"
#include "core/image/pixel_interpolation.h"
#include "core/image/sampling_config.h"
#include "core/memory/large_page_allocator.h"

namespace marquelle::core::analyser {

class InterleavedFrame {
 public:
  using View = image::ImageView<const float, 3>;
  using Storage = std::vector<float, memory::LargePageAllocator<float>>;

  explicit InterleavedFrame(const View& frame) : InterleavedFrame(frame, Storage()) {}
  // The same in the memory of storage (of any size), which release hands back: a caller that
  // copies frame after frame takes no fresh memory from the system for each.
  InterleavedFrame(const View& frame, Storage storage)
      : mPlanes{frame.plane(0), frame.plane(1), frame.plane(2)},
        mWidth(frame.width()),
        mHeight(frame.height()),
        mStride(frame.stride()),
        mPixels(std::move(storage)) {
    mPixels.resize(static_cast<std::size_t>(frame.width()) * frame.height() * 3);
    float* out = mPixels.data();
    for (int y = 0; y < mHeight; ++y) {
      const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * mStride;
      const float* red = mPlanes[0] + row;
      const float* green = mPlanes[1] + row;
      const float* blue = mPlanes[2] + row;
      for (int x = 0; x < mWidth; ++x, out += 3) {
        out[0] = red[x];
        out[1] = green[x];
        out[2] = blue[x];
      }
    }
  }

  // The memory of the copy, for the next one; the copy holds nothing afterwards.
  Storage release() && { return std::move(mPixels); }

  // Whether this is the copy of the view: the same planes, size and stride.
  bool isCopyOf(const View& view) const {
    return view.width() == mWidth && view.height() == mHeight && view.stride() == mStride &&
           view.plane(0) == mPlanes[0] && view.plane(1) == mPlanes[1] &&
           view.plane(2) == mPlanes[2];
  }

  // Asks the processor to bring the pixels that sampleBilinear(position) reads into the cache,
  // without waiting for them (nothing for a position outside the frame's inner cells). The
  // sampling cost maps every sample first and reads the pixels afterwards: asked for while the
  // positions are mapped, the reads, scattered over a frame far larger than the caches, are
  // under way together with the arithmetic instead of after it.
  void prefetch(const geometry::Point2<double>& position) const {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    const double px = position.mX;
    const double py = position.mY;
    if (!(px >= 0.0 && py >= 0.0 && px < mWidth - 1 && py < mHeight - 1)) return;
    const std::ptrdiff_t rowStep = static_cast<std::ptrdiff_t>(mWidth) * 3;
    const float* at = mPixels.data() + static_cast<std::ptrdiff_t>(static_cast<int>(py)) * rowStep +
                      3 * static_cast<int>(px);
    // Each row's two pixels may straddle two cache lines.
    for (const float* line : {at, at + 5, at + rowStep, at + rowStep + 5}) {
      asm volatile("prefetcht0 %0" : : "m"(*line));
    }
#else
    (void)position;
#endif
  }

  // image::sampleBilinear of the copied view.
  bool sampleBilinear(const geometry::Point2<double>& position,
                      image::Pixel<float, 3>& output) const {
    const double px = position.mX;
    const double py = position.mY;
    const int maxX = mWidth - 1;
    const int maxY = mHeight - 1;
    int ix;
    int iy;
    double fx;
    double fy;
    if (px >= 0.0 && py >= 0.0 && px < maxX && py < maxY) {
      ix = static_cast<int>(px);
      iy = static_cast<int>(py);
      fx = px - ix;
      fy = py - iy;
    } else if (!image::detail::bilinearEdgeCell(px, maxX, ix, fx) ||
               !image::detail::bilinearEdgeCell(py, maxY, iy, fy)) {
      return false;
    }
    const std::ptrdiff_t rowStep = static_cast<std::ptrdiff_t>(mWidth) * 3;
    const float* at = mPixels.data() + static_cast<std::ptrdiff_t>(iy) * rowStep + 3 * ix;
    const float cellX = static_cast<float>(fx);
    const float cellY = static_cast<float>(fy);
    for (int c = 0; c < 3; ++c) {
      output[c] = image::bilinearValue(at[c], at[3 + c], at[rowStep + c], at[rowStep + 3 + c],
                                       cellX, cellY);
    }
    return true;
  }

 private:
  std::array<const float*, 3> mPlanes;
  int mWidth;
  int mHeight;
  int mStride;
  Storage mPixels;
};

}  // namespace marquelle::core::analyser
