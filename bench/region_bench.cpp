// The per-pixel region queries of the renderers and frame conditioning (inside tests and the
// distance to the edges, over every pixel of a frame), and the Boolean operations that combine
// a few shapes per frame.

#include <cmath>

#include <benchmark/benchmark.h>

#include "core/geometry/region/boolean_operations.h"

namespace {

using marquelle::core::geometry::Point2;
using marquelle::core::geometry::region::Polygon;
using marquelle::core::geometry::region::Region;

constexpr int kFrame = 256;

// A star of the given number of corners around the frame's centre, as a user-drawn shape.
Polygon star(int corners, double cx, double cy) {
  Polygon polygon;
  for (int i = 0; i < corners; ++i) {
    const double angle = 2 * M_PI * i / corners;
    const double radius = (i % 2 == 0 ? 0.45 : 0.3) * kFrame;
    polygon.emplace_back(static_cast<int>(cx + radius * std::cos(angle)),
                         static_cast<int>(cy + radius * std::sin(angle)));
  }
  return polygon;
}

Region correctedStar(int corners) {
  Region region(star(corners, kFrame / 2.0, kFrame / 2.0));
  region.correct();
  return region;
}

// Runs the query once per pixel of the frame, as the per-pixel loops of the renderers do.
template <typename Query>
void sweepFrame(benchmark::State& state, Query query) {
  for (auto _ : state) {
    double sum = 0;
    for (int y = 0; y < kFrame; ++y) {
      for (int x = 0; x < kFrame; ++x) sum += query(x, y);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["pixels/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrame * kFrame, benchmark::Counter::kIsRate);
}

int corners(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void BM_Contains(benchmark::State& state) {
  const Region region = correctedStar(corners(state));
  sweepFrame(state, [&](int x, int y) { return region.contains(Point2<double>(x, y)); });
}
BENCHMARK(BM_Contains)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ContainsPointWinding(benchmark::State& state) {
  const Region region = correctedStar(corners(state));
  sweepFrame(state, [&](int x, int y) { return region.containsPoint(x, y, false); });
}
BENCHMARK(BM_ContainsPointWinding)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ContainsPointLibrary(benchmark::State& state) {
  const Region region(star(corners(state), kFrame / 2.0, kFrame / 2.0));
  sweepFrame(state, [&](int x, int y) { return region.containsPoint(x, y, true); });
}
BENCHMARK(BM_ContainsPointLibrary)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_DistanceToEdges(benchmark::State& state) {
  const Region region = correctedStar(corners(state));
  sweepFrame(state, [&](int x, int y) { return region.distanceToEdges(Point2<double>(x, y)); });
}
BENCHMARK(BM_DistanceToEdges)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// A scene's region: inclusion minus avoidance, each the union of a few shapes.
void BM_SceneRegion(benchmark::State& state) {
  const Region a(star(16, 100, 100));
  const Region b(star(12, 150, 120));
  const Region c(star(10, 120, 160));
  for (auto _ : state) {
    const Region result = differenceOf(unionOf(a, b), c);
    benchmark::DoNotOptimize(result.polygonCount());
  }
}
BENCHMARK(BM_SceneRegion)->Unit(benchmark::kMicrosecond);

}  // namespace
