/*
 * Checks a camera model in which the rows of a frame are exposed one after another, so the
 * rotation grows from the top row to the bottom one. A slice is described by the row of its lower
 * edge, a rotation and a focal length. Rows run from the reference row, the reciprocal of the
 * aspect argument, down to its negative. The main chain is slice layout, then spreading one turn
 * over the slices, then interpolating a rotation for a row, then rotating or correcting points
 * with it. Copies, text and degenerate models have their own tests.
 */
#include "core/analyser/rolling_shutter_rotation.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "testing/exception_expectations.h"
#include "testing/geometry_expectations.h"

namespace marquelle::core::analyser {
namespace {

using geometry::Point3;
using geometry::Quaternion;

// Focal length expected in slices that were given none. EXPECT_EQ compares it exactly, so this
// literal has to be the same double as the model's default.
constexpr double kE = 2.718281828459045;

// The single slice ends at row 1.0, which is also the reference row, so a default model covers no
// height.
TEST(RollingShutterRotation, DefaultModel) {
  const RollingShutterRotation model;
  ASSERT_EQ(1, model.getSliceCount());
  EXPECT_EQ(1.0, model.getReferenceRow());
  EXPECT_EQ(1.0, model.getSlice(0).mFrameY);
  EXPECT_EQ(Quaternion(), model.getSliceRotation(0));
  EXPECT_EQ(kE, model.getSlice(0).mFocalLength);
}

TEST(RollingShutterRotation, SliceLayout) {
  RollingShutterRotation model;
  model.setSliceCount(4, 2.0);
  EXPECT_EQ(0.5, model.getReferenceRow());
  ASSERT_EQ(4, model.getSliceCount());
  // The frame runs from 0.5 to -0.5, so four slices are 0.25 high and slice i ends at 0.5 - 0.25 *
  // (i + 1).
  const double rows[] = {0.25, 0.0, -0.25, -0.5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(rows[i], model.getSlice(i).mFrameY) << i;
    EXPECT_EQ(Quaternion(), model.getSliceRotation(i));
    EXPECT_EQ(kE, model.getSlice(i).mFocalLength);
  }
  // EXPECT_DOUBLE_EQ above tolerates a few units in the last place; the bottom edge of the frame
  // has to be exact.
  EXPECT_EQ(-0.5, model.getSlice(3).mFrameY);

  // A count below 2 gives the bottom slice alone; the constructors take 0 as 8.
  model.setSliceCount(1, 1.0);
  ASSERT_EQ(1, model.getSliceCount());
  EXPECT_EQ(-1.0, model.getSlice(0).mFrameY);
  EXPECT_EQ(8, RollingShutterRotation(1.5, 0).getSliceCount());
  // A negative count falls back to the same default as 0.
  EXPECT_EQ(8, RollingShutterRotation(1.5, -3, 1.0, InterFrameRotation()).getSliceCount());
  EXPECT_EQ(3, RollingShutterRotation(1.5, 3).getSliceCount());
}

TEST(RollingShutterRotation, InvalidSliceIndexThrows) {
  RollingShutterRotation model(1.0, 4);
  const RollingShutterRotation& constModel = model;
  Point3<double> a, b;
  Quaternion from, to;
  // Valid indices for four slices are 0 to 3, so 4 is the first one past the end.
  for (const int i : {-1, 4, 1000}) {
    const std::string expected = "rolling shutter rotation invalid slice index";
    testing::expectThrowsMessage([&] { model.getSliceRotation(i); }, expected);
    testing::expectThrowsMessage([&] { model.setSliceRotation(i, Quaternion()); }, expected);
    testing::expectThrowsMessage([&] { model.getSlice(i); }, expected);
    // The const reference selects the read-only overload of getSlice, which has to check the index
    // as well.
    testing::expectThrowsMessage([&] { constModel.getSlice(i); }, expected);
    testing::expectThrowsMessage([&] { model.getSliceLineEnds(i, a, b); }, expected);
    testing::expectThrowsMessage([&] { model.getSliceRowRange(i, from, to); }, expected);
  }
}

TEST(RollingShutterRotation, DistributeTowardsARotation) {
  RollingShutterRotation model(2.0, 4);
  const Quaternion q(Point3<double>(0.3, 1, 0.1), 0.2);
  model.distributeRotation(q);
  // Slice i takes (i + 1) / 4 of the turn, so the last slice holds q itself and can be compared
  // exactly.
  EXPECT_EQ(q, model.getSliceRotation(3));
  testing::expectSameRotation(geometry::slerp(Quaternion(), q, 0.25), model.getSliceRotation(0),
                              1e-15);
  testing::expectSameRotation(geometry::slerp(Quaternion(), q, 0.5), model.getSliceRotation(1),
                              1e-15);
  // A bare quaternion brings no lens with it, so the focal lengths stay at their default.
  EXPECT_EQ(kE, model.getSlice(2).mFocalLength);
}

TEST(RollingShutterRotation, DistributeByRate) {
  const Point3<double> axis = Point3<double>(1, 2, 0.5).normalised();
  const InterFrameRotation step(1, 2, Quaternion(axis, 0.08), 6.0, 1.0, 0.1);
  const RollingShutterRotation model(4.0 / 3.0, 4, 0.5, step);
  for (int i = 0; i < 4; ++i) {
    const double share = (i + 1) / 4.0;
    // The rate 0.5 scales the turn of 0.08 between the frames to 0.04 over one frame, so the
    // slices hold 0.01, 0.02, 0.03 and 0.04.
    testing::expectSameRotation(Quaternion(axis, 0.08 * 0.5 * share), model.getSliceRotation(i),
                                1e-14);
    EXPECT_EQ(6.0, model.getSlice(i).mFocalLength);
  }
  RollingShutterRotation other(4.0 / 3.0, 4);
  // Distributing after construction must give bit-identical rotations to passing the rate and step
  // to the constructor.
  other.distributeRotation(0.5, step);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(model.getSliceRotation(i), other.getSliceRotation(i));
}

TEST(RollingShutterRotation, RowRotationInterpolatesAndExtrapolates) {
  RollingShutterRotation model(1.0, 4);
  // Turns large enough between slices for the interpolation to be spherical (nearby quaternions
  // interpolate linearly).
  const Quaternion q(Point3<double>(0, 1, 0), 2.0);
  model.distributeRotation(q);
  // Slices end at 0.5, 0, -0.5, -1 from the reference row 1; the turn grows linearly with the
  // distance from the reference row, also above it and below the last slice.
  for (const double y : {1.5, 1.0, 0.75, 0.5, 0.2, 0.0, -0.3, -1.0, -1.25}) {
    SCOPED_TRACE(y);
    // The frame is 2 high and the full turn is 2 radians, so the turn at row y is 1 - y: -0.5 at
    // row 1.5 and 2.25 at row -1.25.
    testing::expectSameRotation(Quaternion(Point3<double>(0, 1, 0), 2.0 * (1.0 - y) / 2.0),
                                model.getRowRotation(y), 1e-12);
  }
}

TEST(RollingShutterRotation, CorrectPointUndoesRotatePoint) {
  // A fast pan of about 0.6 degrees per frame.
  RollingShutterRotation model(
      16.0 / 9.0, 6, 1.0,
      InterFrameRotation(1, 2, Quaternion(Point3<double>(0.2, 1, 0.3), 0.01), 3.0, 1.0, 0.0));
  // Rows span 0.5625 to -0.5625 here, so the points at y = 0.9 and y = -1.2 lie outside the frame
  // and depend on extrapolation.
  const Point3<double> points[] = {
      {0, 0, 3}, {1, 0.4, 3}, {-1, -0.5625, 3}, {0.3, -0.2, 3}, {-0.7, 0.9, 3}, {0.5, -1.2, 3},
  };
  for (const Point3<double>& p : points) {
    const Point3<double> moved = model.rotatePoint(p);
    EXPECT_EQ(p.mZ, moved.mZ);
    // Correcting at the moved row (which differs from p's by a fraction of the turn) undoes the
    // rotation up to a small remainder of second order in the turn.
    const Point3<double> corrected = model.correctPoint(moved);
    const double motion = std::hypot(moved.mX - p.mX, moved.mY - p.mY);
    const double residual = std::hypot(corrected.mX - p.mX, corrected.mY - p.mY);
    // Without this lower bound a model that moved nothing would leave the residual check with
    // nothing to measure.
    EXPECT_GT(motion, 0.002) << p;
    EXPECT_LT(residual, 0.02 * motion) << p << " " << corrected;
    EXPECT_EQ(p.mZ, corrected.mZ);
  }
  // On the reference row nothing moves.
  const Point3<double> top(0.4, model.getReferenceRow(), 3);
  testing::expectNear(top, model.rotatePoint(top), 1e-15);
  testing::expectNear(top, model.correctPoint(top), 1e-15);
}

TEST(RollingShutterRotation, CorrectPointInvertsTheRowRotation) {
  RollingShutterRotation model(1.0, 4);
  model.distributeRotation(Quaternion(Point3<double>(0, 0, 1), 0.3));
  // A roll keeps |p|, and at a fixed row the correction is the inverse turn of the same row.
  const Point3<double> p(0.6, -0.25, 2);
  // Row -0.25 lies between the slice edges at 0 and -0.5, so this is an interpolated turn, about
  // 0.625 * 0.3 = 0.1875 radians.
  const Quaternion row = model.getRowRotation(p.mY);
  const Point3<double> expected = row.inverse().rotate(p);
  const Point3<double> corrected = model.correctPoint(p);
  EXPECT_NEAR(expected.mX, corrected.mX, 1e-14);
  EXPECT_NEAR(expected.mY, corrected.mY, 1e-14);
  EXPECT_EQ(p.mZ, corrected.mZ);
}

TEST(RollingShutterRotation, SliceGeometry) {
  RollingShutterRotation model(2.0, 4);
  const Quaternion q(Point3<double>(0, 1, 0), 0.2);
  model.setSliceRotation(1, q);
  model.getSlice(1).mFocalLength = 5.0;
  Point3<double> first, second;
  model.getSliceLineEnds(1, first, second);
  // Slice 1 ends at row 0, so its edge runs from x = 1 to x = -1 at the depth of its focal length,
  // and both ends are then turned by the slice's own rotation.
  testing::expectNear(q.rotate(Point3<double>(1, 0, 5)), first, 1e-15);
  testing::expectNear(q.rotate(Point3<double>(-1, 0, 5)), second, 1e-15);

  // A non-identity start value shows that the call really overwrites from.
  Quaternion from(Point3<double>(1, 0, 0), 1), to;
  auto range = model.getSliceRowRange(0, from, to);
  EXPECT_EQ(Quaternion(), from);
  EXPECT_EQ(Quaternion(), to);
  EXPECT_EQ(0.5, range.first);
  // The second value is one over the signed row step: 1 / (0.25 - 0.5) = -4. It is negative
  // because rows fall from slice to slice.
  EXPECT_DOUBLE_EQ(-4.0, range.second);
  range = model.getSliceRowRange(2, from, to);
  // A slice starts where the one above it ends, so slice 2 begins with the rotation and the row of
  // slice 1.
  EXPECT_EQ(q, from);
  EXPECT_EQ(0.0, range.first);
  EXPECT_DOUBLE_EQ(-4.0, range.second);
}

TEST(RollingShutterRotation, CopiesAreIndependent) {
  RollingShutterRotation source(1.0, 3);
  RollingShutterRotation copy(source);
  copy.setSliceRotation(0, Quaternion(Point3<double>(0, 1, 0), 0.1));
  EXPECT_EQ(Quaternion(), source.getSliceRotation(0));
  RollingShutterRotation assigned;
  // The target starts with one slice, so assignment has to replace the slice count along with the
  // rotations.
  assigned = copy;
  EXPECT_EQ(3, assigned.getSliceCount());
  EXPECT_EQ(copy.getSliceRotation(0), assigned.getSliceRotation(0));
}

TEST(RollingShutterRotation, DegenerateModelsStayFinite) {
  // The default model's only slice lies on the reference row.
  const RollingShutterRotation model;
  const Point3<double> p(0.2, 0.3, 2.0);
  // The slice has no height, so a row fraction taken across it would divide by zero; the point
  // must come back unmoved instead.
  testing::expectNear(p, model.rotatePoint(p), 1e-15);
  testing::expectNear(p, model.correctPoint(p), 1e-15);
  RollingShutterRotation distributed;
  distributed.distributeRotation(Quaternion(Point3<double>(0, 1, 0), 0.2));
  // With one slice the share is 1 / 1, so it receives the whole turn.
  EXPECT_EQ(Quaternion(Point3<double>(0, 1, 0), 0.2), distributed.getSliceRotation(0));
}

TEST(RollingShutterRotation, TextForm) {
  RollingShutterRotation model(2.0, 2);
  const std::string identity = geometry::toString(Quaternion());
  // Each slice adds its row, its rotation and a trailing space, so the text ends in a space.
  EXPECT_EQ("RS: 2 slices: 0, " + identity + " -0.5, " + identity + " ", model.toString());
  std::ostringstream out;
  out << model;
  EXPECT_EQ(model.toString(), out.str());
}

}  // namespace
}  // namespace marquelle::core::analyser
