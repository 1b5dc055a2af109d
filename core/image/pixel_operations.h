#pragma once

// Per-pixel operations over whole views: filling a view by sampling another image at scaled
// positions, and combining views pixel by pixel through a function. Every walk is in row order,
// each view with its own stride. The functions are called on the calling thread, once per pixel.

#include <cmath>
#include <functional>

#include "core/exception/exception.h"
#include "core/geometry/point2.h"
#include "core/image/image_view.h"

namespace marquelle::core::image {

namespace detail {
// Keeps a parameter out of template argument deduction.
template <typename T>
struct NonDeduced {
  using Type = T;
};
}  // namespace detail

// Reads the source at a position into a pixel; false when the position cannot be sampled.
template <typename Source, int N>
using PixelSampler =
    std::function<bool(const Source&, const geometry::Point2<double>&, Pixel<float, N>&)>;

// Fills the destination by sampling the source at (x × sw / dw, y × sh / dh) for each destination
// pixel (x, y): positions are scaled from pixel origins, not centres. A pixel whose position the
// sampler refuses keeps its old value. An empty sampler throws std::bad_function_call.
template <typename T, int N>
void forEachPixel(
    const ImageView<T, N>& source, const ImageView<float, N>& destination,
    const typename detail::NonDeduced<PixelSampler<ImageView<T, N>, N>>::Type& sampler) {
  if (!sampler) throw std::bad_function_call();
  const double sx = static_cast<double>(source.width()) / destination.width();
  const double sy = static_cast<double>(source.height()) / destination.height();
  for (int y = 0; y < destination.height(); ++y) {
    for (int x = 0; x < destination.width(); ++x) {
      Pixel<float, N> pixel;
      if (sampler(source, geometry::Point2<double>(x * sx, y * sy), pixel)) {
        destination.at(x, y) = pixel;
      }
    }
  }
}

// Form 1: one channel from three, such as pixelMagnitude.
using ToOneChannel =
    std::function<Pixel<float, 1>(const ConstCoordIterator<ImageView<const float, 3>>&)>;
// Form 2: a new destination pixel from a four-channel source and the old destination pixel, such
// as lerpPixel.
using BlendIntoThreeChannels =
    std::function<Pixel<float, 3>(const ConstCoordIterator<ImageView<const float, 4>>&,
                                  const CoordIterator<ImageView<float, 3>>&)>;

// Form 1. Throws "unequal image dimensions" unless the views are of equal size.
void combinePixels(const ImageView<const float, 3>& source, const ImageView<float, 1>& destination,
                   const ToOneChannel& function);

// Form 2. Throws "unequal image dimensions" unless the views are of equal size.
void combinePixels(const ImageView<const float, 4>& source, const ImageView<float, 3>& destination,
                   const BlendIntoThreeChannels& function);

// Form 3: each output pixel from its position, a region the caller gives and the pixels of a and
// b at that position. Throws "unequal image dimensions" unless a and b cover the output (reading
// past them would read outside their planes).
template <typename Region>
using BlendFunction =
    std::function<Pixel<float, 4>(const geometry::Point2<double>&, const Region&,
                                  const Pixel<float, 3>&, const Pixel<float, 3>&)>;

template <typename Region>
void combinePixels(const ImageView<const float, 3>& a, const ImageView<const float, 3>& b,
                   const ImageView<float, 4>& output, const Region& region,
                   const typename detail::NonDeduced<BlendFunction<Region>>::Type& function) {
  exception::throwUnless(a.width() >= output.width() && a.height() >= output.height() &&
                             b.width() >= output.width() && b.height() >= output.height(),
                         "unequal image dimensions");
  for (auto out = output.begin(); out != output.end(); ++out) {
    const int x = out.x();
    const int y = out.y();
    out.set(function(geometry::Point2<double>(x, y), region, a.at(x, y), b.at(x, y)));
  }
}

// a × source + (1 − a) × destination per channel, a being the source's alpha.
Pixel<float, 3> lerpPixel(const ConstCoordIterator<ImageView<const float, 4>>& source,
                          const CoordIterator<ImageView<float, 3>>& destination);

// √(r² + g² + b²).
Pixel<float, 1> pixelMagnitude(const ConstCoordIterator<ImageView<const float, 3>>& source);

}  // namespace marquelle::core::image
