#pragma once

// A foreground action for the render tests: a magenta disc of radius 20 px that moves across the
// frames of a clip, and per frame the action region around it, a closed 32-gon of radius 24 px
// (its first vertex repeated at the end). Pixels are painted where their centre lies inside the
// disc, so a read of the frame tells exactly which pixels belong to the action. Header-only.

#include <cmath>
#include <vector>

#include "core/geometry/point2.h"
#include "core/geometry/region/region.h"
#include "core/image/image_view.h"
#include "core/image/pixel.h"

namespace marquelle::testing {

constexpr double kDiscRadius = 20.0;
constexpr double kDiscRegionRadius = 24.0;
constexpr int kDiscRegionCorners = 32;

inline core::image::Pixel<float, 3> magenta() {
  return core::image::Pixel<float, 3>{{1.0f, 0.0f, 1.0f}};
}

// Whether pixel (x, y) belongs to the disc centred at the point.
inline bool inDisc(const core::geometry::Point2<double>& centre, int x, int y) {
  const double dx = x - centre.mX, dy = y - centre.mY;
  return dx * dx + dy * dy <= kDiscRadius * kDiscRadius;
}

// Paints the disc into the first three planes of a view.
template <typename View>
void paintDisc(const View& view, const core::geometry::Point2<double>& centre) {
  for (int y = 0; y < view.height(); ++y) {
    for (int x = 0; x < view.width(); ++x) {
      if (!inDisc(centre, x, y)) continue;
      const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(y) * view.stride() + x;
      for (int c = 0; c < 3; ++c) view.plane(c)[i] = magenta()[c];
    }
  }
}

// The closed 32-gon of radius 24 px around the disc, in whole pixel coordinates.
inline core::geometry::region::Region discRegion(const core::geometry::Point2<double>& centre) {
  std::vector<core::geometry::Point2<int>> corners;
  for (int k = 0; k <= kDiscRegionCorners; ++k) {
    const double a = 2.0 * M_PI * (k % kDiscRegionCorners) / kDiscRegionCorners;
    corners.emplace_back(
        static_cast<int>(std::lround(centre.mX + kDiscRegionRadius * std::cos(a))),
        static_cast<int>(std::lround(centre.mY + kDiscRegionRadius * std::sin(a))));
  }
  return core::geometry::region::Region(corners.begin(), corners.end());
}

// Where the disc lies in frame k of n frames of a width × height clip: from the left third to the
// right third of the frame, a little below the middle, on whole pixels.
inline core::geometry::Point2<double> discCentre(int k, int n, int width, int height) {
  const double t = n > 1 ? static_cast<double>(k) / (n - 1) : 0.0;
  return core::geometry::Point2<double>(std::round(width * (1.0 / 3.0 + t / 3.0)),
                                        std::round(height * 0.55));
}

// Scales the blue plane of a view down to 0.3 of its value, so that no pixel of the synthetic
// scene lies within 0.7 of magenta and every pixel near magenta belongs to the disc.
template <typename View>
void keepAwayFromMagenta(const View& view) {
  for (int y = 0; y < view.height(); ++y) {
    float* row = view.plane(2) + static_cast<std::ptrdiff_t>(y) * view.stride();
    for (int x = 0; x < view.width(); ++x) row[x] *= 0.3f;
  }
}

// Within distance 0.3 of magenta (Euclidean over red, green and blue).
inline bool nearMagenta(const core::image::Pixel<float, 3>& colour, double distance = 0.3) {
  double d = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double delta = static_cast<double>(colour[c]) - magenta()[c];
    d += delta * delta;
  }
  return d < distance * distance;
}

}  // namespace marquelle::testing
