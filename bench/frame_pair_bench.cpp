// The analysis of frame pairs of a synthetic nodal clip (1° pan, 0.4° tilt, 0.2° roll per frame,
// 53° horizontal field) with the default tool set on one thread: milliseconds per pair (goal: at
// most 100 at 640×480), nanoseconds per sampling-cost evaluation, and the accuracy of the result
// against the clip's truth on a 9 × 7 grid of points (goal: rms ≤ 0.05 px, max < 0.15 px).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/analyser/frame_pair_analysis.h"
#include "core/analyser/sample_point_distribution.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_frames.h"

namespace {

using namespace marquelle::core::analyser;
using marquelle::core::image::Image;
using marquelle::testing::NodalClipSpec;

constexpr double kDegree = M_PI / 180.0;
constexpr int kPairs = 4;

struct Clip {
  NodalClipSpec mSpec;
  std::vector<Image<float, 3>> mFrames;
};

const Clip& clip(int width, int height) {
  static std::vector<std::unique_ptr<Clip>> clips;
  for (const auto& c : clips) {
    if (c->mSpec.width == width && c->mSpec.height == height) return *c;
  }
  auto made = std::make_unique<Clip>();
  made->mSpec = marquelle::testing::makeSteadyClip(
      width, height, kPairs + 1,
      marquelle::testing::NodalPose{0.2, 0.05, 0.0,
                                    marquelle::testing::focalLengthForFieldOfView(53)},
      1.0 * kDegree, 0.4 * kDegree, 0.2 * kDegree);
  for (int k = 0; k <= kPairs; ++k) {
    made->mFrames.push_back(marquelle::testing::renderPlanarFrame(made->mSpec, k));
  }
  clips.push_back(std::move(made));
  return *clips.back();
}

void BM_FramePair(benchmark::State& state) {
  const Clip& c = clip(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const ToolSet tools;
  const SampleArea area(marquelle::core::geometry::Rectangle<int>(0, 0, c.mSpec.width,
                                                                   c.mSpec.height));
  const SamplePointDistributor fineDistributor = makeSamplerDistributor(tools);
  const SamplePointDistributor coarseDistributor = makeCoarseDistributor(tools);
  long evaluations = 0;
  long pairs = 0;
  marquelle::testing::Reprojection reprojection;
  double focalError = 0.0;
  for (auto _ : state) {
    const int k = static_cast<int>(pairs % kPairs);
    const auto& previous = c.mFrames[k];
    const auto& current = c.mFrames[k + 1];
    const auto fine = makeSamplingAnalyser(tools, previous.view(), 1.0, fineDistributor, area,
                                           nullptr);
    const auto coarse = makeSamplingAnalyser(tools, previous.view(), 1.0, coarseDistributor, area,
                                             nullptr);
    const InterFrameRotation result = analysePair(k + 1, k + 2, 1.0, previous.view(),
                                                  current.view(), tools, *fine, *coarse, nullptr,
                                                  {});
    benchmark::DoNotOptimize(result.mFit);
    evaluations += fine->getEvaluationCount() + coarse->getEvaluationCount();
    state.PauseTiming();
    marquelle::testing::addReprojection(c.mSpec, k, result, reprojection);
    focalError = std::max(focalError, std::fabs(result.mLens.mFocalLength /
                                                c.mSpec.poses[k].focalLength - 1.0));
    state.ResumeTiming();
    ++pairs;
  }
  state.counters["ms_per_pair"] =
      benchmark::Counter(static_cast<double>(pairs) * 1e-3,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_cost"] = benchmark::Counter(
      static_cast<double>(evaluations) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["rms_px"] = reprojection.rms();
  state.counters["max_px"] = reprojection.mMax;
  state.counters["focal_err_pct"] = 100 * focalError;
}

BENCHMARK(BM_FramePair)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

}  // namespace
