// Sampling a full-HD three-plane frame at a full grid of fractional positions, by each method,
// against a plain copy of the same frame measured in the same run. The "copies" counter is the
// fastest sampling pass in units of the fastest copy, both in processor time of the one thread
// (goals: bilinear within 5, bicubic within 10).

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/image/image.h"
#include "core/image/pixel_interpolation.h"
#include "core/image/sampling_config.h"

namespace {

using marquelle::core::geometry::Point2;
using marquelle::core::image::CellCorners;
using marquelle::core::image::Image;
using marquelle::core::image::ImageView;
using marquelle::core::image::Pixel;
using marquelle::core::image::SamplingConfig;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const Image<float, 3>& sourceImage() {
  static const Image<float, 3> image = [] {
    Image<float, 3> made(kWidth, kHeight);
    std::uint32_t state = 12345;
    for (int p = 0; p < 3; ++p) {
      float* plane = made.view().plane(p);
      for (int i = 0; i < kWidth * kHeight; ++i) {
        state = state * 1664525u + 1013904223u;
        plane[i] = static_cast<float>(state >> 8) / 16777216.0f;
      }
    }
    return made;
  }();
  return image;
}

// Processor time of this thread: the machine may be shared, and a ratio of wall times would
// mostly measure the other processes.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The shortest of a few copies of the source into target, in seconds: on a shared machine the
// shortest run is the one least disturbed.
double copySeconds(Image<float, 3>& target) {
  std::vector<double> times;
  for (int i = 0; i < 7; ++i) {
    const double start = threadSeconds();
    copyPixels(sourceImage().view(), target.view());
    benchmark::ClobberMemory();
    times.push_back(threadSeconds() - start);
  }
  return *std::min_element(times.begin(), times.end());
}

void BM_CopyFrame(benchmark::State& state) {
  Image<float, 3> target(kWidth, kHeight);
  for (auto _ : state) {
    copyPixels(sourceImage().view(), target.view());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMillisecond);

// Every destination pixel samples the source at a fractional position: the grid is stretched a
// little so that no position falls on a pixel centre and every method accepts every position.
template <typename Sampler>
void sampleFrame(benchmark::State& state, Sampler&& sampler) {
  Image<float, 3> target(kWidth, kHeight);
  const double copy = copySeconds(target);
  const ImageView<const float, 3> source = sourceImage().view();
  const ImageView<float, 3> out = target.view();
  const double scaleX = (kWidth - 1.25) / (kWidth - 1);
  const double scaleY = (kHeight - 1.25) / (kHeight - 1);
  std::int64_t refused = 0;
  double fastest = 1e300;
  for (auto _ : state) {
    const double start = threadSeconds();
    for (int y = 0; y < kHeight; ++y) {
      const double sy = y * scaleY + 0.125;
      for (int x = 0; x < kWidth; ++x) {
        Pixel<float, 3> pixel;
        if (sampler(source, Point2<double>(x * scaleX + 0.125, sy), pixel)) {
          out.at(x, y) = pixel;
        } else {
          ++refused;
        }
      }
    }
    benchmark::ClobberMemory();
    fastest = std::min(fastest, threadSeconds() - start);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.counters["copies"] = fastest / copy;
  state.counters["refused"] = static_cast<double>(refused);
}

void BM_SampleFrame(benchmark::State& state) {
  const SamplingConfig config(static_cast<std::int32_t>(state.range(0)), true);
  sampleFrame(state, [&](const ImageView<const float, 3>& view, const Point2<double>& position,
                         Pixel<float, 3>& pixel) { return config.sample(view, position, pixel); });
}
BENCHMARK(BM_SampleFrame)
    ->ArgName("method")
    ->Arg(SamplingConfig::kNearest)
    ->Arg(SamplingConfig::kBilinear)
    ->Arg(SamplingConfig::kBicubic)
    ->Arg(SamplingConfig::kResamplingKernel)
    ->Unit(benchmark::kMillisecond);

// The bicubic method spelled out through bicubicPixel and its sixteen corner numbers, the way the
// patch is defined: what the tensor-product evaluation of the sampler saves.
void BM_SampleFrameBicubicByCornerDerivatives(benchmark::State& state) {
  sampleFrame(state, [](const ImageView<const float, 3>& view, const Point2<double>& position,
                        Pixel<float, 3>& pixel) {
    const int ix = static_cast<int>(position.mX);
    const int iy = static_cast<int>(position.mY);
    const float fx = static_cast<float>(position.mX - ix);
    const float fy = static_cast<float>(position.mY - iy);
    auto at = [&](int u, int v) {
      u = std::clamp(u, 0, view.maxX());
      v = std::clamp(v, 0, view.maxY());
      Pixel<float, 3> p;
      for (int c = 0; c < 3; ++c) p[c] = view.plane(c)[v * view.stride() + u];
      return p;
    };
    CellCorners values, dx, dy, dxy;
    const int cornerX[4] = {ix, ix + 1, ix + 1, ix};
    const int cornerY[4] = {iy, iy, iy + 1, iy + 1};
    for (int k = 0; k < 4; ++k) {
      const int cx = cornerX[k], cy = cornerY[k];
      const auto p = at(cx, cy), r = at(cx + 1, cy), l = at(cx - 1, cy), d = at(cx, cy + 1),
                 u = at(cx, cy - 1), rd = at(cx + 1, cy + 1), ld = at(cx - 1, cy + 1),
                 ru = at(cx + 1, cy - 1), lu = at(cx - 1, cy - 1);
      for (int c = 0; c < 3; ++c) {
        values[k][c] = p[c];
        dx[k][c] = (r[c] - l[c]) * 0.5f;
        dy[k][c] = (d[c] - u[c]) * 0.5f;
        dxy[k][c] = ((rd[c] - ld[c]) - (ru[c] - lu[c])) * 0.25f;
      }
    }
    pixel = marquelle::core::image::bicubicPixel(values, dx, dy, dxy, fx, fy);
    return true;
  });
}
BENCHMARK(BM_SampleFrameBicubicByCornerDerivatives)->Unit(benchmark::kMillisecond);

}  // namespace
