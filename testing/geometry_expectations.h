#pragma once

// Tolerant comparisons of geometry values for the tests, printing both values on failure.
// Header-only: a test that includes it links core_geometry itself.

#include <gtest/gtest.h>

#include "core/geometry/point2.h"
#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"
#include "core/geometry/rotation.h"

namespace marquelle::testing {

inline void expectNear(const core::geometry::Point2<double>& expected,
                       const core::geometry::Point2<double>& actual, double tolerance) {
  EXPECT_NEAR(expected.mX, actual.mX, tolerance) << "expected " << expected << " got " << actual;
  EXPECT_NEAR(expected.mY, actual.mY, tolerance) << "expected " << expected << " got " << actual;
}

inline void expectNear(const core::geometry::Point3<double>& expected,
                       const core::geometry::Point3<double>& actual, double tolerance) {
  EXPECT_NEAR(expected.mX, actual.mX, tolerance) << "expected " << expected << " got " << actual;
  EXPECT_NEAR(expected.mY, actual.mY, tolerance) << "expected " << expected << " got " << actual;
  EXPECT_NEAR(expected.mZ, actual.mZ, tolerance) << "expected " << expected << " got " << actual;
}

inline void expectNear(const core::geometry::Rotation& expected,
                       const core::geometry::Rotation& actual, double tolerance) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(expected.at(r, c), actual.at(r, c), tolerance)
          << "at (" << r << ", " << c << ")\nexpected\n" << expected << "\ngot\n" << actual;
    }
  }
}

inline void expectComponents(double s, double x, double y, double z,
                             const core::geometry::Quaternion& q, double tolerance) {
  EXPECT_NEAR(s, q.getS(), tolerance) << q;
  EXPECT_NEAR(x, q.getV().mX, tolerance) << q;
  EXPECT_NEAR(y, q.getV().mY, tolerance) << q;
  EXPECT_NEAR(z, q.getV().mZ, tolerance) << q;
}

// The same rotation, by either sign of the quaternion.
inline void expectSameRotation(const core::geometry::Quaternion& expected,
                               const core::geometry::Quaternion& actual, double tolerance) {
  const double d = expected.getS() * actual.getS() + dot(expected.getV(), actual.getV());
  const double sign = d < 0 ? -1.0 : 1.0;
  const core::geometry::Point3<double> v = expected.getV() * sign;
  expectComponents(expected.getS() * sign, v.mX, v.mY, v.mZ, actual, tolerance);
}

// The same turn, told by the directions it turns: the three axes and a skew direction come out
// within the tolerance of each other (a rotation taken the wrong way round or composed in the
// wrong order turns them apart).
inline void expectSameTurn(const core::geometry::Quaternion& expected,
                           const core::geometry::Quaternion& actual, double tolerance) {
  const core::geometry::Point3<double> directions[] = {
      {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.48, -0.6, 0.64}};
  for (const auto& d : directions) {
    const core::geometry::Point3<double> e = expected.rotate(d);
    const core::geometry::Point3<double> a = actual.rotate(d);
    EXPECT_NEAR(e.mX, a.mX, tolerance) << "turning " << d.mX << ", " << d.mY << ", " << d.mZ;
    EXPECT_NEAR(e.mY, a.mY, tolerance) << "turning " << d.mX << ", " << d.mY << ", " << d.mZ;
    EXPECT_NEAR(e.mZ, a.mZ, tolerance) << "turning " << d.mX << ", " << d.mY << ", " << d.mZ;
  }
}

}  // namespace marquelle::testing
