// Background renders of a 640 × 480 output from 60 frames of the synthetic nodal clip (held in
// memory, with its true camera move), by Nearest, Mean, Median and Majority at 1, 2, 4 and 8
// threads; a plain reference remap over the same frames; and a foreground frame with 3 actions.
// At 1920 × 1080 (an output and 60 input frames of that size, the cache at its default limit of
// 200 MiB, so that most frames are loaded again in every pass): Nearest, Mean and Median at 1, 2,
// 4 and 8 threads, each render one output frame, and the first render of a process beside a
// repeat (BM_FirstRenderHd: each thread count in a process of its own, started by the benchmark,
// since only the first render of a process sees a fresh heap).
//
// Counters:
//  - ms_per_frame: wall time of one output frame, in a render of 4 output frames;
//  - rays_frames_per_s: output pixels times input frames per second;
//  - speedup: the one-thread time of the same method over this one;
//  - remaps: the time in units of the plain remap of all 60 frames (goals on one thread: Nearest
//    and Mean within 2, Median and Majority within 4);
//  - peak_cache_bytes: the most bytes the clip's frame cache held during the render (limit
//    200 MiB by default);
//  - first_ms, repeat_ms, first_over_repeat (BM_FirstRenderHd): the first render in the process,
//    a repeat, and their ratio (goal: within 1.2);
//  - cpu_ms (BM_BackgroundHd), first_cpu_ms and repeat_cpu_ms (BM_FirstRenderHd): the processor
//    time of every thread of the process during the render, the work that wall times on a busy
//    machine hide (with several threads, it also counts what waiting costs);
//  - faults (BM_BackgroundHd), first_faults and repeat_faults (BM_FirstRenderHd): the page faults
//    of the process during the render, memory it had to be handed (a huge page counts once).
// The plain remap does per output pixel and input frame what a render cannot do less of: turn the
// ray into the frame, project it, sample the frame bilinearly and store the colour.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/geometry/quaternion.h"
#include "core/image/frame_to_image.h"
#include "core/image/image.h"
#include "core/image/sampling_config.h"
#include "core/render/background_render.h"
#include "core/render/blend_strategies.h"
#include "core/render/foreground_render.h"
#include "core/render/input_clip.h"
#include "core/render/ray_group_factory.h"
#include "bench/plain_remap.h"
#include "testing/moving_disc.h"
#include "testing/render_clips.h"
#include "testing/render_recorder.h"

extern char** environ;

namespace {

namespace render = marquelle::core::render;
namespace image = marquelle::core::image;
namespace geometry = marquelle::core::geometry;
namespace testing = marquelle::testing;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 60;
constexpr double kOutputFocalLength = 1.5;

// A clip that keeps the largest number of frames its cache held after a fetch.
class MeasuredClip : public render::InputClip {
 public:
  using InputClip::InputClip;
  FrameView getFrame(int index, std::shared_ptr<FrameImage>& keepAlive) override {
    const FrameView view = InputClip::getFrame(index, keepAlive);
    const int count = getFrameCache().getFrameCount();
    std::lock_guard<std::mutex> lock(mMutex);
    mPeakFrames = std::max(mPeakFrames, count);
    return view;
  }
  int takePeak() {
    std::lock_guard<std::mutex> lock(mMutex);
    const int peak = mPeakFrames;
    mPeakFrames = 0;
    return peak;
  }

 private:
  std::mutex mMutex;
  int mPeakFrames = 0;
};

testing::NodalClipSpec makeSpec() {
  testing::NodalPose start;
  start.focalLength = testing::focalLengthForFieldOfView(53.0);
  const double r = M_PI / 180.0;
  testing::NodalClipSpec spec =
      testing::makeSteadyClip(kWidth, kHeight, kFrames, start, 1.0 * r, 0.4 * r, 0.2 * r);
  spec.supersampling = 1;
  return spec;
}

const testing::NodalClipSpec& spec() {
  static const testing::NodalClipSpec made = makeSpec();
  return made;
}

const std::vector<image::Image<float, 3>>& frames() {
  static const std::vector<image::Image<float, 3>> made = testing::renderPlanarFrames(spec());
  return made;
}

std::vector<image::Image<float, 3>> frameCopies() {
  std::vector<image::Image<float, 3>> copies;
  for (const auto& frame : frames()) copies.emplace_back(frame.view());
  return copies;
}

geometry::Quaternion outputRotation() {
  return geometry::slerp(testing::trueRotation(spec(), 30), testing::trueRotation(spec(), 31), 0.5);
}

// The output frames of one render: kOutputs cameras a little apart around the one half way
// between frames 30 and 31, so that no frame keeps the pixels of the one before and the groups
// are reused from frame to frame, as in a render of a whole clip.
constexpr int kOutputs = 4;
std::vector<render::OutputFrame> outputFrames() {
  std::vector<render::OutputFrame> frames;
  for (int k = 0; k < kOutputs; ++k) {
    frames.emplace_back(31 + k,
                        geometry::slerp(testing::trueRotation(spec(), 30),
                                        testing::trueRotation(spec(), 31), 0.35 + 0.1 * k),
                        kOutputFocalLength, true);
  }
  return frames;
}

std::shared_ptr<MeasuredClip> measuredClip() {
  static const std::shared_ptr<MeasuredClip> clip = [] {
    const testing::MemoryMovie movie(frameCopies());
    return std::make_shared<MeasuredClip>(movie, testing::trueRenderCameraMove(spec()),
                                          marquelle::core::sequence::Sequence(0, kFrames - 1));
  }();
  return clip;
}

// Seconds of the plain remap of all frames, and the one-thread seconds of each method.
double gRemapSeconds = 0.0;
std::map<int, double> gOneThreadSeconds;

// One plain remap of every input frame into the output image.
void plainRemap(const image::ImageView<float, 3>& view) {
  static const geometry::Quaternion rotation = outputRotation();
  static const render::CameraMove<render::Frame> move = testing::trueRenderCameraMove(spec());
  marquelle::bench::plainRemap(view, frames(), move, rotation, kOutputFocalLength);
}

void setRateCounters(benchmark::State& state, double seconds) {
  state.counters["ms_per_frame"] = seconds * 1e3;
  state.counters["rays_frames_per_s"] =
      static_cast<double>(kWidth) * kHeight * kFrames / std::max(seconds, 1e-12);
}

void BM_PlainRemap(benchmark::State& state) {
  frames();
  image::Image<float, 3> output(kWidth, kHeight);
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    plainRemap(output.view());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(output.view().plane(0)[kWidth * kHeight / 2]);
  }
  gRemapSeconds =
      total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  setRateCounters(state, gRemapSeconds);
}
BENCHMARK(BM_PlainRemap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// state.range(0): background method id; state.range(1): threads.
void BM_Background(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const std::shared_ptr<MeasuredClip> clip = measuredClip();
  render::BackgroundToolset toolset;
  toolset.mStrategy = render::findBackgroundBlendStrategy(method, 0);
  toolset.mPerformanceConfig.mNumberOfThreads = threads;
  const render::RenderCamera camera(render::Camera(kWidth, kHeight, 1.0), outputFrames());
  const auto factory = render::makeRayGroupFactory(toolset.mStrategy);
  // The frames decoded into the cache before the timed renders, as a render of several output
  // frames has them after its first.
  {
    render::BackgroundRender warm(clip, camera, toolset, factory, nullptr);
    warm.render();
  }
  clip->takePeak();
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    render::BackgroundRender render(clip, camera, toolset, factory, nullptr);
    render.render();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double seconds = total / static_cast<double>(kOutputs * std::max<benchmark::IterationCount>(
                                                                    1, state.iterations()));
  if (threads == 1) gOneThreadSeconds[method] = seconds;
  setRateCounters(state, seconds);
  if (gOneThreadSeconds.count(method))
    state.counters["speedup"] = gOneThreadSeconds[method] / seconds;
  if (gRemapSeconds > 0.0) state.counters["remaps"] = seconds / gRemapSeconds;
  state.counters["peak_cache_bytes"] =
      static_cast<double>(clip->takePeak()) * 12.0 * kWidth * kHeight;
  state.counters["cache_limit_bytes"] = static_cast<double>(clip->getFrameCacheLimit());
  state.SetLabel(toolset.mStrategy.mName);
}
BENCHMARK(BM_Background)
    ->ArgsProduct({{1, 3, 2, 6}, {1, 2, 4, 8}})
    ->ArgNames({"method", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The 1920 × 1080 scene: an output of that size from 60 input frames of that size, a clip of its
// own made on first use. The frames are rendered twice, for the clip's movie and for the plain
// remap, only when a benchmark needs them (1.5 GB each).
constexpr int kHdWidth = 1920;
constexpr int kHdHeight = 1080;
constexpr int kHdRuns = 3;

testing::NodalClipSpec makeHdSpec() {
  testing::NodalClipSpec spec = makeSpec();
  testing::NodalClipSpec hd = testing::makeSteadyClip(kHdWidth, kHdHeight, kFrames, spec.poses[0],
                                                      1.0 * M_PI / 180.0, 0.4 * M_PI / 180.0,
                                                      0.2 * M_PI / 180.0);
  hd.supersampling = 1;
  return hd;
}

const testing::NodalClipSpec& hdSpec() {
  static const testing::NodalClipSpec made = makeHdSpec();
  return made;
}

const std::shared_ptr<render::InputClip>& hdClip() {
  static const std::shared_ptr<render::InputClip> clip = [] {
    const testing::MemoryMovie movie(testing::renderPlanarFrames(hdSpec()));
    return std::make_shared<render::InputClip>(movie, testing::trueRenderCameraMove(hdSpec()),
                                               marquelle::core::sequence::Sequence(0, kFrames - 1));
  }();
  return clip;
}

render::RenderCamera hdCamera() {
  return render::RenderCamera(
      render::Camera(kHdWidth, kHdHeight, 1.0),
      {render::OutputFrame(31,
                           geometry::slerp(testing::trueRotation(hdSpec(), 30),
                                           testing::trueRotation(hdSpec(), 31), 0.5),
                           kOutputFocalLength, true)});
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds of processor time of every thread of the process so far.
double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The processor seconds of the last renderHd, over every thread: on a shared machine, where the
// wall time of several threads says little, the work a render costs.
double gHdCpuSeconds = 0.0;

// The page faults of the process so far (those the system served without reading a file).
double processPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

// The page faults of the last renderHd.
double gHdFaults = 0.0;

// Seconds of one HD render of the method on the threads.
double renderHd(int method, int threads) {
  render::BackgroundToolset toolset;
  toolset.mStrategy = render::findBackgroundBlendStrategy(method, 0);
  toolset.mPerformanceConfig.mNumberOfThreads = threads;
  const double cpuStart = processCpuSeconds();
  const double faultsStart = processPageFaults();
  const auto start = std::chrono::steady_clock::now();
  render::BackgroundRender render(hdClip(), hdCamera(), toolset,
                                  render::makeRayGroupFactory(toolset.mStrategy), nullptr);
  render.render();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  gHdCpuSeconds = processCpuSeconds() - cpuStart;
  gHdFaults = processPageFaults() - faultsStart;
  return seconds;
}

double gHdRemapSeconds = 0.0;
std::map<int, double> gHdOneThreadSeconds;

void BM_PlainRemapHd(benchmark::State& state) {
  const std::vector<image::Image<float, 3>> inputs = testing::renderPlanarFrames(hdSpec());
  const render::CameraMove<render::Frame> move = testing::trueRenderCameraMove(hdSpec());
  const geometry::Quaternion rotation = hdCamera().getFrames()[0].getRotation();
  image::Image<float, 3> output(kHdWidth, kHdHeight);
  std::vector<double> runs;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    marquelle::bench::plainRemap(output.view(), inputs, move, rotation, kOutputFocalLength);
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(output.view().plane(0)[kHdWidth * kHdHeight / 2]);
  }
  gHdRemapSeconds = median(runs);
  state.counters["ms_per_frame"] = gHdRemapSeconds * 1e3;
}
BENCHMARK(BM_PlainRemapHd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kHdRuns);

// state.range(0): background method id; state.range(1): threads. One render first, untimed (the
// heap and the cache as a render of a clip has them after its first frame), then kHdRuns timed,
// reported by their median.
void BM_BackgroundHd(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  hdClip();
  renderHd(method, threads);
  std::vector<double> runs;
  std::vector<double> cpu;
  std::vector<double> faults;
  for (auto _ : state) {
    runs.push_back(renderHd(method, threads));
    cpu.push_back(gHdCpuSeconds);
    faults.push_back(gHdFaults);
  }
  const double seconds = median(runs);
  state.counters["cpu_ms"] = median(cpu) * 1e3;
  state.counters["faults"] = median(faults);
  if (threads == 1) gHdOneThreadSeconds[method] = seconds;
  state.counters["ms_per_frame"] = seconds * 1e3;
  if (gHdOneThreadSeconds.count(method))
    state.counters["speedup"] = gHdOneThreadSeconds[method] / seconds;
  if (gHdRemapSeconds > 0.0) state.counters["remaps"] = seconds / gHdRemapSeconds;
  state.SetLabel(render::findBackgroundBlendStrategy(method, 0).mName);
}
BENCHMARK(BM_BackgroundHd)
    ->ArgsProduct({{1, 3, 2}, {1, 2, 4, 8}})
    ->ArgNames({"method", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kHdRuns);

// The "Source Frame" clip of the HD clip's own move (60 output frames, each from its input frame),
// as an output clip renders it; state.range(0): threads. Counters: ms_per_frame and
// cpu_ms_per_frame, each output frame's share of the render (the frames' loading into the cache
// included), and speedup over one thread.
double gSourceFrameOneThread = 0.0;
void BM_SourceFrameHd(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  hdClip();
  render::BackgroundToolset toolset;
  toolset.mStrategy = render::findBackgroundBlendStrategy(4, 0);
  toolset.mPerformanceConfig.mNumberOfThreads = threads;
  const render::RenderCamera camera(render::Camera(kHdWidth, kHdHeight, 1.0),
                                    testing::inputCameras(hdSpec()));
  std::vector<double> runs;
  std::vector<double> cpu;
  for (auto _ : state) {
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    render::BackgroundRender render(hdClip(), camera, toolset,
                                    render::makeRayGroupFactory(toolset.mStrategy), nullptr);
    render.render();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(processCpuSeconds() - cpuStart);
  }
  const double seconds = median(runs) / kFrames;
  if (threads == 1) gSourceFrameOneThread = seconds;
  state.counters["ms_per_frame"] = seconds * 1e3;
  state.counters["cpu_ms_per_frame"] = median(cpu) / kFrames * 1e3;
  if (gSourceFrameOneThread > 0.0) state.counters["speedup"] = gSourceFrameOneThread / seconds;
}
BENCHMARK(BM_SourceFrameHd)
    ->ArgsProduct({{1, 2, 4, 8}})
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kHdRuns);

// What a first render of a process and its repeats cost, measured in a process of its own.
struct FirstRenderFigures {
  double mFirst = 0.0, mFirstCpu = 0.0, mFirstFaults = 0.0;
  double mRepeat = 0.0, mRepeatCpu = 0.0, mRepeatFaults = 0.0;
};

// The option that makes the benchmark program the process of one first render.
constexpr const char* kFirstRenderOption = "--first-render-hd-threads=";

// In the process started for it: the first Median render of the process beside kHdRuns repeats
// (their medians), printed on one line.
int runFirstRender(int threads) {
  hdClip();
  FirstRenderFigures figures;
  figures.mFirst = renderHd(2, threads);
  figures.mFirstCpu = gHdCpuSeconds;
  figures.mFirstFaults = gHdFaults;
  std::vector<double> repeats;
  std::vector<double> repeatCpu;
  std::vector<double> repeatFaults;
  for (int k = 0; k < kHdRuns; ++k) {
    repeats.push_back(renderHd(2, threads));
    repeatCpu.push_back(gHdCpuSeconds);
    repeatFaults.push_back(gHdFaults);
  }
  std::printf("%.9g %.9g %.9g %.9g %.9g %.9g\n", figures.mFirst, figures.mFirstCpu,
              figures.mFirstFaults, median(repeats), median(repeatCpu), median(repeatFaults));
  return 0;
}

// Starts this program again as the process of one first render on the threads and reads its
// figures; false when it could not be started or did not report.
bool measureFirstRender(int threads, FirstRenderFigures& figures) {
  int out[2];
  if (pipe(out) != 0) return false;
  std::string program = "/proc/self/exe";
  std::string option = kFirstRenderOption + std::to_string(threads);
  char* argv[] = {program.data(), option.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  }
  close(out[0]);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  return std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf %lf", &figures.mFirst, &figures.mFirstCpu,
                     &figures.mFirstFaults, &figures.mRepeat, &figures.mRepeatCpu,
                     &figures.mRepeatFaults) == 6;
}

// The first Median render of a process beside kHdRuns repeats; state.range(0): threads.
void BM_FirstRenderHd(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  FirstRenderFigures figures;
  for (auto _ : state) {
    if (!measureFirstRender(threads, figures)) {
      state.SkipWithError("the process of the first render did not report");
      return;
    }
  }
  state.counters["first_ms"] = figures.mFirst * 1e3;
  state.counters["repeat_ms"] = figures.mRepeat * 1e3;
  state.counters["first_over_repeat"] = figures.mFirst / figures.mRepeat;
  state.counters["first_cpu_ms"] = figures.mFirstCpu * 1e3;
  state.counters["repeat_cpu_ms"] = figures.mRepeatCpu * 1e3;
  state.counters["first_faults"] = figures.mFirstFaults;
  state.counters["repeat_faults"] = figures.mRepeatFaults;
}
BENCHMARK(BM_FirstRenderHd)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A foreground frame of 640 × 480 with 3 actions, each fetching its source frame per pixel from
// the cache of the source clip; the background is a frame of the clip.
void BM_Foreground(benchmark::State& state) {
  std::vector<geometry::region::Region> regions;
  for (int k = 0; k < kFrames; ++k) {
    regions.push_back(testing::discRegion(testing::discCentre(k, kFrames, kWidth, kHeight)));
  }
  const testing::MemoryMovie movie(frameCopies());
  auto source = std::make_shared<render::InputClip>(
      movie, testing::trueRenderCameraMove(spec()),
      marquelle::core::sequence::Sequence(0, kFrames - 1), regions);
  auto background =
      std::make_shared<render::InputClip>(movie, testing::trueRenderCameraMove(spec()),
                                          marquelle::core::sequence::Sequence(0, kFrames - 1));
  std::vector<render::OutputFrame> outputs;
  for (int k = 0; k < kFrames; ++k) {
    outputs.emplace_back(k + 1, testing::trueRotation(spec(), k), spec().poses[k].focalLength,
                         false);
  }
  // Output frame 31, with actions from source frames 30, 29 and 31.
  outputs[30].mRender = true;
  std::vector<std::shared_ptr<render::Action>> actions;
  for (const int offset : {0, -1, 1}) {
    std::vector<int> sources(kFrames);
    for (int k = 0; k < kFrames; ++k) sources[k] = std::clamp(k + offset, 0, kFrames - 1);
    actions.push_back(source->createAction(sources));
  }
  render::ForegroundToolset toolset;
  toolset.mStrategy = render::findForegroundBlendStrategy(2, 0);
  const render::ForegroundRenderCamera camera(actions, render::Camera(kWidth, kHeight, 1.0),
                                              outputs);
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    render::ForegroundRender render(background, nullptr, camera, toolset, nullptr);
    render.render();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ms_per_frame"] =
      1e3 * total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_Foreground)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], kFirstRenderOption, std::strlen(kFirstRenderOption)) == 0)
    return runFirstRender(std::atoi(argv[1] + std::strlen(kFirstRenderOption)));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
