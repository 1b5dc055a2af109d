#include "core/analyser/frame_pair_analysis.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "testing/nodal_accuracy.h"
#include "testing/nodal_frames.h"

namespace marquelle::core::analyser {
namespace {

using testing::NodalClipSpec;
using testing::NodalPose;

constexpr double kDegree = M_PI / 180.0;

struct Accuracy {
  double mRms = 0.0;
  double mMax = 0.0;
  double mRotationError = 0.0;  // degrees, of the turn's angle
  double mFocalLengthError = 0.0;  // relative
};

std::ostream& operator<<(std::ostream& out, const Accuracy& a) {
  return out << "reprojection rms " << a.mRms << " px, max " << a.mMax << " px, rotation error "
             << a.mRotationError << " deg, focal length error " << 100 * a.mFocalLengthError
             << " %";
}

double turnAngle(const NodalClipSpec& spec, int from, int to) {
  const auto a = testing::cameraToWorld(spec.poses[from]);
  const auto b = testing::cameraToWorld(spec.poses[to]);
  double trace = 0.0;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) trace += a[k][i] * b[k][i];
  }
  return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0));
}

Accuracy measure(const NodalClipSpec& spec, int from, const InterFrameRotation& result) {
  testing::Reprojection reprojection;
  const double angle = testing::addReprojection(spec, from, result, reprojection);
  Accuracy accuracy;
  accuracy.mRms = reprojection.rms();
  accuracy.mMax = reprojection.mLost > 0 ? 1e9 : reprojection.mMax;
  accuracy.mRotationError = std::fabs(angle - turnAngle(spec, from, from + 1)) / kDegree;
  accuracy.mFocalLengthError =
      std::fabs(result.mLens.mFocalLength / spec.poses[from].focalLength - 1.0);
  return accuracy;
}

struct ClipCase {
  const char* mName;
  int mWidth;
  int mHeight;
  double mFieldOfView;
  double mYaw, mPitch, mRoll;  // degrees per frame
  double mZoom;
  double mNoise;
  // A turn about the optical axis alone looks the same at every focal length.
  bool mFocalLengthObservable = true;
};

class NodalClipAccuracy : public ::testing::TestWithParam<ClipCase> {};

TEST_P(NodalClipAccuracy, PairsReprojectOntoTheTruth) {
  const ClipCase& c = GetParam();
  const NodalPose start{0.2, 0.05, 0.0, testing::focalLengthForFieldOfView(c.mFieldOfView)};
  NodalClipSpec spec = testing::makeSteadyClip(c.mWidth, c.mHeight, 3, start, c.mYaw * kDegree,
                                               c.mPitch * kDegree, c.mRoll * kDegree, c.mZoom);
  spec.noiseSigma = c.mNoise;
  std::vector<image::Image<float, 3>> frames;
  for (int k = 0; k < 3; ++k) frames.push_back(testing::renderPlanarFrame(spec, k));
  ToolSet tools;
  tools.mRotationAnalyserStrategy.mIncludeZoom = c.mZoom != 1.0;
  const SampleArea area(geometry::Rectangle<int>(0, 0, c.mWidth, c.mHeight));
  for (int k = 0; k + 1 < 3; ++k) {
    const InterFrameRotation result = analyseFrameViews(
        k + 1, k + 2, spec.pixelAspect, frames[k].view(), frames[k + 1].view(), tools, area);
    const Accuracy accuracy = measure(spec, k, result);
    std::cout << c.mName << " pair " << k << ": " << accuracy << ", fit " << result.mFit
              << std::endl;
    EXPECT_LT(accuracy.mRms, 1.0);
    EXPECT_LT(accuracy.mMax, 3.0);
    if (c.mFocalLengthObservable) {
      EXPECT_LT(accuracy.mFocalLengthError, 0.15);
    }
  }
  // Unrelated frames: a fit much worse than the neighbours'.
  const InterFrameRotation neighbours = analyseFrameViews(1, 2, spec.pixelAspect, frames[0].view(),
                                                          frames[1].view(), tools, area);
  NodalClipSpec far = spec;
  far.poses[1].yaw += 60 * kDegree;
  far.poses[1].pitch += 20 * kDegree;
  const image::Image<float, 3> unrelated = testing::renderPlanarFrame(far, 1);
  const InterFrameRotation bad = analyseFrameViews(1, 2, spec.pixelAspect, frames[0].view(),
                                                   unrelated.view(), tools, area);
  EXPECT_GT(bad.mFit, 5 * neighbours.mFit);
}

INSTANTIATE_TEST_SUITE_P(
    SyntheticClips, NodalClipAccuracy,
    ::testing::Values(ClipCase{"pan_tilt_roll_53deg", 320, 240, 53, 1.0, 0.4, 0.2, 1.0, 0.0},
                      ClipCase{"pan_tilt_roll_37deg", 320, 240, 37, 1.0, 0.4, 0.2, 1.0, 0.0},
                      ClipCase{"fast_pan", 160, 120, 53, 4.0, 0.0, 0.0, 1.0, 0.0},
                      ClipCase{"zoom", 160, 120, 53, 0.5, 0.2, 0.0, 1.01, 0.0},
                      ClipCase{"noise", 320, 240, 53, 1.0, 0.4, 0.2, 1.0, 0.02},
                      ClipCase{"pure_roll", 160, 120, 53, 0.0, 0.0, 1.0, 1.0, 0.0, false}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.mName); });

}  // namespace
}  // namespace marquelle::core::analyser
