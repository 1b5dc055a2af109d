#include "core/analyser/focal_length_model.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "testing/exception_expectations.h"

namespace marquelle::core::analyser {
namespace {

using geometry::Point3;
using geometry::Quaternion;

InterFrameRotation pair(int first, const Point3<double>& axis, double angle, double focalLength,
                        double zoom, double fit) {
  return InterFrameRotation(first, first + 1, Quaternion(axis, angle), focalLength, zoom, fit);
}

TEST(FocalLengthModel, Defaults) {
  const FocalLengthModel model;
  EXPECT_EQ(10.0, model.getMeanFocalLength());
  EXPECT_TRUE(model.isFixedFocalLength());
  EXPECT_FALSE(model.isValid());
  EXPECT_TRUE(model.getVariableFocalLengths().empty());
  EXPECT_TRUE(model.getFrameNumbers().empty());
  EXPECT_EQ(0.3, model.getConfiguration().mRotationAxisComponentThreshold);
  EXPECT_EQ(40.0, model.getConfiguration().mFocalLengthUpperLimit);
  EXPECT_EQ(0.2, model.getConfiguration().mFocalLengthLowerLimit);
}

TEST(FocalLengthModel, FixedFitWeighsPanAndTilt) {
  const std::vector<InterFrameRotation> pairs{pair(1, {0, 1, 0}, 0.1, 8.0, 1.0, 0.5),
                                              pair(2, {0, 1, 0}, 0.1, 12.0, 1.0, 0.5)};
  FocalLengthModel model(pairs, true);
  EXPECT_TRUE(model.isValid());
  EXPECT_NEAR(10.0, model.getMeanFocalLength(), 1e-12);
  EXPECT_NEAR(10.0, model.getFocalLength(123), 1e-12);

  FocalLengthModel clamped;
  clamped.getConfiguration().mFocalLengthLowerLimit = 11.0;
  clamped.estimate(pairs, true);
  EXPECT_EQ(11.0, clamped.getMeanFocalLength());
  FocalLengthModel capped;
  capped.getConfiguration().mFocalLengthUpperLimit = 9.0;
  capped.estimate(pairs, true);
  EXPECT_EQ(9.0, capped.getMeanFocalLength());

  // Twice the angle is twice the weight; a worse fit weighs less.
  const std::vector<InterFrameRotation> unequal{pair(1, {1, 0, 0}, 0.2, 8.0, 1.0, 0.0),
                                                pair(2, {1, 0, 0}, 0.1, 12.0, 1.0, 1.0)};
  // Weights 0.2 / 1 and 0.1 / 2.
  EXPECT_NEAR((8.0 * 0.2 + 12.0 * 0.05) / 0.25,
              FocalLengthModel(unequal, true).getMeanFocalLength(), 1e-12);
}

TEST(FocalLengthModel, UnfittedPairsAreShiftedToPerfectFits) {
  const std::vector<InterFrameRotation> pairs{pair(1, {0, 1, 0}, 0.1, 8.0, 1.0, -1.0),
                                              pair(2, {0, 1, 0}, 0.1, 12.0, 1.0, -1.0)};
  EXPECT_NEAR(10.0, FocalLengthModel(pairs, true).getMeanFocalLength(), 1e-12);
  // Shifted by the lowest fit: weights 0.1 / 1 and 0.1 / 2.
  const std::vector<InterFrameRotation> mixed{pair(1, {0, 1, 0}, 0.1, 8.0, 1.0, -1.0),
                                              pair(2, {0, 1, 0}, 0.1, 12.0, 1.0, 0.0)};
  EXPECT_NEAR((8.0 * 0.1 + 12.0 * 0.05) / 0.15, FocalLengthModel(mixed, true).getMeanFocalLength(),
              1e-12);
}

TEST(FocalLengthModel, RollsTellNothing) {
  const std::vector<InterFrameRotation> roll{pair(1, {0, 0, 1}, 0.2, 6.0, 2.0, 0.0)};
  FocalLengthModel fixed(roll, true);
  EXPECT_FALSE(fixed.isValid());
  EXPECT_EQ(10.0, fixed.getMeanFocalLength());

  // Below the axis threshold (|xy| = 0.28) counts as a roll too.
  const Point3<double> steep = Point3<double>(0.28, 0, std::sqrt(1 - 0.28 * 0.28));
  EXPECT_FALSE(FocalLengthModel({pair(1, steep, 0.2, 6.0, 1.0, 0.0)}, true).isValid());

  // The variable fit then weighs every pair alike: b = f / z.
  FocalLengthModel variable(roll, false);
  EXPECT_TRUE(variable.isValid());
  EXPECT_FALSE(variable.isFixedFocalLength());
  EXPECT_NEAR(3.0, variable.getMeanFocalLength(), 1e-5);
}

TEST(FocalLengthModel, EmptyListLeavesTheModelInvalid) {
  FocalLengthModel model({pair(1, {0, 1, 0}, 0.1, 8.0, 1.0, 0.0)}, true);
  ASSERT_TRUE(model.isValid());
  model.estimate({}, false);
  EXPECT_FALSE(model.isValid());
  EXPECT_TRUE(model.isFixedFocalLength());
  EXPECT_NEAR(8.0, model.getMeanFocalLength(), 1e-12);
}

TEST(FocalLengthModel, VariableFitFollowsTheZoom) {
  // A zoom of 1.5 then 2: the second frame's focal length is 1.5 b and the third's 3 b.
  const std::vector<InterFrameRotation> pairs{
      InterFrameRotation(4, 5, Quaternion(Point3<double>(0, 1, 0), 0.1), 6.0, 1.5, 0.0),
      InterFrameRotation(5, 7, Quaternion(Point3<double>(1, 0, 0), 0.1), 12.0, 2.0, 0.0)};
  FocalLengthModel model(pairs, false);
  ASSERT_TRUE(model.isValid());
  const double b = model.getMeanFocalLength();
  EXPECT_NEAR(4.0, b, 1e-5);
  ASSERT_EQ((std::vector<int>{4, 5, 7}), model.getFrameNumbers());
  ASSERT_EQ(3u, model.getVariableFocalLengths().size());
  EXPECT_EQ(b, model.getFocalLength(4));
  EXPECT_DOUBLE_EQ(1.5 * b, model.getFocalLength(5));
  EXPECT_DOUBLE_EQ(3.0 * b, model.getFocalLength(7));
  EXPECT_EQ(b, model.getFocalLength(6));

  // Rescaling keeps the ratios; an invalid model ignores it.
  model.setMeanFocalLength(2.0);
  EXPECT_EQ(2.0, model.getMeanFocalLength());
  EXPECT_DOUBLE_EQ(3.0, model.getFocalLength(5));
  EXPECT_DOUBLE_EQ(6.0, model.getFocalLength(7));
  FocalLengthModel invalid;
  invalid.setMeanFocalLength(3.0);
  EXPECT_EQ(10.0, invalid.getMeanFocalLength());
  // A mean of no camera would turn every focal length into 0, a negative or not a number.
  for (const double bad : {0.0, -2.0, std::nan(""), HUGE_VAL}) {
    EXPECT_THROW(model.setMeanFocalLength(bad), exception::Exception) << bad;
    EXPECT_THROW(invalid.setMeanFocalLength(bad), exception::Exception) << bad;
  }
  EXPECT_EQ(2.0, model.getMeanFocalLength());
  EXPECT_DOUBLE_EQ(3.0, model.getFocalLength(5));
}

TEST(FocalLengthModel, VariableFitMatchesAGridSearch) {
  // Disagreeing pairs: the weighted L1 cost has its minimum at a weighted median of f / z.
  const std::vector<InterFrameRotation> pairs{pair(1, {0, 1, 0}, 0.1, 5.0, 1.0, 0.0),
                                              pair(2, {0, 1, 0}, 0.3, 9.0, 1.2, 0.0),
                                              pair(3, {1, 0, 0}, 0.2, 4.0, 0.8, 0.5)};
  const FocalLengthModel model(pairs, false);
  double zoom = 1.0;
  std::vector<double> z;
  for (const auto& p : pairs) z.push_back(zoom *= p.mLens.mZoom);
  const auto cost = [&](double b) {
    double c = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      c += model.weight(pairs[i], pairs[i].mFit) * std::fabs(z[i] * b - pairs[i].mLens.mFocalLength);
    }
    return c;
  };
  double best = 0;
  for (double b = 0; b < 20; b += 1e-4) {
    if (cost(b) < cost(best)) best = b;
  }
  EXPECT_NEAR(best, model.getMeanFocalLength(), 1e-3);
}

TEST(FocalLengthModel, BracketSearch) {
  const double found = bracketMinimum([](double x) { return (x - 123.456) * (x - 123.456); }, 0.0,
                                      1000000.0);
  // The search stops once the three samples agree within 1e-6, which a parabola's bottom does
  // over a width of about 1e-3.
  EXPECT_NEAR(123.456, found, 1e-3);
  // A flat function stops at once with the middle.
  EXPECT_EQ(5.0, bracketMinimum([](double) { return 1.0; }, 0.0, 10.0));
  // No room between the ends.
  testing::expectThrowsMessage([] { bracketMinimum([](double x) { return x; }, 1.0, 1.0); },
                               "invalid bracket parameter values");
}

TEST(FocalLengthModel, SetFrameNumbers) {
  FocalLengthModel model;
  model.setFrameNumbers({InterFrameRotation(10, 12), InterFrameRotation(12, 15)});
  EXPECT_EQ((std::vector<int>{10, 12, 15}), model.getFrameNumbers());
  EXPECT_THROW(model.setFrameNumbers({}), exception::Exception);
}

}  // namespace
}  // namespace marquelle::core::analyser
