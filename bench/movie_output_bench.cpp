// Writing rendered frames (float planes, 1280 × 720) through the output movie: 300 frames encoded
// into one .avi (MPEG-4 part 2) and one .mp4 (H.264), and 100 frames written as TIFF and as PNG
// files. The "fps" counter is frames written per second of wall time, conversion from floats,
// encoding and file writing included.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/image/image.h"
#include "core/movie/output_movie.h"

namespace {

using marquelle::core::image::Image;
using marquelle::core::movie::OutputMovie;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A few distinct frames, cycled: a gradient drifting across the frame with fine noise over it, so
// that the encoders code real motion and texture rather than flat areas.
const std::vector<Image<float, 3>>& frames() {
  static const std::vector<Image<float, 3>> made = [] {
    std::vector<Image<float, 3>> list;
    std::uint32_t state = 4242;
    for (int f = 0; f < 8; ++f) {
      Image<float, 3> image(kWidth, kHeight);
      for (int p = 0; p < 3; ++p) {
        float* plane = image.view().plane(p);
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
            const float wave =
                0.5f + 0.4f * std::sin(0.02f * static_cast<float>(x + 6 * f) + 0.7f * p) *
                           std::cos(0.015f * static_cast<float>(y + 3 * f));
            plane[y * kWidth + x] = wave + 0.08f * noise;
          }
        }
      }
      list.push_back(std::move(image));
    }
    return list;
  }();
  return made;
}

// A scratch directory under the system's temporary folder, removed afterwards.
class Scratch {
 public:
  Scratch()
      : mPath(std::filesystem::temp_directory_path() /
              ("marquelle-output-bench-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(mPath);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  std::string file(const std::string& name) const { return (mPath / name).string(); }

 private:
  std::filesystem::path mPath;
};

void writeFrames(benchmark::State& state, const std::string& name, const std::string& fileSpec,
                 int count) {
  const auto& source = frames();
  const Scratch scratch;
  OutputMovie::Configuration configuration(kWidth, kHeight);
  configuration.mFileSpec = fileSpec;
  configuration.mFrameRate = 25.0;
  configuration.mGroupOfPicturesSize = 12;
  configuration.mMaxBFrames = 1;
  configuration.mBitRate = 8000000;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const std::string target = scratch.file(name);
    {
      OutputMovie movie(target, configuration);
      for (int i = 0; i < count; ++i) {
        movie.writeImageView(source[i % source.size()].view(), 0);
      }
    }  // closing finishes the movie file: part of the work
    state.PauseTiming();
    bytes = 0;
    if (std::filesystem::is_directory(target)) {
      for (const auto& entry : std::filesystem::directory_iterator(target))
        bytes += static_cast<std::int64_t>(entry.file_size());
    } else {
      bytes = static_cast<std::int64_t>(std::filesystem::file_size(target));
    }
    std::filesystem::remove_all(target);
    state.ResumeTiming();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_MovieAviMpeg4(benchmark::State& state) { writeFrames(state, "clip.avi", "", 300); }
void BM_MovieMp4H264(benchmark::State& state) { writeFrames(state, "clip.mp4", "", 300); }
void BM_ImagesTiff(benchmark::State& state) { writeFrames(state, "tiff", "frame-%04d.tif", 100); }
void BM_ImagesPng(benchmark::State& state) { writeFrames(state, "png", "frame-%04d.png", 100); }

BENCHMARK(BM_MovieAviMpeg4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MovieMp4H264)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ImagesTiff)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ImagesPng)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
