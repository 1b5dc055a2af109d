// The analysis of frame pairs of synthetic nodal clips (20 frames; 12 for the fast moves) with the
// default tool set on one thread, one benchmark per case of the accuracy table. Every pair of the
// clip is analysed once; the figures are:
//  - ms_per_pair, ns_per_cost: time of the analysis alone (goal: at most 100 ms per pair at
//    640×480), and per sampling-cost evaluation; cpu_ms_per_pair: the processor time of the
//    analysis, which a machine busy with other work inflates less than the elapsed time;
//  - rms_px, max_px: reprojection of a 9 × 7 grid of every pair against the truth (goal on a
//    clean textured clip: rms ≤ 0.05 px, max < 0.15 px);
//  - rot_err_deg, rot_mean_deg: the largest and the mean angle between the measured and the true
//    camera turn of a pair (goal: below 0.01°);
//  - focal_err_pct, focal_mean_pct: the largest and the mean error of the pairs' focal lengths;
//  - fit_err_pct: error of the clip's focal-length model fitted to all pairs (goal: within 1%;
//    a fixed focal length, per frame for the zoom cases); -1 when the fit is not valid, as for a
//    pure roll, which says nothing of the focal length;
//  - rot_at_fit_deg: the largest rotation error once the pairs are re-expressed at the fitted
//    fixed focal length, as the clip's results use them; -1 without a valid fixed fit.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/analyser/frame_pair_analysis.h"
#include "core/analyser/frame_shift.h"
#include "core/analyser/sample_point_distribution.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_frames.h"

namespace {

using namespace marquelle::core::analyser;
using marquelle::core::image::Image;
using marquelle::testing::NodalClipSpec;
using marquelle::testing::NodalPose;

constexpr double kDegree = M_PI / 180.0;
constexpr int kFrames = 20;
constexpr int kFastFrames = 12;

struct ClipCase {
  const char* mName;
  int mWidth;
  int mHeight;
  double mFieldOfView;  // horizontal, degrees
  double mYaw, mPitch, mRoll;  // degrees per frame
  double mZoom = 1.0;  // focal length factor per frame
  double mNoise = 0.0;
  double mSampleDensity = ToolSet::kDefaultSampleDensity;
  // Each pair also starts from the previous pair's result, as the clip's analysis does; off,
  // only the fixed start records, the whole-frame shift and the flow estimate are tried. Either
  // way each pair gets the clip's reference fit.
  bool mChainEstimates = true;
  int mFrames = kFrames;
  double mStartPitch = 0.05 / kDegree;  // degrees
};

// Fast moves at a 40° field: up to half the frame per frame, over 12 frames; the tilts start
// below the horizon so that they pass it in the middle of the clip.
constexpr ClipCase fastCase(const char* name, int width, int height, double yaw, double pitch,
                            double roll) {
  ClipCase c{name, width, height, 40, yaw, pitch, roll};
  c.mFrames = kFastFrames;
  c.mStartPitch = -0.5 * (kFastFrames - 1) * pitch;
  return c;
}

// The same looking the given degrees above the horizon: a pan there also rolls the picture.
constexpr ClipCase lookingUp(ClipCase c, double degrees) {
  c.mStartPitch += degrees;
  return c;
}

const ClipCase kCases[] = {
    {"53deg_320x240", 320, 240, 53, 1.0, 0.4, 0.2},
    {"37deg_320x240", 320, 240, 37, 1.0, 0.4, 0.2},
    {"53deg_640x480", 640, 480, 53, 1.0, 0.4, 0.2},
    {"37deg_640x480", 640, 480, 37, 1.0, 0.4, 0.2},
    {"pan4deg_320x240", 320, 240, 53, 4.0, 0.0, 0.0},
    {"pan4deg_640x480", 640, 480, 53, 4.0, 0.0, 0.0},
    {"zoom1pct_320x240", 320, 240, 53, 1.0, 0.4, 0.2, 1.01},
    {"zoom1pct_640x480", 640, 480, 53, 1.0, 0.4, 0.2, 1.01},
    {"noise002_320x240", 320, 240, 53, 1.0, 0.4, 0.2, 1.0, 0.02},
    {"noise002_640x480", 640, 480, 53, 1.0, 0.4, 0.2, 1.0, 0.02},
    {"roll1deg_320x240", 320, 240, 53, 0.0, 0.0, 1.0},
    {"roll1deg_640x480", 640, 480, 53, 0.0, 0.0, 1.0},
    {"53deg_1280x720", 1280, 720, 53, 1.0, 0.4, 0.2},
    {"53deg_1920x1080", 1920, 1080, 53, 1.0, 0.4, 0.2},
    // Where the error comes from: four times the sample points at 320×240 halve the rotation
    // error left at the true focal length, so it is the scatter of the sampling cost's minimum.
    {"53deg_320x240_density2000", 320, 240, 53, 1.0, 0.4, 0.2, 1.0, 0.0, 2000},
    // The start records' focal length (e^e half widths) is far from a 53° field; a fast pan then
    // leaves some pairs on the cost's plateau when the neighbour's result is not tried.
    {"pan4deg_640x480_fixed_starts", 640, 480, 53, 4.0, 0.0, 0.0, 1.0, 0.0,
     ToolSet::kDefaultSampleDensity, false},
    fastCase("fast_pan4deg_640x480", 640, 480, 4, 0, 0),
    fastCase("fast_pan8deg_640x480", 640, 480, 8, 0, 0),
    fastCase("fast_pan12deg_640x480", 640, 480, 12, 0, 0),
    fastCase("fast_pan20deg_640x480", 640, 480, 20, 0, 0),
    lookingUp(fastCase("fast_pan20deg_looking6deg_up_640x480", 640, 480, 20, 0, 0), 6),
    fastCase("fast_tilt4deg_640x480", 640, 480, 0, 4, 0),
    fastCase("fast_tilt8deg_640x480", 640, 480, 0, 8, 0),
    fastCase("fast_diagonal8x6deg_roll1deg_640x480", 640, 480, 8, 6, 1),
    fastCase("fast_pan8deg_1280x720", 1280, 720, 8, 0, 0),
    fastCase("fast_pan20deg_1280x720", 1280, 720, 20, 0, 0),
};

void BM_Clip(benchmark::State& state, const ClipCase& c) {
  NodalClipSpec spec = marquelle::testing::makeSteadyClip(
      c.mWidth, c.mHeight, c.mFrames,
      NodalPose{0.2, c.mStartPitch * kDegree, 0.0,
                marquelle::testing::focalLengthForFieldOfView(c.mFieldOfView)},
      c.mYaw * kDegree, c.mPitch * kDegree, c.mRoll * kDegree, c.mZoom);
  spec.noiseSigma = c.mNoise;
  std::vector<Image<float, 3>> frames;
  for (int k = 0; k < c.mFrames; ++k) {
    frames.push_back(marquelle::testing::renderPlanarFrame(spec, k));
  }

  ToolSet tools(c.mSampleDensity);
  const bool zooms = c.mZoom != 1.0;
  tools.mRotationAnalyserStrategy.mIncludeZoom = zooms;
  const SampleArea area(marquelle::core::geometry::Rectangle<int>(0, 0, c.mWidth, c.mHeight));
  const SamplePointDistributor fineDistributor = makeSamplerDistributor(tools);
  const SamplePointDistributor coarseDistributor = makeCoarseDistributor(tools);

  std::vector<InterFrameRotation> results;
  long evaluations = 0;
  double seconds = 0.0;
  double cpuSeconds = 0.0;
  for (auto _ : state) {
    results.clear();
    double referenceFit = 0.0;
    for (int k = 0; k + 1 < c.mFrames; ++k) {
      const auto start = std::chrono::steady_clock::now();
      const std::clock_t cpuStart = std::clock();
      const auto& previous = frames[k];
      const auto& current = frames[k + 1];
      const auto fine = makeSamplingAnalyser(tools, previous.view(), spec.pixelAspect,
                                             fineDistributor, area, nullptr);
      const auto coarse = makeSamplingAnalyser(tools, previous.view(), spec.pixelAspect,
                                               coarseDistributor, area, nullptr);
      const std::vector<InterFrameRotation> estimates = estimatesForPair(
          nullptr, k + 1, k + 2, c.mChainEstimates && !results.empty() ? &results.back() : nullptr);
      results.push_back(analysePair(k + 1, k + 2, spec.pixelAspect, previous.view(),
                                    current.view(), tools, *fine, *coarse,
                                    estimates.empty() ? nullptr : &estimates, referenceFit,
                                    {}));
      // The reference fit as the clip's analysis keeps it.
      if (!isPoorFit(results.back().mFit, referenceFit, tools.mRetryCostFactor))
        referenceFit = results.back().mFit;
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
      evaluations += fine->getEvaluationCount() + coarse->getEvaluationCount();
      benchmark::DoNotOptimize(results.back().mFit);
    }
  }
  const marquelle::testing::ClipAccuracy accuracy =
      marquelle::testing::measureClip(spec, results, !zooms);
  const double pairs = static_cast<double>(state.iterations()) * (c.mFrames - 1);
  state.counters["ms_per_pair"] = 1e3 * seconds / pairs;
  state.counters["ns_per_cost"] = 1e9 * seconds / static_cast<double>(evaluations);
  state.counters["cpu_ms_per_pair"] = 1e3 * cpuSeconds / pairs;
  // The accuracy figures go in the label: counters would print them with unit prefixes.
  char label[256];
  std::snprintf(label, sizeof label,
                "rms_px %.4f max_px %.4f rot_err_deg %.4f rot_mean_deg %.4f focal_err_pct %.2f "
                "focal_mean_pct %.2f fit_err_pct %.2f rot_at_fit_deg %.4f",
                accuracy.mReprojection.rms(), accuracy.mReprojection.mMax,
                accuracy.mMaxRotationError, accuracy.meanRotationError(),
                100 * accuracy.mMaxFocalLengthError, 100 * accuracy.meanFocalLengthError(),
                accuracy.mFittedFocalLengthError < 0 ? -1.0 : 100 * accuracy.mFittedFocalLengthError,
                accuracy.mMaxRotationErrorAtFit);
  state.SetLabel(label);
}

// The whole-frame shift of one pair of a fast pan (goal: under 3 ms per pair at 640×480).
void BM_FrameShift(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  NodalClipSpec spec = marquelle::testing::makeSteadyClip(
      width, height, 2,
      NodalPose{0.2, 0.05, 0.0, marquelle::testing::focalLengthForFieldOfView(40)}, 8 * kDegree,
      2 * kDegree, 0.0);
  spec.supersampling = 1;
  const Image<float, 3> previous = marquelle::testing::renderPlanarFrame(spec, 0);
  const Image<float, 3> current = marquelle::testing::renderPlanarFrame(spec, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(estimateFrameShift(previous.view(), current.view()));
  }
}
BENCHMARK(BM_FrameShift)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

const bool kRegistered = [] {
  for (const ClipCase& c : kCases) {
    benchmark::RegisterBenchmark((std::string("BM_Clip/") + c.mName).c_str(), BM_Clip, c)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
