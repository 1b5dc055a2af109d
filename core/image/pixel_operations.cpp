/*
 * Combines two equally sized views pixel by pixel: a function turns the source pixel into a
 * result, which is stored at the same position of the destination. Sizes are checked before the
 * first write, so a mismatch leaves the destination as it was. lerpPixel and pixelMagnitude have
 * the signatures the two overloads expect.
 */
#include "core/image/pixel_operations.h"

namespace marquelle::core::image {

namespace {

template <typename Source, typename Destination>
void requireEqualDimensions(const Source& source, const Destination& destination) {
  exception::throwUnless(
      source.width() == destination.width() && source.height() == destination.height(),
      "unequal image dimensions");
}

}  // namespace

void combinePixels(const ImageView<const float, 3>& source, const ImageView<float, 1>& destination,
                   const ToOneChannel& function) {
  requireEqualDimensions(source, destination);
  auto to = destination.begin();
  // Only the source is tested for its end; equal dimensions keep the second iterator in range.
  for (auto from = source.cbegin(); from != source.cend(); ++from, ++to) to.set(function(from));
}

void combinePixels(const ImageView<const float, 4>& source, const ImageView<float, 3>& destination,
                   const BlendIntoThreeChannels& function) {
  requireEqualDimensions(source, destination);
  auto to = destination.begin();
  for (auto from = source.cbegin(); from != source.cend(); ++from, ++to) {
    to.set(function(from, to));
  }
}

Pixel<float, 3> lerpPixel(const ConstCoordIterator<ImageView<const float, 4>>& source,
                          const CoordIterator<ImageView<float, 3>>& destination) {
  const float alpha = source[3];
  Pixel<float, 3> result;
  // With alpha 0.5, source 0.2 and destination 1.0 this gives 0.1 + 0.5 = 0.6.
  for (int c = 0; c < 3; ++c) result[c] = alpha * source[c] + (1 - alpha) * destination[c];
  return result;
}

Pixel<float, 1> pixelMagnitude(const ConstCoordIterator<ImageView<const float, 3>>& source) {
  const float r = source[0];
  const float g = source[1];
  const float b = source[2];
  return Pixel<float, 1>{{std::sqrt(r * r + g * g + b * b)}};
}

}  // namespace marquelle::core::image
