/*
 * Checks the coefficients and the mapping built on them against independent routes to the same
 * turn. Theta is compared with a separately written scale, and mapped points with a quaternion
 * that rotates the viewing ray. Random cases cover the general agreement, while fixed ones pin the
 * printed form, ties, points behind the camera and signs. Comparisons are exact where only signs
 * change or values are copied, and have a tolerance where trigonometry or scaling comes in.
 */
#include "core/geometry/frame_rotation.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/geometry/frame_rotation_coeffs.h"
#include "core/geometry/quaternion.h"
#include "testing/random.h"
#include "testing/geometry_expectations.h"
#include "testing/random_rotation.h"

namespace marquelle::core::geometry {
namespace {

using P2 = Point2<double>;
using P3 = Point3<double>;
using testing::randomQuaternion;
using testing::randomUnitVector;
using testing::expectNear;
using testing::expectSameRotation;
using testing::uniform;

constexpr double kPi = M_PI;

// The planar length of the axis scaled by lambda, as the analysis defines theta.
double k(const P3& axis, double lambda) { return std::hypot(axis.mX, axis.mY) * (lambda - 1) + 1; }

// Where a point of the first frame lands, through the quaternion instead of the stored
// projection: the ray (p, lambda) turned back by the rotation, seen at zoom times lambda.
bool referenceMap(const FrameRotationCoeffs& c, const P2& p, P2& result) {
  const double lambda = std::exp(c.mLogLambda);
  // The inverse corresponds to the transposed matrix in mapPoint; the forward rotation would turn
  // the points the other way.
  const P3 q = c.getQuaternion().inverse().rotate(P3(p.mX, p.mY, lambda));
  // The same negated form as in mapPoint, so both sides also treat a not-a-number alike.
  if (!(q.mZ > 0)) return false;
  result = P2(q.mX, q.mY) * (c.mZoomFactor * lambda / q.mZ);
  return true;
}

FrameRotationCoeffs randomCoeffs() {
  // Log-lambda from 0 up keeps lambda at 1 or more, so k is at least 1 and the angle stays within
  // one radian.
  return FrameRotationCoeffs(randomUnitVector(), uniform(-1, 1), uniform(0, 3), uniform(0.5, 2));
}

TEST(FrameRotationCoeffs, Defaults) {
  const FrameRotationCoeffs c;
  EXPECT_EQ(P3(0, 1, 0), c.mAxis);
  EXPECT_EQ(0, c.getTheta());
  EXPECT_EQ(2.718281828459045, c.mLogLambda);
  EXPECT_EQ(2.718281828459045, FrameRotationCoeffs::getDefaultLogLambda());
  EXPECT_EQ(1.0, c.mZoomFactor);
  EXPECT_NEAR(15.154262241479262, std::exp(c.mLogLambda), 1e-12);
  // The direction +y prints as beta -90, and -y further down as beta 90.
  EXPECT_EQ("FR[(a:0, b:-90, t:0, tn:0) FL: 15.1543 Zf: 1]", toString(c));
  std::ostringstream out;
  out << FrameRotation();
  EXPECT_EQ("FR[(a:0, b:-90, t:0, tn:0) FL: 15.1543 Zf: 1]", out.str());
  // Lambda is 1 here, so k is 1 and theta and the angle print the same number.
  EXPECT_EQ("FR[(a:0, b:90, t:28.6479, tn:28.6479) FL: 1 Zf: 2]",
            toString(FrameRotationCoeffs(P3(0, -1, 0), 0.5, 0, 2)));
}

TEST(FrameRotationCoeffs, AngleIsThetaOverK) {
  struct Case {
    P3 axis;
    double theta, logLambda, angle;
  };
  // An axis halfway between the optical axis and the image plane: with lambda 3 its k is 0.7071 ×
  // 2 + 1 = 2.4142, neither 1 nor lambda.
  const double tilted = std::sqrt(0.5);
  const Case cases[] = {
      {{0, 0, 1}, 0.3, 0, 0.3},
      {{0, 0, 1}, 0.3, 2.5, 0.3},
      {{0, 0, -1}, 0.3, 5, 0.3},
      {{0, 1, 0}, 0.3, 0, 0.3},
      {{0, 1, 0}, 0.3, std::log(3.0), 0.1},
      {{1, 0, 0}, 0.9, std::log(3.0), 0.3},
      {{tilted, 0, tilted}, 0.3 * (tilted * 2 + 1), std::log(3.0), 0.3},
  };
  for (const auto& c : cases) {
    const FrameRotationCoeffs coeffs(c.axis, c.theta, c.logLambda, 1);
    EXPECT_NEAR(c.angle, coeffs.getAngle(), 1e-15) << coeffs;
    EXPECT_NEAR(c.angle, coeffs.getAngle(std::exp(c.logLambda)), 1e-15) << coeffs;
    EXPECT_NEAR(c.angle, FrameRotation(c.axis, c.theta, c.logLambda, 1).getAngle(), 1e-15);
    // The way back: the listed angle must give the listed theta again.
    EXPECT_NEAR(c.theta, FrameRotationCoeffs::thetaFromAngle(c.axis, c.angle, std::exp(c.logLambda)),
                1e-15);
  }
  // The explicit lambda overrides the stored one.
  EXPECT_NEAR(0.15, FrameRotationCoeffs(P3(0, 1, 0), 0.3, 0, 1).getAngle(2.0), 1e-15);
}

TEST(FrameRotationCoeffs, RoutesInAgree) {
  for (int i = 0; i < 300; ++i) {
    const P3 axis = randomUnitVector();
    // Stays clear of 0, where a turn has no definite axis, and of pi, where an axis and its
    // opposite describe the same turn; otherwise the axes could not be compared.
    const double angle = uniform(0.01, kPi - 0.01);
    const double logLambda = uniform(-1, 4);
    const double zoom = uniform(0.5, 2);
    FrameRotationCoeffs byAngle;
    byAngle.setFromAngle(axis, angle, logLambda, zoom);
    // The expected scale comes from the test's own k, not from the code under test.
    EXPECT_NEAR(angle * k(axis, std::exp(logLambda)), byAngle.getTheta(), 1e-9);
    EXPECT_NEAR(angle, byAngle.getAngle(), 1e-12);
    EXPECT_EQ(logLambda, byAngle.mLogLambda);
    EXPECT_EQ(zoom, byAngle.mZoomFactor);

    const FrameRotationCoeffs byQuaternion(Quaternion(axis, angle), logLambda, zoom);
    const Rotation matrix(axis, angle);
    FrameRotationCoeffs bySetter;
    bySetter.setFromRotation(matrix, logLambda, zoom);
    const FrameRotationCoeffs byConstructor(matrix, logLambda, zoom);
    const FrameRotationCoeffs* routes[] = {&byQuaternion, &bySetter, &byConstructor};
    for (const FrameRotationCoeffs* c : routes) {
      expectNear(axis, c->mAxis, 1e-9);
      // Theta gets a wider tolerance than the angle, because k, up to about 55 here, multiplies
      // the error too.
      EXPECT_NEAR(byAngle.getTheta(), c->getTheta(), 1e-8) << *c;
      EXPECT_NEAR(angle, c->getAngle(), 1e-9) << *c;
      EXPECT_EQ(zoom, c->mZoomFactor);
    }
    // The frame rotation built from the matrix turns by the matrix's angle, like the others.
    const FrameRotation fromMatrix(matrix, logLambda, zoom);
    EXPECT_NEAR(angle, fromMatrix.getAngle(), 1e-9);
    EXPECT_NEAR(bySetter.getTheta(), fromMatrix.getCoeffs().getTheta(), 1e-8);
  }
}

TEST(FrameRotationCoeffs, QuaternionRoundTrip) {
  for (int i = 0; i < 300; ++i) {
    const Quaternion q = randomQuaternion();
    const FrameRotationCoeffs c(q, uniform(-1, 4), 1);
    // The scale is multiplied in and divided out with the same lambda, so the random log-lambda
    // must leave no trace in the turn.
    expectSameRotation(q, c.getQuaternion(), 1e-12);
  }
  // The identity, whose axis is the optical axis.
  expectSameRotation(Quaternion(), FrameRotationCoeffs(Quaternion(), 3, 1).getQuaternion(), 1e-15);
}

TEST(FrameRotationCoeffs, SphericalAngleForms) {
  const SphericalAngles angles(0.4, -0.3);
  const FrameRotationCoeffs c(angles, 0.2);
  // Tolerance 0: the stored axis must be the very direction that the angles give.
  expectNear(angles.getDirection(), c.mAxis, 0);
  EXPECT_EQ(0.2, c.getTheta());
  EXPECT_EQ(FrameRotationCoeffs::getDefaultLogLambda(), c.mLogLambda);
  EXPECT_EQ(1.0, c.mZoomFactor);
  const FrameRotationCoeffs d(angles, 0.2, 1.5, 0.8);
  EXPECT_EQ(1.5, d.mLogLambda);
  EXPECT_EQ(0.8, d.mZoomFactor);
  EXPECT_NEAR(0.4, d.getAxisAngles().mAlpha, 1e-15);
  EXPECT_NEAR(-0.3, d.getAxisAngles().mBeta, 1e-15);
}

TEST(FrameRotation, DefaultMapsPointsOntoThemselves) {
  const FrameRotation r;
  EXPECT_EQ(0, r.getAngle());
  for (int i = 0; i < 50; ++i) {
    const P2 p(uniform(-100, 100), uniform(-100, 100));
    P2 out;
    ASSERT_TRUE(r.mapPoint(p, out));
    // Theta 0 leaves the ray (p, lambda) as it is, and with zoom 1 the factor lambda / lambda
    // returns the point.
    expectNear(p, out, 1e-12);
  }
}

TEST(FrameRotation, MapPointAgreesWithTheQuaternion) {
  for (int i = 0; i < 500; ++i) {
    const FrameRotationCoeffs c = randomCoeffs();
    const FrameRotation r(c);
    const double lambda = std::exp(c.mLogLambda);
    // A corner point's ray leans about 55 degrees from the optical axis, and the turn can add up
    // to 57, so points both in front and behind can occur.
    const P2 p(uniform(-lambda, lambda), uniform(-lambda, lambda));
    P2 expected, actual;
    const bool inFront = referenceMap(c, p, expected);
    ASSERT_EQ(inFront, r.mapPoint(p, actual)) << c;
    // The tolerance grows with the distance of the image point, since a small qz sends it far out
    // and magnifies rounding.
    if (inFront) expectNear(expected, actual, 1e-9 * (1 + std::hypot(expected.mX, expected.mY)));
  }
  // The other constructors build the same projection.
  const FrameRotation byParts(0.6, 0, 0.8, 0.4, 1.2, 1.1);
  // (0.6, 0, 0.8) has length 1, so the way through spherical angles gives the same axis back.
  const FrameRotation byAngles(SphericalAngles(P3(0.6, 0, 0.8)), 0.4, 1.2, 1.1);
  P2 a, b;
  ASSERT_TRUE(byParts.mapPoint(P2(1, 2), a));
  ASSERT_TRUE(byAngles.mapPoint(P2(1, 2), b));
  expectNear(a, b, 1e-12);
}

TEST(FrameRotation, PointsBehindTheSecondCameraAreRefused) {
  // A half turn about y sends the optical axis backwards.
  const double lambda = 2.0;
  // With k = lambda = 2, theta 2 pi is an angle of pi.
  const FrameRotation r(P3(0, 1, 0), kPi * lambda, std::log(lambda), 1);
  P2 out(7, 8);
  EXPECT_FALSE(r.mapPoint(P2(0, 0), out));
  // The result held (7, 8) before the call, so this shows that a refusal writes nothing.
  EXPECT_EQ(P2(7, 8), out);
  // A quarter turn about y: only the points on the side it turns towards stay in front.
  const FrameRotation quarter(P3(0, 1, 0), kPi / 2 * lambda, std::log(lambda), 1);
  // After a quarter turn the depth is practically px: 5 lies in front and -5 behind.
  EXPECT_TRUE(quarter.mapPoint(P2(5, 0), out));
  EXPECT_FALSE(quarter.mapPoint(P2(-5, 0), out));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  out = P2(7, 8);
  // A not-a-number coordinate makes the depth one too, and the test for depth above 0 then fails.
  EXPECT_FALSE(FrameRotation().mapPoint(P2(nan, 0), out));
  EXPECT_EQ(P2(7, 8), out);
}

TEST(FrameRotation, InverseTurnMapsPointsBack) {
  for (int i = 0; i < 300; ++i) {
    const P3 axis = randomUnitVector();
    const double angle = uniform(-0.5, 0.5);
    const double logLambda = uniform(1, 4);
    const double zoom = uniform(0.7, 1.4);
    // For lambda 10 and zoom 1.2 the second frame sees with 12; the way back starts from 12 and
    // its zoom 1 / 1.2 returns to 10.
    FrameRotationCoeffs there, back;
    there.setFromAngle(axis, angle, logLambda, zoom);
    // The second frame sees with zoom times lambda; going back undoes the zoom.
    back.setFromAngle(axis, -angle, logLambda + std::log(zoom), 1 / zoom);
    const double lambda = std::exp(logLambda);
    // These rays lean at most about 23 degrees and the turn adds less than 29, so the points stay
    // in front both ways.
    const P2 p(uniform(-0.3, 0.3) * lambda, uniform(-0.3, 0.3) * lambda);
    P2 mid, out;
    ASSERT_TRUE(FrameRotation(there).mapPoint(p, mid));
    ASSERT_TRUE(FrameRotation(back).mapPoint(mid, out));
    expectNear(p, out, 1e-9 * lambda);
  }
}

TEST(FrameRotation, NegateDescribesTheSameTurn) {
  for (int i = 0; i < 100; ++i) {
    const FrameRotationCoeffs c = randomCoeffs();
    FrameRotation r(c);
    const double angle = r.getAngle();
    r.negate();
    expectNear(-c.mAxis, r.getCoeffs().mAxis, 0);
    // Exact comparison is right here, since changing a sign does not round.
    EXPECT_EQ(-c.mTheta, r.getCoeffs().getTheta());
    EXPECT_EQ(-angle, r.getAngle());
    const P2 p(uniform(-5, 5), uniform(-5, 5));
    P2 before, after;
    const bool inFront = FrameRotation(c).mapPoint(p, before);
    ASSERT_EQ(inFront, r.mapPoint(p, after));
    if (inFront) {
      // negate leaves the stored projection alone, so even the last bit must agree.
      EXPECT_EQ(before, after);
    }
    // Recomputed from the negated coefficients, the projection is the same.
    r.setTheta(r.getCoeffs().getTheta());
    if (inFront) {
      ASSERT_TRUE(r.mapPoint(p, after));
      EXPECT_EQ(before, after);
    }
    r.negate();
    expectNear(c.mAxis, r.getCoeffs().mAxis, 0);
    EXPECT_EQ(angle, r.getAngle());
  }
}

TEST(FrameRotation, AlignWith) {
  struct Case {
    P3 axis;
    P3 reference;
    bool negates;
  };
  const Case cases[] = {
      {{0.2, -0.9, 0.1}, {0, 1, 0}, true},
      {{0.2, -0.9, 0.1}, {0, -1, 0}, false},
      {{0.2, -0.9, 0.1}, {1, 0, 0}, true},  // the reference's y is 0
      {{0.9, 0.2, 0.1}, {-1, 5, 5}, true},  // dominant x
      {{0.5, 0.1, 0.5}, {-1, 0, 1}, false},  // x ties with z: z decides
      {{0.1, 0.5, 0.5}, {0, -1, 1}, false},  // y ties with z: z decides
      {{0.5, 0.5, 0.1}, {1, -1, 1}, true},  // x ties with y: y decides
      {{0, 0, 0}, {0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    // Some of these axes are not of unit length; alignment looks only at the sizes and signs of
    // components.
    FrameRotation r(c.axis, 0.3, 1, 1);
    const bool negated = r.alignWith(c.reference);
    EXPECT_EQ(c.negates, negated) << c.axis << " " << c.reference;
    expectNear(negated ? -c.axis : c.axis, r.getCoeffs().mAxis, 0);
    // The axis and theta must change sign together; flipping just one would reverse the turn.
    EXPECT_EQ(negated ? -0.3 : 0.3, r.getCoeffs().getTheta());
  }
}

TEST(FrameRotation, SettersRecomputeTheDerivedValues) {
  FrameRotation r(P3(0, 0, 1), 0.0, std::log(3.0), 1);
  r.setTheta(0.3);
  EXPECT_NEAR(0.3, r.getAngle(), 1e-15);
  r.setAxis(P3(0, 1, 0));
  // Theta is still 0.3, but k has gone from 1 to 3 with the new axis.
  EXPECT_NEAR(0.1, r.getAngle(), 1e-15);
  r.setAxis(SphericalAngles(0, 0));  // the optical axis
  EXPECT_NEAR(0.3, r.getAngle(), 1e-15);
  expectNear(P3(0, 0, 1), r.getCoeffs().mAxis, 0);
  // A turn about the optical axis turns image points about the centre.
  P2 out;
  // The ray is turned back by the rotation, so a positive angle takes (1, 0) towards negative y.
  ASSERT_TRUE(r.mapPoint(P2(1, 0), out));
  expectNear(P2(std::cos(0.3), -std::sin(0.3)), out, 1e-15);
}

}  // namespace
}  // namespace marquelle::core::geometry
