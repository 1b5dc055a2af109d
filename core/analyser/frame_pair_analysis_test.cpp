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

using Accuracy = testing::PairAccuracy;

std::ostream& operator<<(std::ostream& out, const Accuracy& a) {
  return out << "reprojection rms " << a.mRms << " px, max " << a.mMax << " px, rotation error "
             << a.mRotationError << " deg, focal length error " << 100 * a.mFocalLengthError
             << " %";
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
    const Accuracy accuracy = testing::measurePair(spec, k, result);
    std::cout << c.mName << " pair " << k << ": " << accuracy << ", fit " << result.mFit
              << std::endl;
    EXPECT_LT(accuracy.mRms, 1.0);
    EXPECT_LT(accuracy.mMax, 3.0);
    // A turn about the wrong axis or in the wrong sense is off by about twice the turn.
    EXPECT_LT(accuracy.mRotationError, 0.25);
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

// The clip's one focal length, fitted to the pairs of a short clip: each pair's own estimate
// scatters by a few per cent at these sizes, the weighted fit over the clip much less.
class NodalClipFocalLength : public ::testing::TestWithParam<double> {};

TEST_P(NodalClipFocalLength, FixedFitOverAShortClipFindsTheFocalLength) {
  constexpr int kFrames = 6;
  const double truth = testing::focalLengthForFieldOfView(GetParam());
  const NodalClipSpec spec = testing::makeSteadyClip(
      320, 240, kFrames, NodalPose{0.2, 0.05, 0.0, truth}, 1.0 * kDegree, 0.4 * kDegree,
      0.2 * kDegree);
  const ToolSet tools;
  const SampleArea area(geometry::Rectangle<int>(0, 0, spec.width, spec.height));
  std::vector<image::Image<float, 3>> frames;
  std::vector<InterFrameRotation> results;
  for (int k = 0; k < kFrames; ++k) {
    frames.push_back(testing::renderPlanarFrame(spec, k));
    if (k == 0) continue;
    results.push_back(analyseFrameViews(k, k + 1, spec.pixelAspect, frames[k - 1].view(),
                                        frames[k].view(), tools, area));
  }
  const testing::ClipAccuracy accuracy = testing::measureClip(spec, results, true);
  std::cout << "fixed focal length fit error " << 100 * accuracy.mFittedFocalLengthError
            << " %, pairs up to " << 100 * accuracy.mMaxFocalLengthError
            << " %; rotation error at the fit up to " << accuracy.mMaxRotationErrorAtFit
            << " deg, as measured up to " << accuracy.mMaxRotationError << " deg" << std::endl;
  const FocalLengthModel model(results, true);
  ASSERT_TRUE(model.isValid());
  EXPECT_NEAR(model.getMeanFocalLength(), truth, 0.05 * truth);
  EXPECT_LT(accuracy.mMaxRotationErrorAtFit, 0.1);
}

INSTANTIATE_TEST_SUITE_P(FieldsOfView, NodalClipFocalLength, ::testing::Values(53.0, 37.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return std::to_string(static_cast<int>(info.param)) + "deg";
                         });

}  // namespace
}  // namespace marquelle::core::analyser
