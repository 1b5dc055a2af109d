// The results against the truth of a synthetic nodal clip: steps set to the clip's true turns
// must give frame rotations, relative rotations and mapped points that agree with the clip.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/clip/analysis_results.h"
#include "core/geometry/rotation.h"
#include "testing/geometry_expectations.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_clip.h"
#include "testing/turned_rows.h"

namespace marquelle::core::clip {
namespace {

using analyser::InterFrameRotation;
using geometry::Point2;
using geometry::Quaternion;

constexpr double kDegree = M_PI / 180.0;
constexpr int kFrames = 5;

Quaternion toQuaternion(const testing::Matrix3& m) {
  return Quaternion(geometry::Rotation({m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2],
                                        m[2][0], m[2][1], m[2][2]}));
}

class AnalysisResultsTruth : public ::testing::Test {
 protected:
  AnalysisResultsTruth()
      : mSpec(testing::makeSteadyClip(320, 240, kFrames, testing::NodalPose{}, 1.0 * kDegree,
                                      0.4 * kDegree, 0.2 * kDegree)) {
    std::vector<InterFrameRotation> steps;
    for (int k = 0; k + 1 < kFrames; ++k) {
      steps.emplace_back(k + 1, k + 2, toQuaternion(testing::trueTurn(mSpec, k, k + 1)),
                         mSpec.poses[k].focalLength, 1.0, 1.0);
    }
    mResults.update(steps, true, true);
  }

  testing::NodalClipSpec mSpec;
  AnalysisResults mResults;
};

TEST_F(AnalysisResultsTruth, frameRotationsAreTheTurnsFromTheFirstFrame) {
  ASSERT_NEAR(mSpec.poses[0].focalLength, mResults.getMeanFocalLength(), 1e-12);
  const auto& frames = mResults.getFrameRotations();
  ASSERT_EQ(static_cast<std::size_t>(kFrames), frames.size());
  Quaternion reversed;
  for (int k = 0; k < kFrames; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(1, frames[k].mFrameNumber1);
    EXPECT_EQ(k + 1, frames[k].mFrameNumber2);
    EXPECT_LT(testing::rotationError(frames[k].mRotation, testing::trueTurn(mSpec, 0, k)), 1e-12);
    // The product taken the other way round is told apart from two steps on.
    if (k > 0) reversed = reversed * mResults.getStepRotations()[k - 1].mRotation;
    if (k >= 2) {
      EXPECT_GT(testing::rotationError(reversed, testing::trueTurn(mSpec, 0, k)), 1e-9);
    }
  }
}

TEST_F(AnalysisResultsTruth, relativeRotationsAreTheTurnsBetweenTheFrames) {
  for (int a = 0; a < kFrames; ++a) {
    for (int b = 0; b < kFrames; ++b) {
      SCOPED_TRACE(::testing::Message() << a << " to " << b);
      Quaternion r;
      ASSERT_TRUE(mResults.getRelativeRotation(a + 1, b + 1, r));
      EXPECT_LT(testing::rotationError(r, testing::trueTurn(mSpec, a, b)), 1e-12);
    }
  }
}

TEST_F(AnalysisResultsTruth, stepsAndFrameRotationsConvertBothWays) {
  AnalysisResults::InterFrameRotations steps;
  ASSERT_TRUE(mResults.makeStepRotations(mResults.getFrameRotations(), steps));
  const auto& original = mResults.getStepRotations();
  ASSERT_EQ(original.size(), steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) {
    EXPECT_EQ(original[k].mFrameNumber1, steps[k].mFrameNumber1);
    EXPECT_EQ(original[k].mFrameNumber2, steps[k].mFrameNumber2);
    testing::expectSameRotation(original[k].mRotation, steps[k].mRotation, 1e-12);
  }
  AnalysisResults::InterFrameRotations frames;
  ASSERT_TRUE(mResults.makeFrameRotations(steps, frames));
  ASSERT_EQ(mResults.getFrameRotations().size(), frames.size());
  for (std::size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(mResults.getFrameRotations()[k].mFrameNumber2, frames[k].mFrameNumber2);
    testing::expectSameRotation(mResults.getFrameRotations()[k].mRotation, frames[k].mRotation,
                                1e-12);
  }
  // Empty lists convert to nothing and leave the output alone.
  EXPECT_FALSE(mResults.makeStepRotations({}, steps));
  EXPECT_FALSE(mResults.makeFrameRotations({}, frames));
  EXPECT_EQ(original.size(), steps.size());
}

TEST_F(AnalysisResultsTruth, theCentreOfAFrameMapsWhereTheClipSeesIt) {
  const std::pair<int, int> pairs[] = {{2, 4}, {4, 2}, {0, 1}, {1, 3}};
  const double w = mSpec.width;
  const double h = mSpec.height;
  const double aspect = mSpec.pixelAspect;
  for (const auto& [from, to] : pairs) {
    SCOPED_TRACE(::testing::Message() << from << " to " << to);
    const double cx = (w - 1) / 2;
    const double cy = (h - 1) / 2;
    double qx = 0;
    double qy = 0;
    ASSERT_TRUE(testing::mapPixel(mSpec, from, to, cx, cy, qx, qy));
    const Point2<double> expected(-2 * (qx - (w - 1) / 2) / w, -2 * (qy - (h - 1) / 2) / (w * aspect));
    const Point2<double> mapped = mResults.mapPoint(from + 1, to + 1, Point2<double>(0, 0));
    testing::expectNear(expected, mapped, 2e-4);
    // The frames really are apart: the centre moves by far more than the tolerance.
    EXPECT_GT(mapped.length(), 0.02);
  }
}

// A frame filmed by a rolling shutter whose rows turn by their share of a turn (testing/
// turned_rows.h), with the true model: a pixel corrected for the frame's rolling shutter lands
// where a global shutter would have seen the same direction.
TEST_F(AnalysisResultsTruth, aCorrectedPixelLandsWhereAGlobalShutterSeesItsDirection) {
  const int frame = 2;
  const int w = mSpec.width;
  const int h = mSpec.height;
  const double f = mSpec.poses[frame].focalLength;
  ASSERT_NEAR(f, mResults.getFocalLengthModel().getFocalLength(frame + 1), 1e-12);
  const testing::Direction axis{0.3, 1.0, -0.2};
  const double turn = 0.5 * kDegree;
  ASSERT_TRUE(mResults.createRollingShutterRotations(static_cast<double>(w) / h, 1.0, false, 8));
  analyser::RollingShutterRotation model(static_cast<double>(w) / h, 8);
  model.distributeRotation(Quaternion(geometry::Point3<double>(axis[0], axis[1], axis[2]), turn));
  mResults.getRollingShutterRotation(frame + 1) = model;

  const double pixel = 2.0 / w;  // one pixel in image-plane units
  double largest = 0;
  for (int py = 0; py < h; py += 17) {
    for (int px = 0; px < w; px += 23) {
      // What the rolling-shutter pixel sees, and the point of a global shutter that sees it.
      const testing::Direction seen = testing::applyMatrix(
          testing::axisAngleMatrix(axis, turn * testing::rowShare(py, h)),
          testing::Direction{-2.0 * (px - (w - 1) / 2.0) / w,
                             -2.0 * (py - (h - 1) / 2.0) / (w * mSpec.pixelAspect), f});
      const Point2<double> global(f * seen[0] / seen[2], f * seen[1] / seen[2]);
      const Point2<double> corrected = mResults.correctPoint(
          frame + 1, Point2<double>(-2.0 * (px - (w - 1) / 2.0) / w,
                                    -2.0 * (py - (h - 1) / 2.0) / (w * mSpec.pixelAspect)));
      largest = std::max(largest, (corrected - global).length() / pixel);
    }
  }
  EXPECT_LT(largest, 0.05) << "pixels";
  // The shutter really moves the pixels: the bottom corner by more than a pixel.
  const Point2<double> corner(1.0, -1.0 * h / w);
  EXPECT_GT((mResults.correctPoint(frame + 1, corner) - corner).length(), pixel);
}

}  // namespace
}  // namespace marquelle::core::clip
