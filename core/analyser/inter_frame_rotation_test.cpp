/*
 * Checks the frame pair record together with the two small types tested beside it, the lens and
 * the peak descriptor. Fields that are passed straight through are compared exactly, while values
 * that go through exp, log or trigonometry get a tolerance. The focal-length tests recompute the
 * expected angle from the theta formula and then change the focal length back, so both the amount
 * and the reversibility of the change are covered.
 */
#include "core/analyser/inter_frame_rotation.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "core/analyser/lens.h"
#include "core/analyser/peak_descriptor.h"
#include "testing/geometry_expectations.h"

namespace marquelle::core::analyser {
namespace {

using geometry::FrameRotationCoeffs;
using geometry::Point2;
using geometry::Point3;
using geometry::Quaternion;

constexpr double kE = 2.718281828459045;

TEST(Lens, DefaultsAndIdealMappings) {
  const Lens lens;
  EXPECT_EQ(kE, lens.mFocalLength);
  EXPECT_EQ(1.0, lens.mZoom);
  // Both functions give the logarithmic term, whereas mFocalLength of a default lens is e itself.
  EXPECT_EQ(FrameRotationCoeffs::getDefaultLogLambda(), Lens::getDefaultFocalLength());
  // Exact comparison on a very large and a very small coordinate shows that the mappings do no
  // arithmetic that would round the point.
  for (const Point2<double> p : {Point2<double>(0.3, -0.7), Point2<double>(-1e9, 1e-300)}) {
    EXPECT_EQ(p, lens.mapToIdeal(p));
    EXPECT_EQ(p, lens.mapFromIdeal(p));
  }
}

TEST(InterFrameRotation, ConstructorsFillTheFields) {
  const InterFrameRotation none;
  EXPECT_EQ(-1, none.mFrameNumber1);
  EXPECT_EQ(-1, none.mFrameNumber2);
  EXPECT_EQ(Quaternion(), none.mRotation);
  EXPECT_EQ(Lens(), none.mLens);
  EXPECT_EQ(-1.0, none.mFit);

  const InterFrameRotation pair(3, 4);
  EXPECT_EQ(3, pair.mFrameNumber1);
  EXPECT_EQ(4, pair.mFrameNumber2);
  EXPECT_EQ(-1.0, pair.mFit);
  EXPECT_EQ(0.5, InterFrameRotation(3, 4, 0.5).mFit);

  const Quaternion q(Point3<double>(1, 2, 3), 0.2);
  const InterFrameRotation full(7, 9, q, 3.5, 1.1, 0.25);
  EXPECT_EQ(q, full.mRotation);
  EXPECT_EQ(3.5, full.mLens.mFocalLength);
  EXPECT_EQ(1.1, full.mLens.mZoom);
  EXPECT_EQ(0.25, full.mFit);

  const FrameRotationCoeffs coeffs(Point3<double>(0, 1, 0), 0.3, std::log(4.0), 1.2);
  const InterFrameRotation fromCoeffs(1, 2, coeffs, 0.125);
  testing::expectSameRotation(coeffs.getQuaternion(), fromCoeffs.mRotation, 1e-15);
  // The focal length went through log and exp, which may move its last bits; the zoom is copied
  // and must match exactly.
  EXPECT_NEAR(4.0, fromCoeffs.mLens.mFocalLength, 1e-14);
  EXPECT_EQ(1.2, fromCoeffs.mLens.mZoom);
  EXPECT_EQ(0.125, fromCoeffs.mFit);
  EXPECT_EQ(-1.0, InterFrameRotation(1, 2, coeffs).mFit);
  // The pan of the coefficients' theta is the angle times the focal length.
  double angle = 0;
  Point3<double> axis;
  fromCoeffs.mRotation.getAxisAngle(axis, angle);
  EXPECT_NEAR(0.3 / 4.0, angle, 1e-14);
}

TEST(InterFrameRotation, CopiesOwnTheirLens) {
  const InterFrameRotation source(1, 2, Quaternion(Point3<double>(0, 1, 0), 0.1), 5.0, 1.0, 0.1);
  InterFrameRotation copy(source);
  // Changing the copy must leave the source alone, which would fail if the two shared one lens.
  copy.mLens.mFocalLength = 9.0;
  EXPECT_EQ(5.0, source.mLens.mFocalLength);
  InterFrameRotation assigned;
  assigned = source;
  assigned.mLens.mZoom = 2.0;
  EXPECT_EQ(1.0, source.mLens.mZoom);
  EXPECT_EQ(source.mRotation, assigned.mRotation);
}

TEST(InterFrameRotation, RotatePointUsesTheRotation) {
  // A quarter turn about z carries the x axis onto the y axis and leaves the z coordinate at 5.
  // M_PI / 2 is itself rounded, hence the small tolerance.
  const InterFrameRotation r(1, 2, Quaternion(Point3<double>(0, 0, 1), M_PI / 2), 2.0, 1.0, 0);
  testing::expectNear(Point3<double>(0, 1, 5), r.rotatePoint(Point3<double>(1, 0, 5)), 1e-15);
}

TEST(InterFrameRotation, SetFocalLengthKeepsTheImageMotion) {
  struct Case {
    Point3<double> axis;
    double angle;
    double from;
    double to;
  };
  // A pan, a tilt with a negative angle, a mixed axis, an axis close to pure roll, and a focal
  // length that does not change. The new length is larger in some cases and smaller in others.
  const Case cases[] = {
      {{0, 1, 0}, 0.05, 4.0, 8.0},   {{1, 0, 0}, -0.2, 10.0, 2.5},
      {{1, 1, 0.3}, 0.7, 1.5, 30.0}, {{0.2, -0.1, 1}, 0.01, 6.0, 0.5},
      {{0, 1, 0}, 0.05, 4.0, 4.0},
  };
  for (const Case& c : cases) {
    InterFrameRotation r(1, 2, Quaternion(c.axis, c.angle), c.from, 1.3, 0.2);
    const Quaternion original = r.mRotation;
    r.setFocalLength(c.to);
    EXPECT_EQ(c.to, r.mLens.mFocalLength);
    EXPECT_EQ(1.3, r.mLens.mZoom);

    Point3<double> axis;
    double angle = 0;
    r.mRotation.getAxisAngle(axis, angle);
    Point3<double> originalAxis;
    double originalAngle = 0;
    original.getAxisAngle(originalAxis, originalAngle);
    testing::expectNear(originalAxis, axis, 1e-12);
    // theta = angle (|axis.xy| (f - 1) + 1) is what stays.
    const double k = std::hypot(originalAxis.mX, originalAxis.mY);
    // For the tilt case k is 1, so the formula reduces to -0.2 · 10 / 2.5 = -0.8: a quarter of the
    // focal length needs four times the angle for the same image motion.
    EXPECT_NEAR(originalAngle * (k * (c.from - 1) + 1) / (k * (c.to - 1) + 1), angle, 1e-12);

    // Theta is kept at each step, so going back to the first focal length has to restore the first
    // rotation.
    r.setFocalLength(c.from);
    testing::expectSameRotation(original, r.mRotation, 1e-12);
  }
}

TEST(InterFrameRotation, PureRollKeepsItsAngle) {
  // With the axis along z, k is 0 and theta equals the angle, so the focal length drops out of the
  // formula whether it shrinks or grows.
  for (const double f : {0.5, 2.0, 40.0}) {
    InterFrameRotation r(1, 2, Quaternion(Point3<double>(0, 0, 1), 0.3), 4.0, 1.0, 0);
    r.setFocalLength(f);
    testing::expectSameRotation(Quaternion(Point3<double>(0, 0, 1), 0.3), r.mRotation, 1e-14);
  }
}

TEST(InterFrameRotation, TextForm) {
  const InterFrameRotation none;
  // The default focal length e is rounded to five digits, 2.7183, and the numbers are padded on
  // the left to their column widths.
  EXPECT_EQ("IR[  -1- -1: " + geometry::toString(Quaternion()) +
                " FL  2.7183 Z       1] cost       -1]",
            toString(none));

  const Quaternion q(Point3<double>(0, 1, 0), 0.25);
  // Frame 1234 is wider than its three columns and is printed in full. The zoom is an exact zero
  // and the cost merely tiny, which gives "0" and "~0".
  const InterFrameRotation r(12, 1234, q, 15.123456, 0.0, 1e-12);
  EXPECT_EQ("IR[  12-1234: " + geometry::toString(q) + " FL  15.123 Z       0] cost       ~0]",
            toString(r));

  // The stream's own settings survive and do not leak into the text.
  std::ostringstream out;
  out.precision(2);
  // The 255 and the 1.5 show that base, notation and precision are as the caller set them after
  // the record is written, while the record itself reads the same as on a fresh stream.
  out << std::hex << std::scientific << r << " " << 255 << " " << 1.5;
  EXPECT_EQ(toString(r) + " ff 1.50e+00", out.str());
}

TEST(PeakDescriptor, ConstructionOrderingAndText) {
  const PeakDescriptor zero;
  EXPECT_EQ(Point2<double>(0, 0), zero.mPosition);
  EXPECT_EQ(0.0, zero.mHeight);
  EXPECT_EQ(0.0, zero.mContrast);
  const PeakDescriptor a(Point2<double>(1.5, -2), 3, 1);
  // The arguments are x, y, height and contrast, so the third descriptor in the list below has
  // height 5 and contrast 0.
  const PeakDescriptor b(0.25, 0.5, 7, 2);
  EXPECT_EQ(Point2<double>(0.25, 0.5), b.mPosition);

  std::vector<PeakDescriptor> peaks{a, b, PeakDescriptor(0, 0, 5, 0)};
  // Heights 3, 7 and 5 come out as 7, 5, 3, and the ascending order then puts 3 first. Position
  // and contrast are ordered differently in the input, so sorting by contrast would put the 5
  // last.
  std::sort(peaks.begin(), peaks.end(), PeakDescendingHeight());
  EXPECT_EQ(7.0, peaks[0].mHeight);
  EXPECT_EQ(5.0, peaks[1].mHeight);
  EXPECT_EQ(3.0, peaks[2].mHeight);
  std::sort(peaks.begin(), peaks.end(), PeakAscendingHeight());
  EXPECT_EQ(3.0, peaks[0].mHeight);

  std::ostringstream out;
  out << a;
  EXPECT_EQ("[ x:1.5, y:-2]: 3, 1", out.str());
}

}  // namespace
}  // namespace marquelle::core::analyser
