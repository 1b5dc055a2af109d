/*
 * Pins the spline's integer results to numbers worked out by hand, so that a change in the order
 * or kind of rounding shows up. The cases go from natural ends through straight lines, interval
 * selection and clamped ends to refused input. Many start from one helper with three evenly spaced
 * knots, and evaluation triggers the recompute, so the second derivatives are read after it.
 */
#include "core/geometry/curve_interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/exception/exception.h"
#include "testing/exception_expectations.h"

namespace marquelle::core::geometry {
namespace {

using Points = std::vector<Point2<int>>;

// One channel through knots 0, 10, 20.
CurveInterpolator threeKnots(int a, int b, int c) {
  // The y component stays 0 throughout, so only x carries the numbers; the helper leaves the
  // spline stale with natural ends.
  CurveInterpolator spline(3, 1);
  spline.setControlPoint(0, 0.0, {{a, 0}});
  spline.setControlPoint(1, 10.0, {{b, 0}});
  spline.setControlPoint(2, 20.0, {{c, 0}});
  return spline;
}

TEST(CurveInterpolator, RoundsEveryStepOfTheSweepAndTheEvaluation) {
  auto spline = threeKnots(0, 1000, 0);
  Points result(1);
  spline.evaluate(5.0, result);
  EXPECT_EQ((Point2<int>(0, 0)), spline.secondDerivative(0, 0));
  // The slopes are 100 and -100, so -200 × 6 / 20 = -60, and the divisor 2 gives -30.
  EXPECT_EQ((Point2<int>(-30, 0)), spline.secondDerivative(1, 0));
  EXPECT_EQ((Point2<int>(0, 0)), spline.secondDerivative(2, 0));
  // The four terms 0, 188 (187.5 rounded up), 500 and 0.
  EXPECT_EQ((Point2<int>(688, 0)), result[0]);
  EXPECT_FALSE(spline.isDirty());
  // Symmetric on the other side.
  spline.evaluate(15.0, result);
  // Both weights are 0.5 again, and the -30 now belongs to the lower knot instead of the upper
  // one.
  EXPECT_EQ((Point2<int>(688, 0)), result[0]);
}

TEST(CurveInterpolator, SmallValuesLoseTheirCurvature) {
  auto spline = threeKnots(0, 10, 0);
  Points result(1);
  spline.evaluate(5.0, result);
  // The slopes are 1 and -1: -2 × 6 / 20 = -0.6 rounds to -1, and -1 / 2 truncates to 0. Rounding
  // that last division downwards would give -1 and bend the line.
  for (int k = 0; k < 3; ++k) EXPECT_EQ((Point2<int>(0, 0)), spline.secondDerivative(k, 0));
  EXPECT_EQ((Point2<int>(5, 0)), result[0]);  // the straight line
}

TEST(CurveInterpolator, TwoKnotsGiveTheRoundedStraightLine) {
  CurveInterpolator spline(2, 2);
  spline.setControlPoint(0, 100.0, {{0, 10}, {-7, 3}});
  spline.setControlPoint(1, 104.0, {{3, 20}, {7, 3}});
  Points result(2);
  struct Case {
    double t;
    Points expected;
  };
  // Per term: (3 × b) and (0 × a) rounded on their own, likewise for the other channels.
  const std::vector<Case> cases = {
      {100.0, {{0, 10}, {-7, 3}}},
      {101.0, {{1, 13}, {-3, 3}}},
      {102.0, {{2, 15}, {1, 4}}},  // 3.5 and −3.5 round to 4 and −3: not the 0 of the line
      {104.0, {{3, 20}, {7, 3}}},
  };
  // Each result is checked against the formula written out again and against a literal, so a
  // mistake in one of the two does not go unnoticed.
  for (const auto& c : cases) {
    spline.evaluate(c.t, result);
    for (int j = 0; j < 2; ++j) {
      const double b = (c.t - 100.0) / 4.0, a = 1.0 - b;
      const Point2<int> v0 = j == 0 ? Point2<int>(0, 10) : Point2<int>(-7, 3);
      const Point2<int> v1 = j == 0 ? Point2<int>(3, 20) : Point2<int>(7, 3);
      const Point2<int> perTerm(static_cast<int>(std::floor(v1.mX * b + 0.5)) +
                                    static_cast<int>(std::floor(v0.mX * a + 0.5)),
                                static_cast<int>(std::floor(v1.mY * b + 0.5)) +
                                    static_cast<int>(std::floor(v0.mY * a + 0.5)));
      EXPECT_EQ(perTerm, result[j]) << "t " << c.t << " channel " << j;
      EXPECT_EQ(c.expected[j], result[j]) << "t " << c.t << " channel " << j;
    }
    for (int j = 0; j < 2; ++j) {
      // With two knots the sweep has no inner row, and the natural ends set both derivatives to 0.
      EXPECT_EQ((Point2<int>(0, 0)), spline.secondDerivative(0, j));
      EXPECT_EQ((Point2<int>(0, 0)), spline.secondDerivative(1, j));
    }
  }
}

TEST(CurveInterpolator, KnotsReturnTheirValuesAndSelectTheIntervalToTheRight) {
  CurveInterpolator spline(4, 1);
  const std::vector<int> values = {100, 2000, -500, 800};
  // The last knot lies at 37, not 30, so the intervals are uneven and a spline that assumed equal
  // spacing would fail.
  for (int k = 0; k < 4; ++k)
    spline.setControlPoint(k, 10.0 * k + (k == 3 ? 7 : 0), {{values[k], -values[k]}});
  Points result(1);
  for (int k = 0; k < 4; ++k) {
    // At a knot one weight is 1, the other 0, and both curvature factors vanish, so the value
    // returns without rounding loss.
    spline.evaluate(k == 3 ? 37.0 : 10.0 * k, result);
    EXPECT_EQ((Point2<int>(values[k], -values[k])), result[0]) << k;
  }
  spline.evaluate(10.0, result);
  // Knot 1 lies exactly at 10 and is not greater than t, so the search keeps it as the lower end.
  EXPECT_EQ(1, spline.low());
  EXPECT_EQ(2, spline.high());
  spline.evaluate(-5.0, result);  // before the first knot: the first interval, extrapolated
  EXPECT_EQ(0, spline.low());
  EXPECT_EQ(1, spline.high());
  spline.evaluate(50.0, result);
  EXPECT_EQ(2, spline.low());
  EXPECT_EQ(3, spline.high());
}

TEST(CurveInterpolator, ClampedEndsUseTheirSlopes) {
  auto spline = threeKnots(0, 1000, 0);
  spline.setStartSlopes({{50, 0}});
  spline.setEndSlopes({{-50, 0}});
  Points result(1);
  spline.evaluate(5.0, result);
  // u0 = (100 − 50) × nearest(0.3) = 0, so the start stays as in the natural sweep; the end gives
  // u2 = (−50 + 100) × 0 = 0 and y2[2] = (0 − nearest(−15)) / 1 = 15; then y2[1] = 0 × 15 − 30.
  EXPECT_EQ((Point2<int>(15, 0)), spline.secondDerivative(2, 0));
  EXPECT_EQ((Point2<int>(-30, 0)), spline.secondDerivative(1, 0));
  // The curvature at the neighbouring knots has no influence here, because t lies on knot 1.
  spline.evaluate(10.0, result);
  EXPECT_EQ((Point2<int>(1000, 0)), result[0]);

  // Knots one apart make the factor nearest(3 / h) = 3 count.
  CurveInterpolator steep(2, 1);
  steep.setControlPoint(0, 0.0, {{0, 0}});
  steep.setControlPoint(1, 1.0, {{10, 0}});
  steep.setStartSlopes({{4, 0}});
  // Called directly, since the test reads only the derivatives and needs no evaluation.
  steep.recompute();
  // u0 = (10 − 4) × 3 = 18, y2[1] = 0 (natural end), y2[0] = 0 × 0 + 18.
  EXPECT_EQ((Point2<int>(18, 0)), steep.secondDerivative(0, 0));
}

TEST(CurveInterpolator, RefusesWrongSizesAndIndicesBeforeChangingAnything) {
  CurveInterpolator spline(3, 2);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  // Holds one point where the spline has two channels. The cases capture it by reference, so it is
  // declared before them.
  Points wrong(1);
  const std::vector<Case> cases = {
      {"too few values, bad index too",
       [&] {
         // Both arguments are wrong, so the message shows that the number of values is checked
         // before the index.
         spline.setControlPoint(5, 1.0, {{1, 1}});
       },
       "spline control point has wrong number of values"},
      {"index = n",
       [&] {
         spline.setControlPoint(3, 1.0, {{1, 1}, {2, 2}});
       },
       "spline invalid control point index"},
      {"index -1",
       [&] {
         spline.setControlPoint(-1, 1.0, {{1, 1}, {2, 2}});
       },
       "spline invalid control point index"},
      {"results size", [&] { spline.evaluate(1.0, wrong); }, "spline results is wrong size"},
      {"slopes size", [&] { spline.setEndSlopes(wrong); },
       "spline slopes have wrong number of values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what);
    testing::expectThrowsMessage([&] { c.call(); }, c.message);
  }
  // All positions are still 0, so a recompute would have thrown the message about knot order
  // instead of the one about the results' size.
  EXPECT_TRUE(spline.isDirty());  // the refused evaluation did not recompute
}

TEST(CurveInterpolator, KnotsThatDefineNoSplineAreRefused) {
  Points result(1);
  CurveInterpolator single(1, 1);
  single.setControlPoint(0, 3.0, {{1, 1}});
  EXPECT_THROW(single.evaluate(3.0, result), exception::Exception);
  auto repeated = threeKnots(0, 1000, 0);
  // The repeated position is accepted here and refused only when evaluation recomputes; the gap of
  // 0 would otherwise be a divisor.
  repeated.setControlPoint(2, 10.0, {{0, 0}});
  testing::expectThrowsMessage([&] { repeated.evaluate(5.0, result); },
                               "spline needs at least two knots in increasing order");
}

}  // namespace
}  // namespace marquelle::core::geometry
