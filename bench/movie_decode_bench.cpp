// Decoding of a movie file through the file-backed movie, against Debian's ffmpeg program on the
// same clip. The clip, 1280×720 H.264 of 300 frames at 25 fps with a keyframe every 30 frames (as
// cameras write them), is encoded by the ffmpeg program into a temporary directory when the
// benchmark starts. Figures:
//  - decode_sequential: open the movie and decode every frame into the track's float planes, in
//    order; counter fps. Goal: within 1.3× of the ffmpeg run.
//  - ffmpeg_program: `ffmpeg -threads 1 -i clip -f rawvideo -pix_fmt gbrpf32le -y /dev/null`, the
//    same work (decode and conversion to float planes) in one process; counters fps and ratio
//    (our time over its time, measured in this run).
//  - goto_random: gotoFrame over a shuffled list of all frames, planes converted; counter fps.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/movie/movie_factory.h"
#include "core/movie/video_track.h"
#include "bench/run_program.h"
#include "testing/temporary_directory.h"

namespace {

using marquelle::core::movie::makeMovie;

constexpr int kFrames = 300;

// The clip, made once; the directory goes when the program ends.
class Clip {
 public:
  static const Clip& get() {
    static const Clip clip;
    return clip;
  }
  const std::string& path() const { return mPath; }

 private:
  Clip() {
    mPath = mDirectory.file("clip.mp4");
    if (!marquelle::bench::runProgram({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                                       "testsrc2=size=1280x720:rate=25", "-frames:v",
                                       std::to_string(kFrames), "-c:v", "libx264", "-g", "30",
                                       "-pix_fmt", "yuv420p", mPath}))
      throw std::runtime_error("ffmpeg could not encode the clip");
  }
  const marquelle::testing::TemporaryDirectory mDirectory;
  std::string mPath;
};

double gSequentialSeconds = 0;  // per run of decode_sequential, for the ratio

void decodeSequential(benchmark::State& state) {
  const std::string& path = Clip::get().path();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto movie = makeMovie(path);
    auto& track = movie->getVideoTrack();
    int frames = 0;
    while (movie->decodeNextFrame()) {
      benchmark::DoNotOptimize(track.getRedPlane()[0]);
      ++frames;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (frames != kFrames) state.SkipWithError("not every frame was decoded");
  }
  gSequentialSeconds = total / state.iterations();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                             benchmark::Counter::kIsRate);
}

void ffmpegProgram(benchmark::State& state) {
  const std::string& path = Clip::get().path();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!marquelle::bench::runProgram({"ffmpeg", "-nostdin", "-threads", "1", "-i", path, "-f",
                                       "rawvideo", "-pix_fmt", "gbrpf32le", "-y", "/dev/null"}))
      state.SkipWithError("the ffmpeg program failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double seconds = total / state.iterations();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                             benchmark::Counter::kIsRate);
  if (gSequentialSeconds > 0) state.counters["ratio"] = gSequentialSeconds / seconds;
}

void gotoRandom(benchmark::State& state) {
  auto movie = makeMovie(Clip::get().path());
  auto& track = movie->getVideoTrack();
  std::vector<int> frames(kFrames);
  std::iota(frames.begin(), frames.end(), 1);
  std::shuffle(frames.begin(), frames.end(), std::mt19937(42));
  for (auto _ : state) {
    for (int frame : frames) {
      if (!movie->gotoFrame(frame)) state.SkipWithError("a frame could not be reached");
      benchmark::DoNotOptimize(track.getRedPlane()[0]);
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                             benchmark::Counter::kIsRate);
}

BENCHMARK(decodeSequential)->Name("decode_sequential")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ffmpegProgram)->Name("ffmpeg_program")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gotoRandom)->Name("goto_random")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
