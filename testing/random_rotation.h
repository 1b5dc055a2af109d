#pragma once

// Random directions and rotations for the geometry tests, drawn from testing::rng() so that they
// repeat. Header-only: a test that includes it links core_geometry itself.

#include <cmath>

#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"
#include "testing/random.h"

namespace marquelle::testing {

// Uniform on the unit sphere.
inline core::geometry::Point3<double> randomUnitVector() {
  const double z = uniform(-1, 1);
  const double phi = uniform(-M_PI, M_PI);
  const double r = std::sqrt(1 - z * z);
  return core::geometry::Point3<double>(r * std::cos(phi), r * std::sin(phi), z);
}

// A random axis and an angle in (-maxAngle, maxAngle).
inline core::geometry::Quaternion randomQuaternion(double maxAngle = M_PI) {
  return core::geometry::Quaternion(randomUnitVector(), uniform(-maxAngle, maxAngle));
}

}  // namespace marquelle::testing
