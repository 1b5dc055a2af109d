#pragma once

// The distance between two colours by which the majority background strategy of the renderers
// groups ray samples. It lives beside the cluster set it is given to, below the renderers.

#include <array>
#include <cmath>

namespace marquelle::core::render {

// The Euclidean distance between two colours of three channels.
inline double colourDistance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const double d0 = static_cast<double>(a[0]) - b[0];
  const double d1 = static_cast<double>(a[1]) - b[1];
  const double d2 = static_cast<double>(a[2]) - b[2];
  return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

}  // namespace marquelle::core::render
