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
//    -1 for a pure roll, a turn about the optical axis that no focal length changes, so that
//    whatever focal length a pair reports is not a measurement;
//  - fit_err_pct: error of the clip's focal-length model fitted to all pairs (goal: within 1%;
//    a fixed focal length, per frame for the zoom cases); -1 when the fit is not valid, as for a
//    pure roll, which says nothing of the focal length;
//  - rot_at_fit_deg: the largest rotation error once the pairs are re-expressed at the fitted
//    fixed focal length, as the clip's results use them; -1 without a valid fixed fit.
// The detailed scene's cases (20 frames panning by 1° at a 50° field) add the signed errors:
// fit_signed_pct of the fixed fit, pair_signed_mean_pct and pair_sd_pct, the mean and the spread
// of the pairs' own focal lengths. Its experiments, each changing one thing: the frames smoothed
// by a Gaussian of 1 pixel, bicubic or windowed-sinc sampling, random points only, four times
// the points, and pans whose shift at the frame's centre has a given sub-pixel part.
// BM_FineSamplePoints: the time to distribute the fine sample points of one 1920 × 1080 frame of
// the detailed scene, which every pair does on its previous frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/analyser/focal_length_model.h"
#include "core/analyser/frame_pair_analysis.h"
#include "core/analyser/frame_shift.h"
#include "core/analyser/sample_point_distribution.h"
#include "core/image/gaussian_blur.h"
#include "core/image/sampling_config.h"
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
  // The detailed scene (fine texture at every scale), supersampled twice.
  bool mDetailed = false;
  // The experiments on it: both frames smoothed by a Gaussian of this deviation (pixels) before
  // the analysis; the colour sampling method of the cost; the edge points' sampling factor.
  double mBlur = 0.0;
  std::int32_t mSamplingMethod = marquelle::core::image::SamplingConfig::kBilinear;
  double mEdgesFactor = 1.0;
};

// A 50° field panning by 1° a frame over the detailed scene.
constexpr ClipCase detailedPan(const char* name, int width, int height) {
  ClipCase c{name, width, height, 50, 1.0, 0.0, 0.0};
  c.mStartPitch = 0.0;
  c.mDetailed = true;
  return c;
}
constexpr ClipCase blurred(ClipCase c, const char* name, double sigma) {
  c.mName = name;
  c.mBlur = sigma;
  return c;
}
constexpr ClipCase sampledBy(ClipCase c, const char* name, std::int32_t method) {
  c.mName = name;
  c.mSamplingMethod = method;
  return c;
}
constexpr ClipCase withoutEdgePoints(ClipCase c, const char* name) {
  c.mName = name;
  c.mEdgesFactor = 0.0;
  return c;
}
// A pan whose shift at the frame's centre is the given number of pixels: its sub-pixel part is
// the phase at which the samples of the middle of the frame, where the shift is stationary, fall
// between the pixels of the current frame.
ClipCase shiftingCentreBy(ClipCase c, const char* name, double pixels) {
  c.mName = name;
  const double f = 1.0 / std::tan(c.mFieldOfView * kDegree / 2);
  c.mYaw = std::atan(pixels / (0.5 * c.mWidth * f)) / kDegree;
  return c;
}
constexpr ClipCase denser(ClipCase c, const char* name, double density) {
  c.mName = name;
  c.mSampleDensity = density;
  return c;
}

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
    // The detailed scene, and one experiment for each suspected cause of its focal-length bias
    // (fit_signed_pct): the fine texture (smoothed away), the sub-pixel interpolation (bicubic),
    // the edge points (random points only) and the scatter of the cost's minimum (more points).
    detailedPan("detailed_pan1deg_1280x720", 1280, 720),
    detailedPan("detailed_pan1deg_1920x1080", 1920, 1080),
    blurred(detailedPan("", 1280, 720), "detailed_pan1deg_1280x720_blur1px", 1.0),
    sampledBy(detailedPan("", 1280, 720), "detailed_pan1deg_1280x720_bicubic",
              marquelle::core::image::SamplingConfig::kBicubic),
    withoutEdgePoints(detailedPan("", 1280, 720), "detailed_pan1deg_1280x720_random_points"),
    denser(detailedPan("", 1280, 720), "detailed_pan1deg_1280x720_density2000", 2000),
    sampledBy(detailedPan("", 1280, 720), "detailed_pan1deg_1280x720_windowed_sinc",
              marquelle::core::image::SamplingConfig::kResamplingKernel),
    blurred(detailedPan("", 1280, 720), "detailed_pan1deg_1280x720_blur0.7px", 0.7),
};

void BM_Clip(benchmark::State& state, const ClipCase& c) {
  NodalClipSpec spec = marquelle::testing::makeSteadyClip(
      c.mWidth, c.mHeight, c.mFrames,
      NodalPose{0.2, c.mStartPitch * kDegree, 0.0,
                marquelle::testing::focalLengthForFieldOfView(c.mFieldOfView)},
      c.mYaw * kDegree, c.mPitch * kDegree, c.mRoll * kDegree, c.mZoom);
  spec.noiseSigma = c.mNoise;
  if (c.mDetailed) {
    spec = marquelle::testing::makeDetailedClip(spec);
    spec.supersampling = 2;
  }
  std::vector<Image<float, 3>> frames;
  for (int k = 0; k < c.mFrames; ++k) {
    frames.push_back(marquelle::testing::renderPlanarFrame(spec, k));
    if (c.mBlur > 0) frames.back() = marquelle::core::image::gaussianBlur(frames.back().view(), c.mBlur);
  }

  ToolSet tools(c.mSampleDensity);
  tools.mSamplingStrategy.mMethod = c.mSamplingMethod;
  if (c.mEdgesFactor != 1.0) {
    tools.mEdgesSamplingFactor = c.mEdgesFactor;
    tools.mRandomSamplingFactor = 1.0;
  }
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
  const bool pureRoll = c.mYaw == 0.0 && c.mPitch == 0.0 && !zooms;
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
                pureRoll ? -1.0 : 100 * accuracy.mMaxFocalLengthError,
                pureRoll ? -1.0 : 100 * accuracy.meanFocalLengthError(),
                accuracy.mFittedFocalLengthError < 0 ? -1.0 : 100 * accuracy.mFittedFocalLengthError,
                accuracy.mMaxRotationErrorAtFit);
  std::string text = label;
  if (c.mDetailed) {
    // The signed errors: the fit's and the mean and spread of the pairs'.
    double sum = 0.0;
    double squares = 0.0;
    for (std::size_t k = 0; k < results.size(); ++k) {
      const double e = results[k].mLens.mFocalLength / spec.poses[k].focalLength - 1.0;
      sum += e;
      squares += e * e;
    }
    const double n = static_cast<double>(results.size());
    const marquelle::core::analyser::FocalLengthModel model(results, true);
    std::snprintf(label, sizeof label,
                  " fit_signed_pct %.3f pair_signed_mean_pct %.3f pair_sd_pct %.3f",
                  100 * (model.getMeanFocalLength() / spec.poses[0].focalLength - 1.0),
                  100 * sum / n, 100 * std::sqrt(std::max(0.0, squares / n - sum * sum / (n * n))));
    text += label;
  }
  state.SetLabel(text);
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

// The fine sample points of one frame of the detailed scene at 1920 × 1080 with the default tool
// set (random and edge points), as every pair distributes them on its previous frame: the edge
// points test every pixel and shuffle every pixel at or above the threshold into place.
void BM_FineSamplePoints(benchmark::State& state) {
  NodalClipSpec spec = marquelle::testing::makeDetailedClip(marquelle::testing::makeSteadyClip(
      1920, 1080, 1, NodalPose{0.2, 0.0, 0.0, marquelle::testing::focalLengthForFieldOfView(50)},
      0.0, 0.0, 0.0));
  spec.supersampling = 1;
  const Image<float, 3> frame = marquelle::testing::renderPlanarFrame(spec, 0);
  const ToolSet tools;
  SamplePointDistributor distributor = makeSamplerDistributor(tools);
  const SampleArea area(marquelle::core::geometry::Rectangle<int>(0, 0, 1920, 1080));
  std::size_t points = 0;
  for (auto _ : state) {
    points = distributor.distribute(frame.view(), area).size();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_FineSamplePoints)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The detailed pans whose shift in the middle of the frame is 24, 24.25, 24.5 and 24.75 pixels,
// sharp and smoothed by 0.7 and 1 pixel.
std::vector<ClipCase> centreShiftCases() {
  static std::vector<std::string> names;
  std::vector<ClipCase> cases;
  for (const double sigma : {0.0, 0.7, 1.0}) {
    for (const double pixels : {24.0, 24.25, 24.5, 24.75}) {
      char name[96];
      std::snprintf(name, sizeof name, "detailed_pan_centre_%.2fpx_1280x720%s", pixels,
                    sigma == 0.0 ? "" : sigma == 1.0 ? "_blur1px" : "_blur0.7px");
      names.emplace_back(name);
      cases.push_back(blurred(shiftingCentreBy(detailedPan("", 1280, 720), "", pixels), "", sigma));
    }
  }
  for (std::size_t k = 0; k < cases.size(); ++k) cases[k].mName = names[k].c_str();
  return cases;
}

const bool kRegistered = [] {
  std::vector<ClipCase> cases(std::begin(kCases), std::end(kCases));
  for (const ClipCase& c : centreShiftCases()) cases.push_back(c);
  for (const ClipCase& c : cases) {
    benchmark::RegisterBenchmark((std::string("BM_Clip/") + c.mName).c_str(), BM_Clip, c)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
