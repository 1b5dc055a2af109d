#include "core/clip/frame_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geometry/rotation.h"
#include "core/geometry/spherical_angles.h"
#include "testing/geometry_expectations.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_clip.h"

namespace marquelle::core::clip {
namespace {

using analyser::InterFrameRotation;
using geometry::Point3;
using geometry::Quaternion;
using Vector = Point3<double>;

constexpr double kDegree = M_PI / 180.0;

double angleBetween(const Vector& a, const Vector& b) {
  return std::acos(std::clamp(dot(a, b) / (a.length() * b.length()), -1.0, 1.0));
}

// Results of a clip of steps.size() + 1 frames whose steps are the given turns at focal length f.
AnalysisResults resultsOf(const std::vector<Quaternion>& steps, double f = 2.0) {
  std::vector<InterFrameRotation> rotations;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    rotations.emplace_back(static_cast<int>(k) + 1, static_cast<int>(k) + 2, steps[k], f, 1.0, 1.0);
  }
  AnalysisResults results;
  results.update(rotations, true, true);
  return results;
}

std::vector<Quaternion> yawPan(int frames, double degreesPerFrame) {
  return std::vector<Quaternion>(frames - 1,
                                 Quaternion(Vector(0, 1, 0), degreesPerFrame * kDegree));
}

TEST(FrameSet, withoutTwoFrameRotationsNothingIsComputed) {
  const AnalysisResults empty;
  const FrameSet set(empty);
  EXPECT_TRUE(set.getFrameIndexes().empty());
  testing::expectNear(Vector(0, 0, 0), set.getMeanAxis(), 0);
  EXPECT_EQ(Quaternion(), set.getMeanRotation());
  EXPECT_TRUE(set.getAxes().empty());
}

TEST(FrameSet, selections) {
  struct Case {
    const char* name;
    std::vector<Quaternion> steps;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"two axes", {Quaternion(Vector(0, 1, 0), 10 * kDegree)}, {0, 1}},
      // Every pass keeps index 0 alone; the last frame is added at the end.
      {"six equal axes", std::vector<Quaternion>(5, Quaternion()), {0, 5}},
      // The first pass runs at 0.1 / 2 radians: frames 3 degrees apart, from both ends inwards.
      {"yaw pan", yawPan(30, 1.0), {0, 3, 6, 9, 12, 17, 20, 23, 26, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnalysisResults results = resultsOf(c.steps);
    const FrameSet set(results);
    EXPECT_EQ(c.expected, set.getFrameIndexes());
    ASSERT_EQ(c.steps.size() + 1, set.getAxes().size());
    for (const Vector& axis : set.getAxes()) EXPECT_NEAR(1.0, axis.length(), 1e-12);
  }
}

TEST(FrameSet, widenedTooFarTheSelectionFallsBackToTheFirstPhase) {
  struct Case {
    int frameCount;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {60, {0, 3, 6, 9, 12, 17, 20, 23, 26, 29}},
      {2, {0, 29}},
      // Only index 0 is left at the threshold that gets to one frame: the first phase's stands.
      {1, {0, 3, 6, 9, 12, 17, 20, 23, 26, 29}},
      {0, {0, 3, 6, 9, 12, 17, 20, 23, 26, 29}},
  };
  const AnalysisResults results = resultsOf(yawPan(30, 1.0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameCount);
    const FrameSet set(FrameSet::Parameters{0.1, c.frameCount}, results);
    EXPECT_EQ(c.expected, set.getFrameIndexes());
  }
}

TEST(FrameSet, aLongPanIsThinnedToTheWantedCount) {
  const AnalysisResults results = resultsOf(yawPan(200, 180.0 / 199));
  const FrameSet unlimited(FrameSet::Parameters{0.1, 1000}, results);
  ASSERT_GT(unlimited.getFrameIndexes().size(), 21u);
  const FrameSet set(FrameSet::Parameters{0.1, 20}, results);
  const std::vector<int>& indexes = set.getFrameIndexes();
  EXPECT_LE(indexes.size(), 21u);
  EXPECT_GE(indexes.size(), 10u);
  ASSERT_FALSE(indexes.empty());
  EXPECT_EQ(0, indexes.front());
  EXPECT_EQ(199, indexes.back());
  EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
  EXPECT_EQ(indexes.end(), std::adjacent_find(indexes.begin(), indexes.end()));
  // The mean of a half-turn pan looks a quarter turn round.
  EXPECT_NEAR(90 * kDegree, angleBetween(Vector(0, 0, 1), set.getMeanAxis()), 1e-9);
}

// Frames whose viewing axes are the given directions, each reached by the shortest turn.
AnalysisResults resultsLookingAlong(const std::vector<Vector>& axes) {
  std::vector<Quaternion> steps;
  Quaternion previous(Vector(0, 0, 1), axes[0]);
  for (std::size_t k = 1; k < axes.size(); ++k) {
    const Quaternion next(Vector(0, 0, 1), axes[k]);
    steps.push_back(geometry::relativeRotation(previous, next));
    previous = next;
  }
  return resultsOf(steps);
}

Vector direction(double alphaDegrees, double betaDegrees) {
  return geometry::SphericalAngles(alphaDegrees * kDegree, betaDegrees * kDegree).getDirection();
}

TEST(FrameSet, theMeanAxisIsTheNearerOfTheAveragedDirectionAndItsOpposite) {
  const std::vector<std::vector<Vector>> cases = {
      // Averaged angles that point nearer to the axes than their opposite.
      {direction(0, 0), direction(20, 5), direction(40, 10)},
      // Averaged angles that point away from the axes.
      {direction(0, 0), direction(150, -75), direction(120, 15), direction(-60, -30),
       direction(-150, 45)},
  };
  for (const std::vector<Vector>& axes : cases) {
    SCOPED_TRACE(axes.size());
    const AnalysisResults results = resultsLookingAlong(axes);
    const FrameSet set(results);
    const Vector mean = set.getMeanAxis();
    ASSERT_EQ(axes.size(), set.getAxes().size());
    double towards = 0;
    double away = 0;
    for (std::size_t k = 0; k < axes.size(); ++k) {
      const Vector& axis = set.getAxes()[k];
      testing::expectNear(axes[k].normalised(), axis, 1e-12);
      towards += angleBetween(mean, axis);
      away += angleBetween(-mean, axis);
    }
    EXPECT_LT(towards, away);
  }
}

// The synthetic clip, measured from clip position `start` on.
class FrameSetOnSyntheticClip : public ::testing::TestWithParam<int> {
 protected:
  static constexpr int kFrames = 20;

  FrameSetOnSyntheticClip()
      : mSpec(testing::makeSteadyClip(320, 240, kFrames, testing::NodalPose{}, 1.0 * kDegree,
                                      0.4 * kDegree, 0.2 * kDegree)) {
    std::vector<InterFrameRotation> steps;
    for (int k = GetParam(); k + 1 < kFrames; ++k) {
      steps.emplace_back(k + 1, k + 2, toQuaternion(testing::trueTurn(mSpec, k, k + 1)), 2.0,
                         1.0, 1.0);
    }
    sequence::Sequence clip(0, kFrames - 1);
    mResults.reassignFrameNumbers(clip);
    mResults.update(steps, true, true);
  }

  static Quaternion toQuaternion(const testing::Matrix3& m) {
    return Quaternion(geometry::Rotation({m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2],
                                          m[2][0], m[2][1], m[2][2]}));
  }

  // What clip frame k sees along a camera direction, in the first measured frame's camera.
  Vector seen(int k, const Vector& direction) const {
    const testing::Matrix3 m = testing::trueTurn(mSpec, GetParam(), k);
    return Vector(m[0][0] * direction.mX + m[0][1] * direction.mY + m[0][2] * direction.mZ,
                  m[1][0] * direction.mX + m[1][1] * direction.mY + m[1][2] * direction.mZ,
                  m[2][0] * direction.mX + m[2][1] * direction.mY + m[2][2] * direction.mZ);
  }

  // The up that a camera along the mean axis gets from frame k: k's up flattened onto the image
  // plane, carried along the shortest turn from the optical axis to the mean axis.
  Vector upFrom(int k, const Vector& meanAxis) const {
    Vector up = seen(k, Vector(0, 1, 0));
    up.mZ = 0;
    up.normalise();
    const Vector z(0, 0, 1);
    const Vector axis = cross(z, meanAxis);
    const geometry::Rotation shortest(axis / axis.length(), std::atan2(axis.length(), dot(z, meanAxis)));
    return shortest * up;
  }

  testing::NodalClipSpec mSpec;
  AnalysisResults mResults;
};

TEST_P(FrameSetOnSyntheticClip, theMeanRotationLooksAlongTheMeanAxisWithTheNearestFramesUp) {
  const int start = GetParam();
  const FrameSet set(mResults);
  const Vector meanAxis = set.getMeanAxis();
  ASSERT_NEAR(1.0, meanAxis.length(), 1e-12);
  const Quaternion mean = set.getMeanRotation();
  testing::expectNear(meanAxis, mean.rotate(Vector(0, 0, 1)), 1e-12);

  // The nearest frame by the clip's truth.
  int nearest = start;
  std::vector<double> angles;
  for (int k = start; k < kFrames; ++k) {
    angles.push_back(angleBetween(seen(k, Vector(0, 0, 1)), meanAxis));
    if (angles.back() < angles[nearest - start]) nearest = k;
  }
  std::vector<double> sorted = angles;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_GT(sorted[1] - sorted[0], 1e-6) << "no single nearest frame";

  const Vector expected = upFrom(nearest, meanAxis);
  testing::expectNear(expected, mean.rotate(Vector(0, 1, 0)), 1e-9);
  // The test tells frames apart: the frame before, and the frame at the record's index taken
  // as a clip position, give another up.
  EXPECT_GT(angleBetween(expected, upFrom(nearest - 1, meanAxis)), 1e-4);
  if (start > 0) {
    EXPECT_GT(angleBetween(expected, upFrom(nearest - start, meanAxis)), 1e-4);
  }
}

INSTANTIATE_TEST_SUITE_P(Start, FrameSetOnSyntheticClip, ::testing::Values(0, 4));

TEST(FrameSet, aNearestFrameLookingStraightUpKeepsItsPreviewFrames) {
  std::vector<Quaternion> steps(6, Quaternion());
  steps[0] = Quaternion(Vector(1, 0, 0), 90 * kDegree);
  const AnalysisResults results = resultsOf(steps);
  std::vector<int> indexes;
  Quaternion mean;
  Vector meanAxis;
  ASSERT_NO_THROW({
    const FrameSet set(results);
    indexes = set.getFrameIndexes();
    mean = set.getMeanRotation();
    meanAxis = set.getMeanAxis();
  });
  // The first frame, one of the frames looking up, and the last.
  ASSERT_EQ(3u, indexes.size());
  EXPECT_EQ(0, indexes.front());
  EXPECT_EQ(6, indexes.back());
  testing::expectNear(meanAxis, mean.rotate(Vector(0, 0, 1)), 1e-12);
  // Without an up of its own, the camera along the mean axis is not rolled.
  const Quaternion shortest(Vector(0, 0, 1), meanAxis);
  testing::expectSameRotation(shortest, mean, 1e-12);
}

}  // namespace
}  // namespace marquelle::core::clip
