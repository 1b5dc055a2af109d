#include "core/geometry/quaternion.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "testing/random.h"
#include "testing/geometry_expectations.h"
#include "testing/random_rotation.h"

namespace marquelle::core::geometry {
namespace {

using P3 = Point3<double>;
using testing::randomQuaternion;
using testing::randomUnitVector;
using testing::expectComponents;
using testing::expectNear;
using testing::expectSameRotation;
using testing::uniform;

constexpr double kPi = M_PI;

// q p q* with the Hamilton product written out on plain arrays, independent of the class.
using Quad = std::array<double, 4>;
Quad hamilton(const Quad& a, const Quad& b) {
  return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
          a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
          a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
          a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}
P3 sandwich(const Quaternion& q, const P3& p) {
  const Quad qq{q.getS(), q.getV().mX, q.getV().mY, q.getV().mZ};
  const Quad conj{qq[0], -qq[1], -qq[2], -qq[3]};
  const Quad r = hamilton(hamilton(qq, {0, p.mX, p.mY, p.mZ}), conj);
  return P3(r[1], r[2], r[3]);
}

// The angle of the rotation that takes a onto b, in [0, pi].
double angleBetween(const Quaternion& a, const Quaternion& b) {
  const double d = std::fabs(a.getS() * b.getS() + dot(a.getV(), b.getV()));
  return 2 * std::acos(std::min(1.0, d));
}

TEST(Quaternion, IdentityAndAxisAngle) {
  const Quaternion identity;
  expectComponents(1, 0, 0, 0, identity, 0);
  for (int i = 0; i < 20; ++i) {
    const P3 v = randomUnitVector();
    EXPECT_EQ(v, identity.rotate(v));
  }
  P3 axis;
  double angle = -1;
  identity.getAxisAngle(axis, angle);
  EXPECT_EQ(P3(0, 0, 1), axis);
  EXPECT_EQ(0, angle);

  const Quaternion quarter(P3(0, 0, 2), kPi / 2);
  expectComponents(std::cos(kPi / 4), 0, 0, std::sin(kPi / 4), quarter, 1e-15);
  expectNear(P3(0, 1, 0), quarter.rotate(P3(1, 0, 0)), 1e-15);
}

TEST(Quaternion, ProductIsTheFirstFollowedByTheSecond) {
  const Quaternion a(P3(0, 0, 1), kPi / 2);
  const Quaternion b(P3(1, 0, 0), kPi / 2);
  expectNear(P3(0, 1, 0), a.rotate(P3(1, 0, 0)), 1e-15);
  expectNear(P3(0, 0, 1), (a * b).rotate(P3(1, 0, 0)), 1e-15);
  for (int i = 0; i < 200; ++i) {
    const Quaternion p = randomQuaternion();
    const Quaternion q = randomQuaternion();
    const P3 v = randomUnitVector();
    expectNear(q.rotate(p.rotate(v)), (p * q).rotate(v), 1e-14);
    EXPECT_NEAR(1.0, (p * q).norm(), 1e-15);
  }
  // Scaling keeps the rotation and only the sign of the factor counts.
  const Quaternion q = randomQuaternion();
  expectComponents(q.getS(), q.getV().mX, q.getV().mY, q.getV().mZ, q * 3.0, 1e-15);
  expectComponents(-q.getS(), -q.getV().mX, -q.getV().mY, -q.getV().mZ, q * -0.5, 1e-15);
}

TEST(Quaternion, MatrixAndQuaternionFormsAgree) {
  for (int i = 0; i < 1000; ++i) {
    const P3 axis = randomUnitVector();
    const double angle = uniform(-kPi, kPi);
    const Quaternion q(axis, angle);
    const P3 v(uniform(-2, 2), uniform(-2, 2), uniform(-2, 2));
    const Rotation r = q.getRotation();
    const Rotation independent(axis, angle);
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        EXPECT_NEAR(independent.at(row, column), r.at(row, column), 1e-14);
      }
    }
    expectNear(sandwich(q, v), q.rotate(v), 1e-14);
    // Back from the matrix: the same rotation, with a scalar part that is never negative.
    const Quaternion back(r);
    EXPECT_GE(back.getS(), 0);
    expectSameRotation(q, back, 1e-7);
  }
}

TEST(Quaternion, FromTwoVectors) {
  const double h = std::sqrt(0.5);
  expectComponents(h, 0, 0, h, Quaternion(P3(1, 0, 0), P3(0, 1, 0)), 1e-15);
  expectComponents(0, 0, 0, -1, Quaternion(P3(1, 0, 0), P3(-1, 0, 0)), 0);
  expectComponents(0, 0, -1, 0, Quaternion(P3(0, 0, 2), P3(0, 0, -3)), 0);
  for (int i = 0; i < 500; ++i) {
    const P3 from = randomUnitVector() * uniform(0.01, 100);
    const P3 to = randomUnitVector() * uniform(0.01, 100);
    const Quaternion q(from, to);
    EXPECT_NEAR(1.0, q.norm(), 1e-12);
    expectNear(to.normalised(), q.rotate(from.normalised()), 1e-12);
    // The shortest rotation: its angle is the angle between the two vectors.
    P3 axis;
    double angle;
    q.getAxisAngle(axis, angle);
    EXPECT_NEAR(std::acos(dot(from, to) / from.length() / to.length()), angle, 1e-7);
  }
  for (const auto& pair : {std::array<P3, 2>{P3(), P3(1, 0, 0)},
                           std::array<P3, 2>{P3(0, 1, 0), P3(0, 0, 0)},
                           std::array<P3, 2>{P3(1e-8, 0, 0), P3(0, 1e-8, 0)}}) {
    try {
      Quaternion(pair[0], pair[1]);
      FAIL() << "no throw for " << pair[0] << " " << pair[1];
    } catch (const exception::Exception& e) {
      EXPECT_STREQ("vector given to quaternion( from, to ) is of zero length", e.what());
    }
  }
}

TEST(Quaternion, ConstructorsFromComponents) {
  expectComponents(0.5, 0.5, 0.5, 0.5, Quaternion(2, 2, 2, 2), 1e-15);
  expectComponents(0.6, 0, 0.8, 0, Quaternion(3, P3(0, 4, 0)), 1e-15);
  // Below the length 1e-10 the (s, v) form gives all zeros, and so do negation and conjugate.
  const Quaternion tiny(1e-11, P3(0, 1e-11, 0));
  expectComponents(0, 0, 0, 0, tiny, 0);
  EXPECT_TRUE(tiny.isScalarZero());
  expectComponents(0, 0, 0, 0, -Quaternion(P3(1e-12, 0, 0)), 0);
  expectComponents(0, 0, 0, 0, Quaternion(P3(0, 1e-12, 0)).conjugate(), 0);
  // The pure form is taken as it is.
  expectComponents(0, 2, 3, 4, Quaternion(P3(2, 3, 4)), 0);
  const Quaternion q(0.5, P3(0.5, -0.5, 0.5));
  expectComponents(-0.5, -0.5, 0.5, -0.5, -q, 1e-15);
  expectComponents(0.5, -0.5, 0.5, -0.5, q.conjugate(), 1e-15);
  EXPECT_DOUBLE_EQ(29, Quaternion(P3(2, 3, 4)).normSquared());
  EXPECT_DOUBLE_EQ(std::sqrt(29.0), Quaternion(P3(2, 3, 4)).norm());
  EXPECT_FALSE(q.isScalarZero());
}

TEST(Quaternion, AnglesWrappedAndUnwrapped) {
  const Quaternion q(-0.5, 0, 0, std::sqrt(0.75));
  P3 axis;
  double angle;
  q.getAxisAngle(axis, angle);
  EXPECT_NEAR(4 * kPi / 3, angle, 1e-14);
  q.getAxisAngle(axis, angle, true);
  EXPECT_NEAR(-2 * kPi / 3, angle, 1e-14);
  expectNear(P3(0, 0, 1), axis, 1e-15);
  EXPECT_NEAR(2 * kPi / 3, q.getHalfAngle(), 1e-14);
  // The half turn stays pi when wrapped.
  Quaternion(0, 1, 0, 0).getAxisAngle(axis, angle, true);
  EXPECT_DOUBLE_EQ(kPi, angle);
  // No wrapping in the limit test.
  EXPECT_FALSE(q.isAngleLessThan(kPi));
  EXPECT_TRUE(q.isAngleLessThan(4.2));
  EXPECT_FALSE(Quaternion(P3(1, 0, 0), 0.5).isAngleLessThan(0.5 - 1e-12));
  EXPECT_TRUE(Quaternion(P3(1, 0, 0), 0.5).isAngleLessThan(0.5 + 1e-12));
  // A scalar part a rounding step above 1 is still the angle 0, not a number.
  EXPECT_TRUE(Quaternion(1, 1e-9, 0, 0).isAngleLessThan(1e-6));
}

TEST(Quaternion, InverseAndRelativeRotationRoundTrips) {
  for (int i = 0; i < 300; ++i) {
    const Quaternion a = randomQuaternion();
    const Quaternion b = randomQuaternion();
    const P3 v = randomUnitVector();
    expectNear(v, a.inverse().rotate(a.rotate(v)), 1e-14);
    expectSameRotation(Quaternion(), a * a.inverse(), 1e-14);
    expectSameRotation(b, relativeRotation(a, b) * a, 1e-14);
    // The conjugate of a unit quaternion is its inverse.
    expectSameRotation(a.inverse(), a.conjugate(), 1e-15);
  }
  // The inverse renormalises what it is given.
  expectComponents(0, 0, -1, 0, Quaternion(P3(0, 3, 0)).inverse(), 0);
}

TEST(Quaternion, SlerpFollowsTheShorterArc) {
  for (int i = 0; i < 300; ++i) {
    const Quaternion a = randomQuaternion();
    const Quaternion b = randomQuaternion();
    const double t = uniform(-0.5, 1.5);
    expectSameRotation(a, slerp(a, b, 0), 1e-12);
    expectSameRotation(b, slerp(a, b, 1), 1e-12);
    const Quaternion m = slerp(a, b, t);
    EXPECT_NEAR(1.0, m.norm(), 1e-14);
    const double whole = angleBetween(a, b);
    if (whole > 0.3 && std::fabs(t) * whole < kPi - 0.01) {
      // Uniform speed along the arc, and the arc is the short one (at most a half turn).
      EXPECT_NEAR(std::fabs(t) * whole, angleBetween(a, m), 1e-9);
      if (t >= 0 && t <= 1) {
        EXPECT_NEAR((1 - t) * whole, angleBetween(m, b), 1e-9);
      }
    }
    // q and -q are the same rotation: nothing to interpolate.
    expectComponents(a.getS(), a.getV().mX, a.getV().mY, a.getV().mZ, slerp(a, a * -1.0, t),
                     1e-14);
  }
}

TEST(Quaternion, SlerpOfNearNeighboursIsLinear) {
  const Quaternion a(P3(0, 1, 0), 0.2);
  const Quaternion b(P3(0, 1, 0), 0.3);
  const double t = 0.25;
  const Quaternion m = slerp(a, b, t);
  const Quaternion linear(0.75 * a.getS() + 0.25 * b.getS(), 0, 0.75 * a.getV().mY + 0.25 * b.getV().mY,
                          0);
  expectComponents(linear.getS(), 0, linear.getV().mY, 0, m, 1e-15);
  // Linear and spherical differ only slightly here, which is why the switch is harmless.
  expectSameRotation(Quaternion(P3(0, 1, 0), 0.225), m, 1e-4);
}

TEST(Quaternion, AlignAxisAndIsClose) {
  for (int i = 0; i < 300; ++i) {
    const Quaternion q = randomQuaternion();
    const Quaternion reference = randomQuaternion();
    const Quaternion aligned = alignAxis(q, reference);
    P3 axis, referenceAxis;
    double angle;
    aligned.getAxisAngle(axis, angle);
    reference.getAxisAngle(referenceAxis, angle);
    EXPECT_GE(dot(axis, referenceAxis), 0);
    expectSameRotation(q, aligned, 1e-15);
    EXPECT_TRUE(isClose(q, q * -1.0, 1e-12));
    EXPECT_TRUE(isClose(q * -1.0, q, 1e-12));
  }
  const P3 axis = P3(1, 2, 3).normalised();
  EXPECT_FALSE(isClose(Quaternion(axis, 0.3), Quaternion(axis, 0.31), 0.001));
  EXPECT_TRUE(isClose(Quaternion(axis, 0.3), Quaternion(axis, 0.3001), 0.001));
  // Strictly below the tolerance.
  EXPECT_FALSE(isClose(Quaternion(), Quaternion(), 0));
  // A short vector part counts as the axis (0, 0, 1).
  const Quaternion noAxis(1, 0, 0, 0);
  EXPECT_EQ(noAxis, alignAxis(noAxis, Quaternion(P3(0, 0, 1), 0.5)));
  expectComponents(-1, 0, 0, 0, alignAxis(noAxis, Quaternion(P3(0, 0, -1), 0.5)), 0);
}

TEST(Quaternion, CompareRotationSense) {
  const P3 z(0, 0, 1);
  struct Case {
    double a, b;
    int expected;
  };
  const Case cases[] = {
      {0.3, 0.5, 0}, {-0.3, 0.5, -1}, {0.3, -0.5, -1}, {kPi, 0.3, -1}, {0.3, kPi, 1},
      {-0.3, -0.5, 0}, {0, 0.5, 0},   {0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, compareRotationSense(Quaternion(z, c.a), Quaternion(z, c.b)))
        << c.a << " " << c.b;
  }
  // The second rotation is aligned with the first, so its sign does not count; the first one's
  // sign does: the same rotation with the other sign wraps to the other side of zero.
  const Quaternion a(z, -0.3);
  const Quaternion b(z, 0.5);
  EXPECT_EQ(-1, compareRotationSense(a, b * -1.0));
  EXPECT_EQ(1, compareRotationSense(a * -1.0, b));
  // The rows that decide by one angle: a zero angle against a wrapped negative one.
  EXPECT_EQ(-1, compareRotationSense(Quaternion(), Quaternion(-0.5, 0, 0, std::sqrt(0.75))));
  EXPECT_EQ(1, compareRotationSense(Quaternion(-0.5, 0, 0, std::sqrt(0.75)), Quaternion()));
}

TEST(Quaternion, RotationCacheFollowsAssignment) {
  const Quaternion first(P3(0, 0, 1), kPi / 2);
  const Quaternion second(P3(1, 0, 0), kPi / 2);
  Quaternion q = first;
  expectNear(P3(0, 1, 0), q.rotate(P3(1, 0, 0)), 1e-15);
  q = second;
  expectNear(P3(0, 0, 1), q.rotate(P3(0, 1, 0)), 1e-15);
  Quaternion copy(q);
  expectNear(P3(0, 0, 1), copy.getRotation() * P3(0, 1, 0), 1e-15);
  q = Quaternion();
  expectNear(P3(0, 1, 0), q.rotate(P3(0, 1, 0)), 0);
}

TEST(Quaternion, PrintForm) {
  EXPECT_EQ("Q[       0 deg, X, [x:      0, y:      0, z:      1]", toString(Quaternion()));
  EXPECT_EQ("Q[      90 deg, ., [x:      0, y:      0, z:     -1]",
            toString(Quaternion(P3(0, 0, -1), kPi / 2)));
  struct Case {
    P3 axis;
    char label;
  };
  const Case cases[] = {
      {{0, 0, 1}, 'X'},  {{0, 0, -1}, '.'}, {{0, 1, 0}, '^'}, {{0, -1, 0}, 'V'},
      {{1, 0, 0}, '<'},  {{-1, 0, 0}, '>'}, {{1, 1, 1}, '?'}, {{0.1, -0.9, 0.2}, 'V'},
  };
  for (const auto& c : cases) {
    const std::string text = toString(Quaternion(c.axis, 1.0));
    ASSERT_GT(text.size(), 17u) << text;
    EXPECT_EQ(c.label, text[16]) << text;
  }
  // An unwrapped angle above a half turn, rounded numbers and a tiny component.
  EXPECT_EQ("Q[     300 deg, <, [x:      1, y:     ~0, z:      0]",
            toString(Quaternion(P3(1, 1e-12, 0), 300 / 57.29577951308232)));
  EXPECT_EQ("Q[    57.3 deg, ?, [x: 0.5774, y: 0.5774, z: 0.5774]",
            toString(Quaternion(P3(1, 1, 1), 1.0)));
}

}  // namespace
}  // namespace marquelle::core::geometry
