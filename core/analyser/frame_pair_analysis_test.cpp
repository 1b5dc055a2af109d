#include "core/analyser/frame_pair_analysis.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/analyser/sample_point_distribution.h"
#include "core/geometry/quaternion.h"
#include "core/geometry/rotation.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_frames.h"

namespace marquelle::core::analyser {
namespace {

using testing::NodalClipSpec;
using testing::NodalPose;

constexpr double kDegree = M_PI / 180.0;

using Accuracy = testing::PairAccuracy;

// The fine and coarse analysers of a pair on its previous frame, as the clip's analysis makes them.
struct PairAnalysers {
  std::shared_ptr<SamplingAnalyser> mFine;
  std::shared_ptr<SamplingAnalyser> mCoarse;
};
PairAnalysers analysersOn(const image::ImageView<const float, 3>& previous, double pixelAspect,
                          const ToolSet& tools, const SampleArea& area) {
  return PairAnalysers{makeSamplingAnalyser(tools, previous, pixelAspect,
                                            makeSamplerDistributor(tools), area, nullptr),
                       makeSamplingAnalyser(tools, previous, pixelAspect,
                                            makeCoarseDistributor(tools), area, nullptr)};
}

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

// The clip pipeline's rule for a poor pair, which also sends a pair to its second search.
TEST(PoorFit, AboveTheReferenceByTheRetryFactor) {
  struct Case {
    double fit, reference, factor;
    bool poor;
  };
  for (const Case c : {Case{10.0, 0.0, 1.4, false}, Case{1e9, 0.0, 1.4, false},
                       Case{18.0, 10.0, 1.4, false}, Case{18.01, 10.0, 1.4, true},
                       Case{10.0, 10.0, 1.0, false}, Case{10.01, 10.0, 1.0, true},
                       Case{29.9, 10.0, 2.0, false}, Case{30.1, 10.0, 2.0, true}}) {
    EXPECT_EQ(c.poor, isPoorFit(c.fit, c.reference, c.factor))
        << "fit " << c.fit << ", reference " << c.reference << ", factor " << c.factor;
  }
}

// A pair whose estimate (the neighbour's turn) already agrees with the whole-frame shift is refined
// from it without trying the shift's starts at every focal length, and comes out as accurate; an
// estimate that disagrees (a turn 3° away) still gets them and the pair is found all the same.
TEST(FramePairStarts, AnEstimateThatAgreesWithTheShiftSparesTheShiftsStarts) {
  const NodalPose start{0.2, 0.05, 0.0, testing::focalLengthForFieldOfView(53)};
  NodalClipSpec spec =
      testing::makeSteadyClip(320, 240, 3, start, 1.0 * kDegree, 0.4 * kDegree, 0.2 * kDegree);
  std::vector<image::Image<float, 3>> frames;
  for (int k = 0; k < 3; ++k) frames.push_back(testing::renderPlanarFrame(spec, k));
  const ToolSet tools;
  const SampleArea area(geometry::Rectangle<int>(0, 0, spec.width, spec.height));
  const InterFrameRotation first = analyseFrameViews(1, 2, spec.pixelAspect, frames[0].view(),
                                                     frames[1].view(), tools, area);
  ASSERT_LT(testing::measurePair(spec, 0, first).mRms, 0.1);
  InterFrameRotation away = first;
  away.mRotation =
      first.mRotation * geometry::Quaternion(geometry::Rotation(0.0, 1.0, 0.0, 3.0 * kDegree));
  struct Run {
    int mCoarseEvaluations;
    double mRms;
  };
  const auto analyse = [&](const InterFrameRotation* neighbour) {
    const PairAnalysers analysers = analysersOn(frames[1].view(), spec.pixelAspect, tools, area);
    const std::vector<InterFrameRotation> estimates = estimatesForPair(nullptr, 2, 3, neighbour);
    const InterFrameRotation result = analysePair(
        2, 3, spec.pixelAspect, frames[1].view(), frames[2].view(), tools, *analysers.mFine,
        *analysers.mCoarse, estimates.empty() ? nullptr : &estimates, first.mFit, {});
    return Run{analysers.mCoarse->getEvaluationCount(), testing::measurePair(spec, 1, result).mRms};
  };
  const Run agreeing = analyse(&first);
  const Run none = analyse(nullptr);
  const Run disagreeing = analyse(&away);
  // The estimate's own start is one coarse search; the shift's are one per focal length.
  EXPECT_LT(agreeing.mCoarseEvaluations, none.mCoarseEvaluations);
  EXPECT_LT(agreeing.mCoarseEvaluations, disagreeing.mCoarseEvaluations);
  for (const Run& run : {agreeing, none, disagreeing}) EXPECT_LT(run.mRms, 0.1);
}

// Pans, tilts and a diagonal move of up to half the frame per frame at a 40° field, analysed as
// the clip's analysis does it: every pair from the first on, each also from its neighbour's
// result and with the clip's reference fit. The full table, at 1280×720 too, is in the
// frame-pair benchmark.
struct FastMove {
  const char* mName;
  double mYaw, mPitch, mRoll;  // degrees per frame
  // Reprojection over the clip, px. A pan of 20° shares only half the frame, and the grid reaches
  // far beyond the shared picture, where an error of the focal length grows.
  double mRms = 0.05;
  double mMax = 0.15;
  // Degrees above the horizon the clip looks at its middle frame: a pan there also rolls the
  // picture, by the pan times the sine of this.
  double mLookUp = 0.0;
};

class FastMoveAccuracy : public ::testing::TestWithParam<FastMove> {};

TEST_P(FastMoveAccuracy, EveryPairReprojectsOntoTheTruth) {
  constexpr int kFrames = 8;
  const FastMove& m = GetParam();
  const NodalPose start{0.2, (m.mLookUp - 0.5 * (kFrames - 1) * m.mPitch) * kDegree, 0.0,
                        testing::focalLengthForFieldOfView(40)};
  NodalClipSpec spec = testing::makeSteadyClip(
      640, 480, kFrames, start, m.mYaw * kDegree, m.mPitch * kDegree, m.mRoll * kDegree);
  // Fewer samples per pixel than the benchmark's clips, to keep the sanitizer builds quick.
  spec.supersampling = 2;
  const ToolSet tools;
  const SampleArea area(geometry::Rectangle<int>(0, 0, spec.width, spec.height));
  const SamplePointDistributor fineDistributor = makeSamplerDistributor(tools);
  const SamplePointDistributor coarseDistributor = makeCoarseDistributor(tools);
  image::Image<float, 3> previous = testing::renderPlanarFrame(spec, 0);
  std::vector<InterFrameRotation> results;
  double referenceFit = 0.0;
  for (int k = 0; k + 1 < kFrames; ++k) {
    const image::Image<float, 3> current = testing::renderPlanarFrame(spec, k + 1);
    const auto fine = makeSamplingAnalyser(tools, previous.view(), spec.pixelAspect,
                                           fineDistributor, area, nullptr);
    const auto coarse = makeSamplingAnalyser(tools, previous.view(), spec.pixelAspect,
                                             coarseDistributor, area, nullptr);
    const std::vector<InterFrameRotation> estimates =
        estimatesForPair(nullptr, k + 1, k + 2, results.empty() ? nullptr : &results.back());
    results.push_back(analysePair(k + 1, k + 2, spec.pixelAspect, previous.view(),
                                  current.view(), tools, *fine, *coarse,
                                  estimates.empty() ? nullptr : &estimates, referenceFit, {}));
    if (!isPoorFit(results.back().mFit, referenceFit, tools.mRetryCostFactor))
      referenceFit = results.back().mFit;
    const Accuracy accuracy = testing::measurePair(spec, k, results.back());
    std::cout << m.mName << " pair " << k << ": " << accuracy << ", fit " << results.back().mFit
              << std::endl;
    previous = image::Image<float, 3>(current.view());
  }
  const testing::ClipAccuracy accuracy = testing::measureClip(spec, results, true);
  EXPECT_LE(accuracy.mReprojection.rms(), m.mRms);
  EXPECT_LT(accuracy.mReprojection.mMax, m.mMax);
}

INSTANTIATE_TEST_SUITE_P(
    FortyDegreeField, FastMoveAccuracy,
    ::testing::Values(FastMove{"pan20deg", 20, 0, 0},
                      FastMove{"pan20deg_looking6deg_up", 20, 0, 0, 0.05, 0.15, 6},
                      FastMove{"tilt8deg", 0, 8, 0},
                      FastMove{"diagonal8x6deg_roll1deg", 8, 6, 1}),
    [](const ::testing::TestParamInfo<FastMove>& info) { return std::string(info.param.mName); });

// Frames that share no picture (a 45° pan at a 40° field) cannot be measured: the fit says so,
// far above that of a measured pair of the same clip.
TEST(FastMoveAccuracy, FramesWithNothingInCommonStandOutByTheirFit) {
  const NodalPose start{0.2, 0.05, 0.0, testing::focalLengthForFieldOfView(40)};
  NodalClipSpec spec = testing::makeSteadyClip(320, 240, 3, start, 4 * kDegree, 0.0, 0.0);
  spec.poses[2].yaw = spec.poses[1].yaw + 45 * kDegree;
  std::vector<image::Image<float, 3>> frames;
  for (int k = 0; k < 3; ++k) frames.push_back(testing::renderPlanarFrame(spec, k));
  ToolSet tools;
  const SampleArea area(geometry::Rectangle<int>(0, 0, spec.width, spec.height));
  const InterFrameRotation good = analyseFrameViews(1, 2, spec.pixelAspect, frames[0].view(),
                                                    frames[1].view(), tools, area);
  ASSERT_LT(testing::measurePair(spec, 0, good).mRms, 0.2);
  const PairAnalysers analysers = analysersOn(frames[1].view(), spec.pixelAspect, tools, area);
  // With the good pair's turn as its estimate and fit as the reference, as in a clip: the retry
  // from the wide grid runs and finds nothing better either.
  const std::vector<InterFrameRotation> estimates = estimatesForPair(nullptr, 2, 3, &good);
  const InterFrameRotation apart =
      analysePair(2, 3, spec.pixelAspect, frames[1].view(), frames[2].view(), tools,
                  *analysers.mFine, *analysers.mCoarse, &estimates, good.mFit, {});
  std::cout << "fit of frames apart " << apart.mFit << " against " << good.mFit << std::endl;
  EXPECT_GE(apart.mFit, 5 * good.mFit);
}

}  // namespace
}  // namespace marquelle::core::analyser
