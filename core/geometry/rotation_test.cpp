/*
 * Checks spherical angles and rotation matrices against independently computed results and against
 * each other. Directions go to angles and back, and axis and angle go into a matrix that is
 * applied, multiplied, transposed and taken apart again. Hand-written tables fix the sign
 * conventions and edge cases, while loops over random axes and angles cover the general behaviour
 * within tolerances fitted to each computation. Printed forms are compared character by character.
 */
#include "core/geometry/rotation.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "core/geometry/spherical_angles.h"
#include "testing/random.h"
#include "testing/geometry_expectations.h"
#include "testing/random_rotation.h"

namespace marquelle::core::geometry {
namespace {

using P3 = Point3<double>;
using testing::randomUnitVector;
using testing::expectNear;
using testing::uniform;

constexpr double kPi = M_PI;

template <typename T>
std::string text(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The axis must be of unit length, since the constructor uses it unchanged and would otherwise
// build a matrix that is no rotation.
Rotation randomRotation() { return Rotation(randomUnitVector(), uniform(-kPi, kPi)); }

// Rodrigues' formula in its vector form, independent of the matrix.
P3 rodrigues(const P3& k, double angle, const P3& v) {
  // Needs a unit k: the last term restores the part of v along the axis, which the turn must leave
  // alone.
  return v * std::cos(angle) + cross(k, v) * std::sin(angle) +
         k * (dot(k, v) * (1 - std::cos(angle)));
}

TEST(SphericalAngles, FromDirections) {
  struct Case {
    P3 direction;
    double alpha;
    double beta;
  };
  // The table fixes the convention: alpha turns from z towards x, and a positive beta tips towards
  // negative y. Lengths 2 and 3 must not matter. Along the y axis alpha is undetermined and is
  // expected to be 0.
  const Case cases[] = {
      {{0, 0, 1}, 0, 0},
      {{1, 0, 0}, kPi / 2, 0},
      {{0, -1, 0}, 0, kPi / 2},
      {{0, 2, 0}, 0, -kPi / 2},
      {{0, 0, -3}, kPi, 0},
      {{-1, 0, 0}, -kPi / 2, 0},
  };
  for (const auto& c : cases) {
    const SphericalAngles a(c.direction);
    EXPECT_DOUBLE_EQ(c.alpha, a.mAlpha) << c.direction;
    EXPECT_DOUBLE_EQ(c.beta, a.mBeta) << c.direction;
  }
  EXPECT_EQ(SphericalAngles(0, 0), SphericalAngles());
}

TEST(SphericalAngles, DirectionRoundTrip) {
  for (int i = 0; i < 200; ++i) {
    const P3 v = randomUnitVector() * uniform(0.1, 10);
    expectNear(v.normalised(), SphericalAngles(v).getDirection(), 1e-14);
  }
}

TEST(SphericalAngles, NormaliseKnownPairs) {
  struct Case {
    double alpha, beta, alphaOut, betaOut;
  };
  // Alpha ends in (0, 2 pi], so 0 becomes 2 pi, and beta in [-pi/2, pi/2]. A beta past a quarter
  // turn is mirrored and alpha moves by half a turn: (0.5, 2.0) gives beta pi - 2.0 = 1.1416 and
  // alpha 3.6416.
  const Case cases[] = {
      {0, 0, 2 * kPi, 0},
      {-1, 0.5, 2 * kPi - 1, 0.5},
      {0.5, 2.0, 0.5 + kPi, kPi - 2.0},
      {0.5, 4.0, 0.5 + kPi, -kPi - (4.0 - 2 * kPi)},
      {0.5, kPi / 2, 0.5, kPi / 2},
      {0.5, -kPi / 2, 0.5, -kPi / 2},
      {0.5, kPi, 0.5 + kPi, 0},
      {2 * kPi, 0.1, 2 * kPi, 0.1},
      {7, -0.1, 7 - 2 * kPi, -0.1},
  };
  for (const auto& c : cases) {
    SphericalAngles a(c.alpha, c.beta);
    a.normalise();
    EXPECT_NEAR(c.alphaOut, a.mAlpha, 1e-12) << c.alpha << ", " << c.beta;
    EXPECT_NEAR(c.betaOut, a.mBeta, 1e-12) << c.alpha << ", " << c.beta;
  }
  // The pair (0.5, 4.0) step by step, as the analysis expects it.
  SphericalAngles a(0.5, 4.0);
  a.normalise();
  EXPECT_NEAR(-0.8584073464102069, a.mBeta, 1e-12);
  EXPECT_NEAR(3.641592653589793, a.mAlpha, 1e-12);
}

TEST(SphericalAngles, NormaliseKeepsTheDirectionAndReachesTheRange) {
  for (int i = 0; i < 1000; ++i) {
    SphericalAngles a(uniform(-30, 30), uniform(-30, 30));
    const P3 before = a.getDirection();
    a.normalise();
    EXPECT_GT(a.mAlpha, 0);
    EXPECT_LE(a.mAlpha, 2 * kPi);
    EXPECT_GE(a.mBeta, -kPi / 2);
    EXPECT_LE(a.mBeta, kPi / 2);
    // The range checks alone would pass if beta were folded without the matching half turn of
    // alpha; comparing directions catches that.
    expectNear(before, a.getDirection(), 1e-12);
  }
}

TEST(SphericalAngles, NormaliseEndsOnHugeAndNonFiniteAngles) {
  // At 1e300 neighbouring doubles lie much further apart than 2 pi, so repeated subtraction of a
  // turn would change nothing and never end.
  SphericalAngles huge(1e300, -1e300);
  huge.normalise();
  EXPECT_GT(huge.mAlpha, 0);
  EXPECT_LE(huge.mAlpha, 2 * kPi);
  EXPECT_GE(huge.mBeta, -kPi / 2);
  EXPECT_LE(huge.mBeta, kPi / 2);
  const double inf = std::numeric_limits<double>::infinity();
  SphericalAngles infinite(inf, 0.5);
  infinite.normalise();
  EXPECT_EQ(inf, infinite.mAlpha);
  SphericalAngles nan(0.5, std::nan(""));
  nan.normalise();
  EXPECT_TRUE(std::isnan(nan.mBeta));
}

TEST(SphericalAngles, PrintForm) {
  EXPECT_EQ("[alpha: 0.5, beta:-0.25]", text(SphericalAngles(0.5, -0.25)));
}

TEST(Rotation, ElementAccessAndBadIndices) {
  const Rotation m({1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(9, m.at(2, 2));
  EXPECT_EQ(2, m.at(0, 1));
  EXPECT_EQ(4, m.at(1, 0));
  // The pair (0, 3) would land on flat index 3, a valid element of the next row, so row and column
  // have to be checked separately.
  const int bad[][2] = {{3, 0}, {0, 3}, {0, -1}, {-1, 0}};
  for (const auto& b : bad) {
    try {
      m.at(b[0], b[1]);
      FAIL() << "no throw for " << b[0] << ", " << b[1];
    } catch (const exception::Exception& e) {
      EXPECT_STREQ("bad index in Rotation::at()", e.what());
    }
  }
}

TEST(Rotation, AxisAngleConstructorsAgreeWithRodriguesVectorForm) {
  for (int i = 0; i < 200; ++i) {
    const P3 k = randomUnitVector();
    const double angle = uniform(-2 * kPi, 2 * kPi);
    const P3 v(uniform(-3, 3), uniform(-3, 3), uniform(-3, 3));
    const Rotation fromPoint(k, angle);
    expectNear(rodrigues(k, angle, v), fromPoint * v, 1e-12);
    // The tolerance is 0 because the point constructor forwards its coordinates to this one; the
    // angle form below goes through sines and cosines and needs some slack.
    expectNear(fromPoint, Rotation(k.mX, k.mY, k.mZ, angle), 0);
    expectNear(fromPoint, Rotation(SphericalAngles(k), angle), 1e-14);
  }
  // Right-handed: a quarter turn about z takes x to y.
  expectNear(P3(0, 1, 0), Rotation(P3(0, 0, 1), kPi / 2) * P3(1, 0, 0), 1e-15);
  // The default is the identity.
  expectNear(Rotation(P3(1, 0, 0), 0), Rotation(), 0);
}

TEST(Rotation, ProductsAndTranspose) {
  for (int i = 0; i < 100; ++i) {
    const Rotation a = randomRotation();
    const Rotation b = randomRotation();
    const Rotation c = randomRotation();
    const P3 v = randomUnitVector();
    expectNear(a * (b * v), (a * b) * v, 1e-14);
    Rotation t = a;
    t.transpose();
    expectNear(Rotation(), a * t, 1e-14);
    expectNear(Rotation(), t * a, 1e-14);
    // The first list element is applied first, so it stands rightmost in the written product.
    expectNear(c * b * a, Rotation::product({a, b, c}), 1e-14);
    expectNear(b, Rotation::relative(a, b) * a, 1e-14);
  }
  expectNear(Rotation(), Rotation::product({}), 0);
  const Rotation m({1, 2, 3, 4, 5, 6, 7, 8, 9});
  Rotation t = m;
  t.transpose();
  expectNear(Rotation({1, 4, 7, 2, 5, 8, 3, 6, 9}), t, 0);
}

TEST(Rotation, AxisAngleRecovery) {
  double x, y, z, angle;
  Rotation().getAxisAngle(x, y, z, angle);
  EXPECT_EQ(P3(0, 0, 1), P3(x, y, z));
  EXPECT_EQ(0, angle);

  const P3 axis = P3(0.3, -0.5, 0.8).normalised();
  // Recovered angles lie in [0, pi], so a turn by -0.4 comes back as 0.4 about the opposite axis.
  Rotation(axis, -0.4).getAxisAngle(x, y, z, angle);
  expectNear(-axis, P3(x, y, z), 1e-12);
  EXPECT_NEAR(0.4, angle, 1e-12);

  for (int i = 0; i < 1000; ++i) {
    const P3 k = randomUnitVector();
    // Drawn evenly in the logarithm so that tiny angles are well represented. The range stops 1e-3
    // short of a half turn, about where getAxisAngle switches to the symmetric part.
    const double a = std::exp(uniform(std::log(1e-7), std::log(kPi - 1e-3)));
    Rotation(k, a).getAxisAngle(x, y, z, angle);
    EXPECT_NEAR(a, angle, 1e-12 + a * 1e-9);
    expectNear(k, P3(x, y, z), 1e-8);
    EXPECT_NEAR(1.0, P3(x, y, z).length(), 1e-14);
  }
}

TEST(Rotation, AxisNearAndAtAHalfTurnIsStillAUnitAxis) {
  double x, y, z, angle;
  for (int i = 0; i < 200; ++i) {
    const P3 k = randomUnitVector();
    // For 2e-3 the sine still exceeds the 1e-3 threshold and the antisymmetric part gives the
    // axis. The two closer angles use the symmetric part, with the sign taken from the small
    // antisymmetric remainder.
    for (double a : {kPi - 1e-9, kPi - 1e-5, kPi - 2e-3}) {
      Rotation(k, a).getAxisAngle(x, y, z, angle);
      EXPECT_NEAR(a, angle, 1e-7);
      expectNear(k, P3(x, y, z), 1e-7);
    }
    // At the half turn itself both signs of the axis name the same rotation.
    Rotation(k, kPi).getAxisAngle(x, y, z, angle);
    EXPECT_NEAR(kPi, angle, 1e-7);
    const P3 found(x, y, z);
    EXPECT_NEAR(1.0, std::fabs(dot(k, found)), 1e-12) << k << " " << found;
  }
}

TEST(Rotation, AxisAnglesAsSphericalAngles) {
  SphericalAngles angles;
  double angle = 0;
  Rotation(P3(1, 0, 0), 0.25).getAxisAngles(angles, angle);
  EXPECT_NEAR(kPi / 2, angles.mAlpha, 1e-12);
  EXPECT_NEAR(0, angles.mBeta, 1e-12);
  EXPECT_NEAR(0.25, angle, 1e-12);
}

TEST(Rotation, PrintForm) {
  EXPECT_EQ(
      "|       1,        0,        0|\n"
      "|       0,        1,        0|\n"
      "|       0,        0,        1|",
      text(Rotation()));
  // Not a rotation, but chosen for the number forms: 1e-11 is below the 1e-10 limit and prints as
  // ~0, while -0.0 prints as a plain 0 without its sign.
  EXPECT_EQ(
      "| 3.14159,       ~0,     -0.5|\n"
      "|   1e+06,  1.23457,        0|\n"
      "|       0,        0,        0|",
      text(Rotation({3.14159265, 1e-11, -0.5, 1e6, 1.234567, 0, 0, -0.0, 0})));
}

}  // namespace
}  // namespace marquelle::core::geometry
