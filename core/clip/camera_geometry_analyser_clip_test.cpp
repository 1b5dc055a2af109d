// The analyser on a real clip: a synthetic nodal clip written as image files, measured with the
// frame-pair analysis on several threads.

#include "core/clip/camera_geometry_analyser.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/analyser/frame_pair_analysis.h"
#include "core/analyser/frame_pair_driver.h"
#include "core/movie/movie_factory.h"
#include "testing/nodal_accuracy.h"
#include "testing/memory_movie.h"
#include "testing/nodal_clip.h"
#include "testing/nodal_frames.h"
#include "testing/render_clips.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::core::clip {
namespace {

using analyser::InterFrameRotation;
using analyser::RotationProgress;
using Analyser = CameraGeometryAnalyser;

constexpr double kDegree = M_PI / 180.0;
constexpr int kFrames = 20;

struct ClipRun {
  int mState = 0;
  int mFinals = 0;
  AnalysisResults mResults;
  // The reference fit each pair was given, by its first frame.
  std::map<int, double> mReferenceFits;
};

ClipRun analyse(movie::Movie& movie, int threads) {
  Analyser::ToolSet tools;
  tools.mNumberOfThreads = threads;
  tools.mPairPause = 0.0;
  std::vector<Analyser::FrameSpec> specs;
  std::vector<int> frames;
  for (int f = 1; f <= kFrames; ++f) frames.push_back(f);
  specs = analyser::makeFrameRegions(movie, frames);

  ClipRun run;
  std::mutex mutex;
  Analyser analyser(movie, sequence::Sequence(0, kFrames - 1), specs, tools);
  // The frame-pair analysis itself, with the reference fit it is given noted down.
  const Analyser::PairAnalysis real = Analyser::framePairAnalysis();
  Analyser::PairAnalysis noting = real;
  noting.mWithoutEstimate = [&](movie::Movie& clone, const analyser::ToolSet& toolSet,
                                const Analyser::FrameSpec& first, int second,
                                InterFrameRotation& result, double referenceFit, double reserved,
                                const analyser::ProgressCallback& progress) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      run.mReferenceFits[first.mFrame] = referenceFit;
    }
    return real.mWithoutEstimate(clone, toolSet, first, second, result, referenceFit, reserved,
                                 progress);
  };
  analyser.setPairAnalysis(noting);
  analyser.start([&](const RotationProgress& progress) {
    if (progress.mState < 4) return;
    std::lock_guard<std::mutex> lock(mutex);
    ++run.mFinals;
  });
  EXPECT_TRUE(testing::waitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return run.mFinals > 0;
      },
      600.0));
  analyser.wait();
  run.mState = analyser.getState();
  run.mResults = analyser.getResults();
  return run;
}

TEST(CameraGeometryAnalyserOnAClip, MeasuresEveryStepOnSeveralThreads) {
  const testing::NodalClipSpec spec = testing::makeSteadyClip(
      320, 240, kFrames,
      testing::NodalPose{0.2, 0.05, 0.0, testing::focalLengthForFieldOfView(53)}, 1.0 * kDegree,
      0.4 * kDegree, 0.2 * kDegree);
  const testing::TemporaryDirectory directory;
  testing::writeClip(spec, directory.path().string(), "frame");
  const std::unique_ptr<movie::Movie> movie =
      movie::makeImageSequenceMovie(directory.path().string(), "frame%04d.png", nullptr);
  ASSERT_NE(nullptr, movie);

  const ClipRun four = analyse(*movie, 4);
  EXPECT_EQ(5, four.mState);
  EXPECT_EQ(1, four.mFinals);
  EXPECT_TRUE(four.mResults.getFailures().empty()) << four.mResults.getFailuresText();
  ASSERT_TRUE(four.mResults.isComplete());
  const AnalysisResults::InterFrameRotations& steps = four.mResults.getStepRotations();
  ASSERT_EQ(static_cast<std::size_t>(kFrames - 1), steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) {
    ASSERT_EQ(static_cast<int>(k) + 1, steps[k].mFrameNumber1);
    const testing::PairAccuracy accuracy = testing::measurePair(spec, static_cast<int>(k), steps[k]);
    EXPECT_LE(accuracy.mRms, 1.0) << "step " << k + 1;
  }

  // One thread measures the same: the pairs do not depend on which thread or clone measured
  // them, nor on the order in which the reference fit grew, as no pair of this clip was poor
  // enough against its reference to be searched again.
  const ClipRun one = analyse(*movie, 1);
  EXPECT_EQ(5, one.mState);
  const AnalysisResults::InterFrameRotations& measuredByFour = four.mResults.getInterFrameRotations();
  const AnalysisResults::InterFrameRotations& measuredByOne = one.mResults.getInterFrameRotations();
  ASSERT_EQ(measuredByFour.size(), measuredByOne.size());
  for (std::size_t k = 0; k < measuredByOne.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(measuredByOne[k].mFrameNumber1, measuredByFour[k].mFrameNumber1);
    EXPECT_EQ(measuredByOne[k].mRotation, measuredByFour[k].mRotation);
    EXPECT_EQ(measuredByOne[k].mLens.mFocalLength, measuredByFour[k].mLens.mFocalLength);
    EXPECT_EQ(measuredByOne[k].mFit, measuredByFour[k].mFit);
  }
  for (const ClipRun* run : {&four, &one}) {
    ASSERT_EQ(static_cast<std::size_t>(kFrames - 1), run->mReferenceFits.size());
    for (const InterFrameRotation& r : run->mResults.getInterFrameRotations()) {
      const double reference = run->mReferenceFits.at(r.mFrameNumber1);
      EXPECT_FALSE(analyser::isPoorFit(r.mFit, reference, analyser::ToolSet().mRetryCostFactor))
          << "pair " << r.mFrameNumber1 << " fit " << r.mFit << " against " << reference;
    }
  }
}

// Neighbouring pairs share a frame, and the threads measure neighbouring pairs at once: each
// frame is still read once in a run, by one of the clones, whatever the thread count, and the
// measurements do not depend on which thread read a frame.
TEST(CameraGeometryAnalyserOnAClip, ReadsEachFrameOnceWhateverTheThreadCount) {
  testing::NodalClipSpec spec = testing::makeSteadyClip(
      128, 96, kFrames,
      testing::NodalPose{0.2, 0.05, 0.0, testing::focalLengthForFieldOfView(53)}, 1.0 * kDegree,
      0.4 * kDegree, 0.2 * kDegree);
  spec.supersampling = 1;
  const std::vector<image::Image<float, 3>> frames = testing::renderPlanarFrames(spec);
  std::map<int, AnalysisResults::InterFrameRotations> measured;
  std::map<int, double> referenceFits;
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::vector<image::Image<float, 3>> copies;
    for (const auto& frame : frames) copies.emplace_back(frame.view());
    testing::MemoryMovie movie(std::move(copies));
    const ClipRun run = analyse(movie, threads);
    EXPECT_EQ(5, run.mState) << run.mResults.getFailuresText();
    for (int f = 1; f <= kFrames; ++f) EXPECT_EQ(1, movie.cloneSeekCount(f)) << "frame " << f;
    measured[threads] = run.mResults.getInterFrameRotations();
    referenceFits = run.mReferenceFits;
  }
  ASSERT_EQ(static_cast<std::size_t>(kFrames - 1), measured[1].size());
  ASSERT_EQ(measured[1].size(), measured[4].size());
  for (std::size_t k = 0; k < measured[1].size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(measured[1][k].mFrameNumber1, measured[4][k].mFrameNumber1);
    EXPECT_EQ(measured[1][k].mRotation, measured[4][k].mRotation);
    EXPECT_EQ(measured[1][k].mFit, measured[4][k].mFit);
  }

  // The threads take each frame's smoothed picture, made once for its two pairs, from the shared
  // frames; the frame-pair driver on a plain movie smooths the frames it reads itself. Both
  // measure every pair alike, to the last bit.
  std::vector<image::Image<float, 3>> copies;
  for (const auto& frame : frames) copies.emplace_back(frame.view());
  testing::MemoryMovie plain(std::move(copies));
  analyser::ToolSet tools = Analyser::ToolSet();
  tools.mSamplingMargin = static_cast<int>(std::floor(0.03 * 96));
  const std::vector<analyser::FrameRegion> regions = analyser::makeFrameRegions(plain, {1});
  for (std::size_t k = 0; k < measured[4].size(); k += 6) {
    SCOPED_TRACE(k);
    analyser::FrameRegion first = regions.front();
    first.mFrame = measured[4][k].mFrameNumber1;
    InterFrameRotation alone;
    ASSERT_TRUE(analyser::analyseFramePair(plain, tools, first, first.mFrame + 1, alone,
                                           referenceFits.at(first.mFrame), 0.0, {}));
    EXPECT_EQ(alone.mRotation, measured[4][k].mRotation);
    EXPECT_EQ(alone.mFit, measured[4][k].mFit);
  }
}

// Frames that cannot be read fail their pairs with the frame-pair analysis's own words, and the
// run still ends: a frame whose seek fails (as an undecodable one does), and a frame spec
// past the clip's end. A pair whose first frame cannot be read measures nothing and fails too.
TEST(CameraGeometryAnalyserOnAClip, UnreadableFramesFailTheirPairs) {
  testing::NodalClipSpec spec = testing::makeSteadyClip(
      96, 72, 4, testing::NodalPose{0.2, 0.05, 0.0, testing::focalLengthForFieldOfView(53)},
      0.5 * kDegree, 0.2 * kDegree, 0.0);
  spec.supersampling = 1;
  std::vector<image::Image<float, 3>> frames;
  for (int k = 0; k < 4; ++k) frames.push_back(testing::renderPlanarFrame(spec, k));
  testing::MemoryMovie movie(std::move(frames));
  movie.mFailingSeeks = {3};

  Analyser::ToolSet tools;
  tools.mNumberOfThreads = 4;
  tools.mPairPause = 0.0;
  tools.mSampleDensity = analyser::ToolSet::kLowestSampleDensity;
  Analyser analyser(movie, sequence::Sequence(0, 4),
                    analyser::makeFrameRegions(movie, {1, 2, 3, 4, 5}), tools);
  std::mutex mutex;
  int finals = 0;
  analyser.start([&](const RotationProgress& progress) {
    if (progress.mState < 4) return;
    std::lock_guard<std::mutex> lock(mutex);
    ++finals;
  });
  ASSERT_TRUE(testing::waitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return finals > 0;
      },
      300.0));
  analyser.wait();
  EXPECT_EQ(6, analyser.getState());
  std::map<int, std::string> reasons;
  for (const AnalysisResults::FailureReport& failure : analyser.getResults().getFailures()) {
    EXPECT_EQ(failure.mFrameNumber1 + 1, failure.mFrameNumber2);
    reasons[failure.mFrameNumber1] = failure.mReason;
  }
  const std::map<int, std::string> expected{{2, "analyser failed to seek to frame 3"},
                                            {3, "analyser failed to seek to start frame"},
                                            {4, "analyser failed to seek to frame 5"}};
  EXPECT_EQ(expected, reasons);
  // The readable pair is measured and kept.
  const AnalysisResults::InterFrameRotations& measured =
      analyser.getResults().getInterFrameRotations();
  ASSERT_EQ(1u, measured.size());
  EXPECT_EQ(1, measured[0].mFrameNumber1);
  EXPECT_EQ(2, measured[0].mFrameNumber2);
}

}  // namespace
}  // namespace marquelle::core::clip
