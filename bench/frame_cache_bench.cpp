// Hits of the frame cache that the render workers share: 16 cached 640×480 frames, and a single
// frame, read by 1, 2, 4 and 8 threads that repeat getFrame and releaseFrame.
//  - BM_FrameCacheHits: per thread count, ns per hit (get and release of a cached frame, the
//    wall time of all threads over all their hits) and hits_per_s, all threads together.
//    Goal: at most 200 ns per hit on one thread.
//  - BM_FrameCacheScaling: the hit rate of 8 threads over that of 1 thread, over the 16 frames
//    (speedup_16; goal: at least 3) and over one frame (speedup_1), each thread making a fixed
//    number of hits. On a machine with fewer free cores than threads the figure says so, not the
//    cache.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/image/image.h"
#include "core/render/frame_cache.h"

namespace {

using marquelle::core::image::Image;
using marquelle::core::render::FrameCache;

constexpr int kFrames = 16;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A cache holding the 16 frames, made once.
FrameCache& sharedCache() {
  static Image<float, 3> source(kWidth, kHeight);
  static FrameCache cache([](int) { return FrameCache::FrameView(source.view()); },
                          200ull << 20);
  static const bool filled = [] {
    std::shared_ptr<FrameCache::FrameImage> keepAlive;
    for (int i = 0; i < kFrames; ++i) {
      cache.getFrame(i, keepAlive);
      cache.releaseFrame(i);
    }
    return true;
  }();
  (void)filled;
  return cache;
}

void hit(FrameCache& cache, int index, std::shared_ptr<FrameCache::FrameImage>& keepAlive) {
  const FrameCache::FrameView view = cache.getFrame(index, keepAlive);
  benchmark::DoNotOptimize(view.plane(0));
  cache.releaseFrame(index);
}

void BM_FrameCacheHits(benchmark::State& state) {
  FrameCache& cache = sharedCache();
  const int frames = static_cast<int>(state.range(0));
  std::shared_ptr<FrameCache::FrameImage> keepAlive;
  int index = state.thread_index() % frames;
  for (auto _ : state) {
    hit(cache, index, keepAlive);
    if (++index == frames) index = 0;
  }
  state.counters["hits_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameCacheHits)
    ->ArgName("frames")
    ->Arg(kFrames)
    ->Arg(1)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

// Hits per second of `threads` threads making `hitsPerThread` hits each over `frames` frames.
double hitRate(int threads, int frames, int hitsPerThread) {
  FrameCache& cache = sharedCache();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&cache, frames, hitsPerThread, t] {
      std::shared_ptr<FrameCache::FrameImage> keepAlive;
      int index = t % frames;
      for (int k = 0; k < hitsPerThread; ++k) {
        hit(cache, index, keepAlive);
        if (++index == frames) index = 0;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return threads * static_cast<double>(hitsPerThread) / seconds;
}

void BM_FrameCacheScaling(benchmark::State& state) {
  constexpr int kHits = 2000000;
  for (auto _ : state) {
    const double one16 = hitRate(1, kFrames, kHits);
    const double eight16 = hitRate(8, kFrames, kHits);
    const double one1 = hitRate(1, 1, kHits);
    const double eight1 = hitRate(8, 1, kHits);
    state.counters["rate1_16"] = one16;
    state.counters["rate8_16"] = eight16;
    state.counters["speedup_16"] = eight16 / one16;
    state.counters["speedup_1"] = eight1 / one1;
  }
}
BENCHMARK(BM_FrameCacheScaling)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
