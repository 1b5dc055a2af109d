#pragma once

// Plain reference answers for polygon tests: the point-in-polygon rule written the textbook way
// (horizontal ray, even-odd), an exact on-boundary test, and pixel sampling of a set of polygons,
// so that library-backed region code can be checked against something independent of it.

#include <cstdint>
#include <vector>

#include "core/geometry/point2.h"

namespace marquelle::testing {

using ReferencePolygon = std::vector<core::geometry::Point2<int>>;

// Even-odd rule over all edges including the closing one; meant for points off the boundary.
inline bool insideEvenOdd(const ReferencePolygon& polygon, double x, double y) {
  bool inside = false;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = polygon[i].mX, yi = polygon[i].mY;
    const double xj = polygon[j].mX, yj = polygon[j].mY;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// The integer point lies on an edge (including the closing edge), computed exactly.
inline bool onBoundary(const ReferencePolygon& polygon, int x, int y) {
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const std::int64_t ax = polygon[j].mX, ay = polygon[j].mY;
    const std::int64_t bx = polygon[i].mX, by = polygon[i].mY;
    const std::int64_t cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    const bool between = (x - ax) * (x - bx) <= 0 && (y - ay) * (y - by) <= 0;
    if (cross == 0 && between) return true;
  }
  return false;
}

// The sample point of pixel (x, y). The odd fraction keeps it off every edge between integer
// vertices whose slope has a denominator below 50, so the sampled set does not depend on how
// boundaries are treated.
inline double sampleX(int x) { return x + 0.5; }
inline double sampleY(int y) { return y + 0.37; }

// One flag per pixel of the window [x0, x0 + width) x [y0, y0 + height), row by row: whether the
// pixel's sample point lies inside any of the polygons.
template <typename PolygonRange>
std::vector<bool> sampleCoverage(const PolygonRange& polygons, int x0, int y0, int width,
                                 int height) {
  std::vector<ReferencePolygon> references;
  for (const auto& polygon : polygons) {
    if (!polygon.empty()) references.emplace_back(polygon.begin(), polygon.end());
  }
  std::vector<bool> covered(static_cast<std::size_t>(width) * height, false);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (const ReferencePolygon& vertices : references) {
        if (insideEvenOdd(vertices, sampleX(x0 + x), sampleY(y0 + y))) {
          covered[static_cast<std::size_t>(y) * width + x] = true;
          break;
        }
      }
    }
  }
  return covered;
}

}  // namespace marquelle::testing
