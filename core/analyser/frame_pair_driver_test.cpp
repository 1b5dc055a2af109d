#include "core/analyser/frame_pair_driver.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "testing/exception_expectations.h"
#include "testing/memory_movie.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_frames.h"

namespace marquelle::core::analyser {
namespace {

using image::Image;

using testing::MemoryMovie;

constexpr double kDegree = M_PI / 180.0;

MemoryMovie nodalMovie(int count) {
  testing::NodalClipSpec spec = testing::makeSteadyClip(
      96, 72, count, testing::NodalPose{0.2, 0.05, 0.0, testing::focalLengthForFieldOfView(53)},
      0.5 * kDegree, 0.2 * kDegree, 0.0);
  spec.supersampling = 1;
  std::vector<Image<float, 3>> frames;
  for (int k = 0; k < count; ++k) frames.push_back(testing::renderPlanarFrame(spec, k));
  return MemoryMovie(std::move(frames));
}

ToolSet lightTools() {
  ToolSet tools(400.0);
  tools.mSamplingMargin = 8;
  return tools;
}

TEST(FramePairDriver, StepsPairFramesAndReportInOrder) {
  MemoryMovie movie = nodalMovie(10);
  std::vector<InterFrameRotation> results;
  std::vector<RotationProgress> reports;
  const ProgressCallback progress = [&reports](RotationProgress r) { reports.push_back(r); };
  ASSERT_TRUE(analyseFramePairs(movie, lightTools(), 1, 10, 4, results, 0.0, progress));
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ(1, results[0].mFrameNumber1);
  EXPECT_EQ(5, results[0].mFrameNumber2);
  EXPECT_EQ(5, results[1].mFrameNumber1);
  EXPECT_EQ(9, results[1].mFrameNumber2);
  // Each frame is read once.
  EXPECT_EQ((std::vector<int>{1, 5, 9}), movie.mSeeks);

  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(2, reports.front().mTotalSteps);
  EXPECT_EQ(0, reports.front().mStepsDone);
  EXPECT_TRUE(reports.back().isComplete());
  EXPECT_EQ(5, reports.back().mRotation.mFrameNumber1);
  EXPECT_EQ(9, reports.back().mRotation.mFrameNumber2);
  // Pair starts arrive in order; evaluation reports carry their pair's frames.
  std::vector<int> pairStarts;
  for (const RotationProgress& r : reports) {
    if (r.mTotalSteps == 2 && r.mSubStepsDone == 0 && r.mRotation.mFrameNumber1 > 0) {
      pairStarts.push_back(r.mStepsDone);
    }
    if (r.mTotalSteps == -1) {
      EXPECT_TRUE(r.mRotation.mFrameNumber2 == 5 || r.mRotation.mFrameNumber2 == 9);
    }
  }
  EXPECT_EQ((std::vector<int>{0, 1}), pairStarts);

  results.clear();
  ASSERT_TRUE(analyseFramePairs(movie, lightTools(), 2, 4, 0, results, 0.0, {}));
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ(3, results[1].mFrameNumber1);
  EXPECT_EQ(4, results[1].mFrameNumber2);

  testing::expectThrowsMessage(
      [&] { analyseFramePairs(movie, lightTools(), 3, 3, 1, results, 0.0, {}); },
      "invalid frame numbers given to analyseFramePairs");
}

TEST(FramePairDriver, SeekFailuresNameTheirFrame) {
  MemoryMovie movie = nodalMovie(4);
  std::vector<InterFrameRotation> results;
  movie.mFailingSeeks = {1};
  testing::expectThrowsMessage([&] { analyseFrameList(movie, lightTools(), {1, 2, 3}, results, 0.0, {}); },
                               "analyser failed to seek to start frame");
  EXPECT_EQ((std::vector<int>{1}), movie.mSeeks);
  testing::expectThrowsMessage([&] { analyseFrameList(movie, lightTools(), {}, results, 0.0, {}); },
                               "analyser failed to seek to start frame");

  movie.mFailingSeeks = {3};
  testing::expectThrowsMessage([&] { analyseFrameList(movie, lightTools(), {1, 2, 3}, results, 0.0, {}); },
                               "analyser failed to seek to frame 3");
  // The pair before the failure stays.
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(2, results[0].mFrameNumber2);

  // A seek that lands elsewhere moves the start on.
  movie.mFailingSeeks.clear();
  movie.mMisplacedSeeks = {1};
  results.clear();
  ASSERT_TRUE(analyseFrameList(movie, lightTools(), {1, 2, 3}, results, 0.0, {}));
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(2, results[0].mFrameNumber1);

  // One entry: no pair, one report with no steps.
  std::vector<RotationProgress> reports;
  const ProgressCallback progress = [&reports](RotationProgress r) { reports.push_back(r); };
  results.clear();
  movie.mMisplacedSeeks.clear();
  ASSERT_TRUE(analyseFrameList(movie, lightTools(), {2}, results, 0.0, progress));
  EXPECT_TRUE(results.empty());
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(0, reports[0].mTotalSteps);
}

TEST(FramePairDriver, SinglePairWithAnEstimate) {
  MemoryMovie movie = nodalMovie(3);
  const std::vector<FrameRegion> regions = makeFrameRegions(movie, {1});
  ASSERT_EQ(1u, regions.size());
  InterFrameRotation result;
  ASSERT_TRUE(analyseFramePair(movie, lightTools(), regions[0], 2, result, 0.0, 0.0, {}));
  EXPECT_EQ(1, result.mFrameNumber1);
  EXPECT_EQ(2, result.mFrameNumber2);
  EXPECT_GT(result.mFit, 0.0);

  InterFrameRotation again;
  ASSERT_TRUE(analyseFramePair(movie, lightTools(), regions[0], 2, result, again, 0.0, 0.0, {}));
  EXPECT_LE(again.mFit, result.mFit * 1.05);
}

// A 4° pan at a 53° field: frames 7 to 9 of this clip hold a pair that the fixed start records
// alone leave on a plateau of the cost, 2.5 px off; the previous pair's turn as a start finds it.
TEST(FramePairDriver, FastPanPairsStartFromTheirNeighbour) {
  const testing::NodalClipSpec spec = testing::makeSteadyClip(
      320, 240, 20, testing::NodalPose{0.2, 0.05, 0.0, testing::focalLengthForFieldOfView(53)},
      4.0 * kDegree, 0.0, 0.0);
  constexpr int kFirst = 6;
  std::vector<Image<float, 3>> frames;
  for (int k = kFirst; k < kFirst + 3; ++k) frames.push_back(testing::renderPlanarFrame(spec, k));
  MemoryMovie movie(std::move(frames));
  std::vector<InterFrameRotation> results;
  ASSERT_TRUE(analyseFramePairs(movie, ToolSet(), 1, 3, 1, results, 0.0, {}));
  ASSERT_EQ(2u, results.size());
  for (int pair = 0; pair < 2; ++pair) {
    const testing::PairAccuracy accuracy = testing::measurePair(spec, kFirst + pair, results[pair]);
    EXPECT_LT(accuracy.mRms, 0.2) << "pair " << pair;
    EXPECT_LT(accuracy.mRotationError, 0.1) << "pair " << pair;
  }

  // Estimates of the caller's own for a pair take the neighbour's place.
  const std::vector<InterFrameRotation> given{InterFrameRotation(2, 3, 0.5)};
  const std::vector<InterFrameRotation> own = estimatesForPair(&given, 2, 3, &results[0]);
  ASSERT_EQ(1u, own.size());
  EXPECT_EQ(0.5, own[0].mFit);
  const std::vector<InterFrameRotation> chained = estimatesForPair(&given, 3, 4, &results[1]);
  ASSERT_EQ(1u, chained.size());
  EXPECT_EQ(3, chained[0].mFrameNumber1);
  EXPECT_EQ(4, chained[0].mFrameNumber2);
  EXPECT_EQ(results[1].mFit, chained[0].mFit);
  EXPECT_TRUE(estimatesForPair(nullptr, 1, 2, nullptr).empty());
}

// The caller's reference fit reaches the pair: one the pair's fit exceeds by far sends it to its
// second search, which runs more sampling-cost evaluations and keeps the better result.
TEST(FramePairDriver, AReferenceFitBelowThePairsFitSearchesAgain) {
  MemoryMovie movie = nodalMovie(2);
  const std::vector<FrameRegion> regions = makeFrameRegions(movie, {1});
  struct Run {
    double mReference;
    InterFrameRotation mResult;
    int mEvaluationReports = 0;
  };
  std::vector<Run> runs{{0.0, {}, 0}, {1e-6, {}, 0}};
  for (Run& run : runs) {
    const ProgressCallback progress = [&run](RotationProgress r) {
      if (r.mTotalSteps == -1) ++run.mEvaluationReports;
    };
    ASSERT_TRUE(analyseFramePair(movie, lightTools(), regions[0], 2, run.mResult, run.mReference,
                                 0.0, progress));
  }
  EXPECT_GT(runs[1].mEvaluationReports, runs[0].mEvaluationReports);
  // The two runs place their random sample points apart, so their fits scatter a little.
  EXPECT_LE(runs[1].mResult.mFit, runs[0].mResult.mFit * 1.05);
  EXPECT_EQ(2, runs[1].mResult.mFrameNumber2);
}

// What a callback throws to end a measurement; deliberately no std::exception.
struct CallbackSignal {
  int mRecord;
};

// A throw from the progress callback, at any record, leaves the pair analysis as it was thrown:
// the same object arrives at the caller, no further record is sent, and the result keeps what it
// held. Both overloads, at the first three records and at the last.
TEST(FramePairDriver, AThrowFromTheCallbackPassesThroughUnchanged) {
  MemoryMovie movie = nodalMovie(2);
  const std::vector<FrameRegion> regions = makeFrameRegions(movie, {1});
  ASSERT_EQ(1u, regions.size());
  const InterFrameRotation estimate(1, 2);
  const InterFrameRotation untouched(41, 42, 0.25);

  enum class Overload { WithEstimate, WithoutEstimate };
  for (const Overload overload : {Overload::WithEstimate, Overload::WithoutEstimate}) {
    const auto run = [&](const ProgressCallback& progress, InterFrameRotation& result) {
      return overload == Overload::WithEstimate
                 ? analyseFramePair(movie, lightTools(), regions[0], 2, estimate, result, 0.0,
                                    0.0, progress)
                 : analyseFramePair(movie, lightTools(), regions[0], 2, result, 0.0, 0.0,
                                    progress);
    };
    int recordCount = 0;
    InterFrameRotation measured;
    ASSERT_TRUE(run([&recordCount](RotationProgress) { ++recordCount; }, measured));
    ASSERT_GE(recordCount, 4);

    for (const int throwAt : {1, 2, 3, recordCount}) {
      SCOPED_TRACE(::testing::Message()
                   << (overload == Overload::WithEstimate ? "with" : "without")
                   << " estimate, throw at record " << throwAt << " of " << recordCount);
      int seen = 0;
      const ProgressCallback throwing = [&seen, throwAt](RotationProgress) {
        if (++seen == throwAt) throw CallbackSignal{throwAt};
      };
      InterFrameRotation result = untouched;
      int caught = 0;
      try {
        run(throwing, result);
      } catch (const CallbackSignal& signal) {
        caught = signal.mRecord;
      }
      EXPECT_EQ(throwAt, caught);
      EXPECT_EQ(throwAt, seen);
      EXPECT_EQ(41, result.mFrameNumber1);
      EXPECT_EQ(42, result.mFrameNumber2);
      EXPECT_EQ(0.25, result.mFit);
    }
  }
}

}  // namespace
}  // namespace marquelle::core::analyser
