#pragma once

// The pixels of one frame spec that the camera rotation carries into the next spec's area, and
// the bins and colour magnitudes that the exposure and gamma conditioners measure them with.
// Both conditioners walk frame i in the shared frame buffer first, keep only the mapped points,
// and then read frame i + 1 into the same buffer to sample them, so a pair costs one buffer.
// Runs on the thread of writeClip.

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "core/clip/frame_conditioner.h"
#include "core/geometry/point2.h"
#include "core/image/pixel.h"

namespace marquelle::core::clip {

constexpr double kSqrt3 = 1.7320508075688772;

inline double colourMagnitude(const image::Pixel<float, 3>& c) {
  return std::sqrt(static_cast<double>(c[0]) * c[0] + static_cast<double>(c[1]) * c[1] +
                   static_cast<double>(c[2]) * c[2]);
}

// magnitude / √3 × 256 rounded down; within 1e-6 of √3 it is 255. Magnitudes beyond the nominal
// range (channels above 1) count in the end bins, so a bin is always an index of a histogram.
int histogramBin(double magnitude);

using Histogram = std::array<int, 256>;

// Which end of the frame spec's bounding box is visited.
enum class BoundsEnd { kExclusive, kInclusive };

struct PairVisit {
  // A frame i pixel that pairs; called while frame i is in the buffer.
  std::function<void(const image::Pixel<float, 3>&)> mFirst;
  // The bilinear sample of frame i + 1 at each paired point; called while frame i + 1 is.
  std::function<void(const image::Pixel<float, 3>&)> mSecond;
  // Asked before each row of frame i and each sample of frame i + 1; true abandons the pair.
  std::function<bool()> mStop;
};

// Walks the corresponding pixels of frame specs i and i + 1 of the conditioner. False when the
// walk was abandoned by mStop.
bool visitCorrespondingPixels(FrameConditioner& conditioner, int specIndex, BoundsEnd end,
                              const PairVisit& visit);

}  // namespace marquelle::core::clip
