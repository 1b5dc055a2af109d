// A whole clip through the clip pipeline: 30 frames of 640 × 480 of the synthetic nodal clip
// (53-degree lens turning by 1, 0.4 and 0.2 degrees per frame).
//
// The analysis: the frames written as PNG files and measured by the whole-clip analyser, whole
// frames as the areas, on 1, 2, 4 and 8 analysis threads, without and with the pause an analysis
// thread takes after each pair. Each is run three times and reported by its median, as a shared
// machine makes single runs of a second or two differ by a third. Counters:
//  - ms_per_pair: wall time of the run, from the analyser's construction to its end, per pair;
//  - cpu_ms_per_pair: processor time of the whole process over the same span, per pair;
//  - speedup: the one-thread runs' median time (same pause) over this run's;
//  - rms_px: reprojection RMS of the measured pairs against the clip's true turns, in pixels.
//
// At 1920 × 1080: 60 frames of the same synthetic clip at that size, as PNG files and as a movie
// (BM_AnalysisHdMovie: Motion JPEG 4:4:4 at its finest quantiser, every frame a keyframe, encoded
// from the PNG files once by Debian's ffmpeg, untimed), measured by the whole-clip analyser on 1,
// 4 and 8 threads without the pause (goals: at most 33 ms a frame on 8 threads on a quiet machine,
// at least 6.5 times the one-thread speed). Each is run three times and reported by its median.
// Counters: ms_per_frame, cpu_ms_per_frame and speedup as above, per pair; frames_per_s;
// read_ms_per_frame, the time one thread takes to read a frame of the clip and make its float
// planes; for the PNG files also read_plugin_ms_per_frame, the part of it spent in the image
// plug-in, which decodes PNG files on as many threads as read them; rms_px as above.
//
// The long HD movie (BM_AnalysisHdH264): 200 frames of 1920 × 1080 of the detailed scene panning
// 0.04° a frame, H.264 4:2:0 at crf 18 with a key frame every 250 frames, made once beside the
// benchmark program; measured by the whole-clip analyser on 1, 3 and 8 threads without the pause
// (goals: at most 20 ms a frame on 8 threads, at least 6 times the one-thread speed). Counters:
// ms_per_frame, cpu_ms_per_frame, speedup, read_ms_per_frame, rms_px as above; focal_error_pct of the clip's fitted
// focal length; vs_one_thread_px and vs_one_thread_focal_pct, the largest distance of a pair's grid
// and of its focal length from the one-thread run's; and with MARQUELLE_ANALYSIS_REFERENCE naming a
// folder, vs_reference_px and vs_reference_focal_pct against the runs kept there (the first run
// writes them), the check that a change keeps the analysis's results.
//
// Compressed footage: the clip of the analyser's movie test (40° field, 1°, 0.3° and 0.1° a frame,
// 30 frames of 640 × 480) as its PNG files and as each movie that Debian's ffmpeg encodes from
// them (H.264 4:2:0 crf 20, MPEG-2 4:2:0, H.264 4:2:2 and 4:4:4 crf 20; the label names the
// source), measured by the whole-clip analyser on one thread, three runs reported by their median.
// Counters:
//  - focal_error_pct: the clip's fitted focal length against the truth, in percent;
//  - rms_px, ms_per_pair and cpu_ms_per_pair as for the analysis above.
//
// The plate: the frames held in memory, with analysis results holding the clip's true turns;
// the background renderer writes the Median plate of 1280 × 960 at the results' mean frame
// rotation and half their mean focal length, as a numbered PNG. A plain remap of the 30 frames
// into the plate is the yardstick. Counters:
//  - ms: wall time of the plate, from the renderer's construction to its written file;
//  - remaps: that time in units of the plain remap (goal: within 4);
//  - mae_255: mean absolute error per channel against a direct render of the panorama, in
//    1/255, over the plate pixels that three or more frames see;
//  - psnr_db: the PSNR over the same pixels.
// The same plate from the clip's PNG files (BM_MedianPlateFromFiles), and the Median plate of the
// 1920 × 1080 clip from its files: the reading of the files beside the sampling, on 1, 2, 4 and
// 8 render threads (goal: at least 5 times the one-thread speed on 8, on a quiet machine).
// BM_SourceFrameClipHd: the "Source Frame" output clip of the 1920 × 1080 clip's own move, its
// 60 frames in memory, written as TIFF files, on 1 and 8 render threads (goal: 5 ms a frame on
// 8, at least 6 times the one-thread speed).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <osgDB/ReadFile>
#include <random>
#include <string>
#include <vector>

#include "core/clip/analysis_results.h"
#include "core/analyser/frame_pair_driver.h"
#include "core/analyser/sample_frame_transform.h"
#include "core/clip/background_renderer.h"
#include "core/clip/camera_geometry_analyser.h"
#include "core/clip/frame_set.h"
#include "core/clip/render_inputs.h"
#include "core/geometry/rotation.h"
#include "core/image/frame_to_image.h"
#include "core/image/sampling_config.h"
#include "core/movie/image_file_plugins.h"
#include "core/movie/movie_factory.h"
#include "core/movie/osg_image_conversion.h"
#include "core/render/blend_strategies.h"
#include "core/render/camera_move.h"
#include "bench/plain_remap.h"
#include "bench/run_program.h"
#include "testing/footage_encodings.h"
#include "testing/nodal_accuracy.h"
#include "testing/render_clips.h"

namespace {

namespace clip = marquelle::core::clip;
namespace render = marquelle::core::render;
namespace image = marquelle::core::image;
namespace geometry = marquelle::core::geometry;
namespace movie = marquelle::core::movie;
namespace testing = marquelle::testing;
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 30;
constexpr int kPlateWidth = 1280;
constexpr int kPlateHeight = 960;

const testing::NodalClipSpec& spec() {
  static const testing::NodalClipSpec made = [] {
    testing::NodalPose start;
    start.focalLength = testing::focalLengthForFieldOfView(53.0);
    const double r = M_PI / 180.0;
    testing::NodalClipSpec s =
        testing::makeSteadyClip(kWidth, kHeight, kFrames, start, 1.0 * r, 0.4 * r, 0.2 * r);
    s.supersampling = 1;
    return s;
  }();
  return made;
}

const std::vector<image::Image<float, 3>>& frames() {
  static const std::vector<image::Image<float, 3>> made = testing::renderPlanarFrames(spec());
  return made;
}

// Analysis results holding a clip's true turns and focal lengths.
clip::AnalysisResults trueResults(const testing::NodalClipSpec& clipSpec) {
  std::vector<marquelle::core::analyser::InterFrameRotation> steps;
  for (int k = 0; k + 1 < static_cast<int>(clipSpec.poses.size()); ++k) {
    const testing::Matrix3 m = testing::trueTurn(clipSpec, k, k + 1);
    const geometry::Quaternion turn(geometry::Rotation(
        {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]}));
    steps.emplace_back(k + 1, k + 2, turn, clipSpec.poses[k].focalLength, 1.0, 1.0);
  }
  clip::AnalysisResults r;
  r.update(steps, true, true);
  return r;
}

const clip::AnalysisResults& results() {
  static const clip::AnalysisResults made = trueResults(spec());
  return made;
}

geometry::Quaternion plateRotation() { return clip::FrameSet(results()).getMeanRotation(); }
double plateFocalLength() { return results().getMeanFocalLength() / 2.0; }

// A fresh directory for the written plates, removed at exit.
const fs::path& outputDirectory() {
  static const struct Directory {
    Directory() {
      std::random_device seed;
      path = fs::temp_directory_path() / ("marquelle-bench-" + std::to_string(seed()));
      fs::create_directories(path);
    }
    ~Directory() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
    fs::path path;
  } directory;
  return directory.path;
}

// The clip's frames as PNG files, written once.
const std::string& clipDirectory() {
  static const std::string made = [] {
    const fs::path path = outputDirectory() / "clip";
    fs::create_directories(path);
    testing::writeClip(spec(), path.string(), "frame");
    return path.string();
  }();
  return made;
}

// The footage clip's PNG files and its movies, written and encoded once.
const std::string& footageDirectory() {
  static const std::string made = [] {
    const fs::path path = outputDirectory() / "footage";
    fs::create_directories(path);
    testing::writeClip(testing::footageClip(), path.string(), "frame");
    for (const testing::FootageEncoding& encoding : testing::footageEncodings())
      if (!marquelle::bench::runProgram(testing::footageEncodingCommand(encoding, path.string())))
        fs::remove(path / encoding.mFileName);
    return path.string();
  }();
  return made;
}

constexpr int kHdWidth = 1920;
constexpr int kHdHeight = 1080;
constexpr int kHdFrames = 60;

const testing::NodalClipSpec& hdSpec() {
  static const testing::NodalClipSpec made = [] {
    testing::NodalClipSpec s = testing::makeSteadyClip(
        kHdWidth, kHdHeight, kHdFrames, spec().poses[0], 1.0 * M_PI / 180.0, 0.4 * M_PI / 180.0,
        0.2 * M_PI / 180.0);
    s.supersampling = 1;
    return s;
  }();
  return made;
}

// The HD clip's frames as PNG files, written once.
const std::string& hdClipDirectory() {
  static const std::string made = [] {
    const fs::path path = outputDirectory() / "hd";
    fs::create_directories(path);
    testing::writeClip(hdSpec(), path.string(), "frame");
    return path.string();
  }();
  return made;
}

// Seconds of the one-thread runs so far, by pause.
std::map<bool, std::vector<double>> gOneThreadSeconds;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The timed runs of a whole-clip analysis over the movie's first frameCount frames, whole frames
// as the areas: seconds and processor seconds per run, and the last run's end state and results.
struct AnalysisRuns {
  double mSeconds = 0.0;
  double mProcessorSeconds = 0.0;
  int mEndState = 0;
  clip::AnalysisResults mResults;
};

AnalysisRuns runAnalyses(benchmark::State& state, movie::Movie& movie, int frameCount,
                         const clip::CameraGeometryAnalyser::ToolSet& tools) {
  std::vector<int> numbers;
  for (int f = 1; f <= frameCount; ++f) numbers.push_back(f);
  const std::vector<clip::CameraGeometryAnalyser::FrameSpec> specs =
      marquelle::core::analyser::makeFrameRegions(movie, numbers);
  AnalysisRuns runs;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t startClock = std::clock();
    clip::CameraGeometryAnalyser analyser(
        movie, marquelle::core::sequence::Sequence(0, frameCount - 1), specs, tools);
    analyser.start(nullptr);
    analyser.wait();
    const auto end = std::chrono::steady_clock::now();
    runs.mSeconds += std::chrono::duration<double>(end - start).count();
    runs.mProcessorSeconds += static_cast<double>(std::clock() - startClock) / CLOCKS_PER_SEC;
    runs.mEndState = analyser.getState();
    runs.mResults = analyser.getResults();
  }
  const double count =
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  runs.mSeconds /= count;
  runs.mProcessorSeconds /= count;
  const std::size_t pairs = static_cast<std::size_t>(frameCount - 1);
  if (runs.mEndState != 5 || runs.mResults.getInterFrameRotations().size() != pairs)
    state.SkipWithError("the analysis did not measure every pair");
  return runs;
}

// state.range(0): analysis threads; state.range(1): 1 with the pause after each pair.
void BM_Analysis(benchmark::State& state) {
  const std::unique_ptr<movie::Movie> movie =
      movie::makeImageSequenceMovie(clipDirectory(), "frame%04d.png", nullptr);
  if (!movie) {
    state.SkipWithError("the clip's files could not be opened");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  const bool paused = state.range(1) != 0;
  clip::CameraGeometryAnalyser::ToolSet tools;
  tools.mNumberOfThreads = threads;
  tools.mPairPause = paused ? clip::CameraGeometryAnalyser::ToolSet::kDefaultPairPause : 0.0;
  const AnalysisRuns runs = runAnalyses(state, *movie, kFrames, tools);
  if (state.error_occurred()) return;
  if (threads == 1) gOneThreadSeconds[paused].push_back(runs.mSeconds);
  state.counters["ms_per_pair"] = runs.mSeconds * 1e3 / (kFrames - 1);
  state.counters["cpu_ms_per_pair"] = runs.mProcessorSeconds * 1e3 / (kFrames - 1);
  const auto one = gOneThreadSeconds.find(paused);
  if (one != gOneThreadSeconds.end())
    state.counters["speedup"] = median(one->second) / runs.mSeconds;
  state.counters["rms_px"] =
      testing::measureClip(spec(), runs.mResults.getInterFrameRotations(), true)
          .mReprojection.rms();
}
BENCHMARK(BM_Analysis)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->ArgNames({"threads", "pause"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Milliseconds one thread takes to read a frame of the movie, over all its frames.
double readMsPerFrame(movie::Movie& movie, int frameCount) {
  const auto start = std::chrono::steady_clock::now();
  for (int f = 1; f <= frameCount; ++f) {
    if (!movie.seekToFrame(f, true)) return -1.0;
    benchmark::DoNotOptimize(movie.getVideoTrack().getFrameView().plane(0)[0]);
  }
  return 1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
         frameCount;
}

// Milliseconds per frame that reading the movie's files spends in the image plug-in, as the
// image sequence calls it.
double pluginReadMsPerFrame(const movie::Movie& movie) {
  const std::vector<std::string> names = movie.getFileNames();
  double seconds = 0.0;
  for (const std::string& name : names) {
    const auto start = std::chrono::steady_clock::now();
    if (!movie::readImageFile((fs::path(movie.getDirectory()) / name).string())) return -1.0;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return names.empty() ? -1.0 : 1e3 * seconds / static_cast<double>(names.size());
}

// The HD clip encoded from its PNG files as a movie, once; empty when ffmpeg could not.
const std::string& hdMovie() {
  static const std::string made = [] {
    const testing::FootageEncoding encoding{
        "Motion JPEG 4:4:4 q 1", "hd.avi", {"-c:v", "mjpeg", "-q:v", "1", "-pix_fmt", "yuvj444p"}};
    const std::string path = hdClipDirectory() + "/" + encoding.mFileName;
    return marquelle::bench::runProgram(
               testing::footageEncodingCommand(encoding, hdClipDirectory()))
               ? path
               : std::string();
  }();
  return made;
}

// Seconds of the HD one-thread runs so far, by source (false: the PNG files, true: the movie).
std::map<bool, std::vector<double>> gHdOneThreadSeconds;

// state.range(0): analysis threads.
void analyseHd(benchmark::State& state, movie::Movie& movie, bool fromMovie) {
  const int threads = static_cast<int>(state.range(0));
  clip::CameraGeometryAnalyser::ToolSet tools;
  tools.mNumberOfThreads = threads;
  tools.mPairPause = 0.0;
  const AnalysisRuns runs = runAnalyses(state, movie, kHdFrames, tools);
  if (state.error_occurred()) return;
  std::vector<double>& oneThread = gHdOneThreadSeconds[fromMovie];
  if (threads == 1) oneThread.push_back(runs.mSeconds);
  const double perFrame = runs.mSeconds / (kHdFrames - 1);
  state.counters["ms_per_frame"] = perFrame * 1e3;
  state.counters["frames_per_s"] = 1.0 / perFrame;
  state.counters["cpu_ms_per_frame"] = runs.mProcessorSeconds * 1e3 / (kHdFrames - 1);
  if (!oneThread.empty()) state.counters["speedup"] = median(oneThread) / runs.mSeconds;
  state.counters["read_ms_per_frame"] = readMsPerFrame(movie, kHdFrames);
  if (!fromMovie) state.counters["read_plugin_ms_per_frame"] = pluginReadMsPerFrame(movie);
  state.counters["rms_px"] =
      testing::measureClip(hdSpec(), runs.mResults.getInterFrameRotations(), true)
          .mReprojection.rms();
}

void BM_AnalysisHd(benchmark::State& state) {
  const std::unique_ptr<movie::Movie> movie =
      movie::makeImageSequenceMovie(hdClipDirectory(), "frame%04d.png", nullptr);
  if (!movie) {
    state.SkipWithError("the clip's files could not be opened");
    return;
  }
  analyseHd(state, *movie, false);
}

// The movie a benchmark made at path (empty when it could not), or null with the benchmark
// skipped.
std::unique_ptr<movie::Movie> openMadeMovie(benchmark::State& state, const std::string& path) {
  std::unique_ptr<movie::Movie> made = path.empty() ? nullptr : movie::makeMovie(path);
  if (!made) state.SkipWithError("the clip's movie could not be made or opened");
  return made;
}

void BM_AnalysisHdMovie(benchmark::State& state) {
  const std::unique_ptr<movie::Movie> movie = openMadeMovie(state, hdMovie());
  if (!movie) return;
  analyseHd(state, *movie, true);
}

// Both HD sources on 1, 4 and 8 threads, three runs each reported by their median.
void hdRuns(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1)
      ->Arg(4)
      ->Arg(8)
      ->ArgName("threads")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_AnalysisHd)->Apply(hdRuns);
BENCHMARK(BM_AnalysisHdMovie)->Apply(hdRuns);

// The long HD movie of the detailed scene: kHdMovieFrames frames of 1920 × 1080 panning slowly
// (0.04° a frame, a little tilt and roll), as H.264 4:2:0 at crf 18 with a key frame every 250
// frames, the footage users bring. Made once (rendered, encoded by Debian's ffmpeg, its PNG files
// removed) beside the benchmark program, so that later runs read the same movie.
constexpr int kHdMovieFrames = 200;

const testing::NodalClipSpec& hdMovieSpec() {
  static const testing::NodalClipSpec made = [] {
    const double r = M_PI / 180.0;
    testing::NodalClipSpec s = testing::makeDetailedClip(testing::makeSteadyClip(
        kHdWidth, kHdHeight, kHdMovieFrames, spec().poses[0], 0.04 * r, 0.01 * r, 0.005 * r));
    s.supersampling = 1;
    return s;
  }();
  return made;
}

const std::string& hdH264Movie() {
  static const std::string made = [] {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    const fs::path directory =
        (error ? fs::current_path() : program.parent_path()) /
        ("analysis_hd_h264_" + std::to_string(kHdMovieFrames));
    const fs::path movie = directory / "clip.mp4";
    if (fs::exists(movie)) return movie.string();
    fs::create_directories(directory);
    testing::writeClip(hdMovieSpec(), directory.string(), "frame");
    const testing::FootageEncoding encoding{
        "H.264 4:2:0 crf 18",
        "clip.mp4",
        {"-c:v", "libx264", "-crf", "18", "-g", "250", "-pix_fmt", "yuv420p"}};
    const bool encoded =
        marquelle::bench::runProgram(testing::footageEncodingCommand(encoding, directory.string()));
    for (const auto& entry : fs::directory_iterator(directory))
      if (entry.path().extension() == ".png") fs::remove(entry.path());
    if (!encoded) fs::remove(movie);
    return encoded ? movie.string() : std::string();
  }();
  return made;
}

// The largest distance, in pixels of the second frame, between where two measurements of the same
// pair carry a 9 × 7 grid of the first frame; and the largest focal-length difference in percent.
struct Agreement {
  double mMaxPixels = 0.0;
  double mMaxFocalPercent = 0.0;
  double mFitPercent = 0.0;
  bool mComparable = true;
};

Agreement compareRuns(const std::vector<marquelle::core::analyser::InterFrameRotation>& a,
                      const std::vector<marquelle::core::analyser::InterFrameRotation>& b,
                      int width, int height) {
  Agreement agreement;
  if (a.size() != b.size()) {
    agreement.mComparable = false;
    return agreement;
  }
  const marquelle::core::analyser::SampleFrameTransform transform(width, height, 1.0);
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].mFrameNumber1 != b[k].mFrameNumber1 || a[k].mFrameNumber2 != b[k].mFrameNumber2) {
      agreement.mComparable = false;
      return agreement;
    }
    const geometry::FrameRotation ra(a[k].getCoeffs());
    const geometry::FrameRotation rb(b[k].getCoeffs());
    for (int j = 0; j < 7; ++j) {
      for (int i = 0; i < 9; ++i) {
        const geometry::Point2<double> frame =
            transform.toFrame({(i + 0.5) * width / 9.0, (j + 0.5) * height / 7.0});
        geometry::Point2<double> pa;
        geometry::Point2<double> pb;
        if (!transform.mapPoint(frame, ra, pa) || !transform.mapPoint(frame, rb, pb)) continue;
        agreement.mMaxPixels = std::max(agreement.mMaxPixels, std::hypot(pa.mX - pb.mX, pa.mY - pb.mY));
      }
    }
    agreement.mMaxFocalPercent =
        std::max(agreement.mMaxFocalPercent,
                 100.0 * std::abs(a[k].mLens.mFocalLength / b[k].mLens.mFocalLength - 1.0));
  }
  return agreement;
}

// A run's pairs as text, one a line: frame numbers, the rotation's four components, the focal
// length and zoom, all to 17 digits.
void writeRotations(const std::string& path,
                    const std::vector<marquelle::core::analyser::InterFrameRotation>& rotations) {
  std::ofstream out(path);
  out.precision(17);
  for (const auto& r : rotations) {
    out << r.mFrameNumber1 << ' ' << r.mFrameNumber2 << ' ' << r.mRotation.getS() << ' '
        << r.mRotation.getV().mX << ' ' << r.mRotation.getV().mY << ' ' << r.mRotation.getV().mZ
        << ' ' << r.mLens.mFocalLength << ' ' << r.mLens.mZoom << ' ' << r.mFit << '\n';
  }
}

std::vector<marquelle::core::analyser::InterFrameRotation> readRotations(const std::string& path) {
  std::vector<marquelle::core::analyser::InterFrameRotation> rotations;
  std::ifstream in(path);
  int f1 = 0;
  int f2 = 0;
  double s = 0, x = 0, y = 0, z = 0, focal = 0, zoom = 0, fit = 0;
  while (in >> f1 >> f2 >> s >> x >> y >> z >> focal >> zoom >> fit) {
    rotations.emplace_back(f1, f2, geometry::Quaternion::fromComponents(s, {x, y, z}), focal, zoom,
                           fit);
  }
  return rotations;
}

// The one-thread run's pairs, kept for the runs on more threads to compare with.
std::vector<marquelle::core::analyser::InterFrameRotation> gHdH264OneThreadRotations;
std::vector<double> gHdH264OneThreadSeconds;

// state.range(0): analysis threads. Counters as for the HD clip above, with focal_error_pct of the
// clip's fitted focal length against the truth; vs_one_thread_px and vs_one_thread_focal_pct, how
// far the pairs lie from the one-thread run's (as compareRuns measures). With
// MARQUELLE_ANALYSIS_REFERENCE naming a folder, each thread count's pairs are written there as
// threads<N>.txt when no such file exists, else compared with it: vs_reference_px and
// vs_reference_focal_pct (the same measures), the check that a change keeps the results.
void BM_AnalysisHdH264(benchmark::State& state) {
  const std::unique_ptr<movie::Movie> movie = openMadeMovie(state, hdH264Movie());
  if (!movie) return;
  const int threads = static_cast<int>(state.range(0));
  clip::CameraGeometryAnalyser::ToolSet tools;
  tools.mNumberOfThreads = threads;
  tools.mPairPause = 0.0;
  const AnalysisRuns runs = runAnalyses(state, *movie, kHdMovieFrames, tools);
  if (state.error_occurred()) return;
  const auto& rotations = runs.mResults.getInterFrameRotations();
  const std::vector<marquelle::core::analyser::InterFrameRotation> pairs(rotations.begin(),
                                                                         rotations.end());
  if (threads == 1) {
    gHdH264OneThreadSeconds.push_back(runs.mSeconds);
    gHdH264OneThreadRotations = pairs;
  }
  const double perFrame = runs.mSeconds / (kHdMovieFrames - 1);
  state.counters["ms_per_frame"] = perFrame * 1e3;
  state.counters["cpu_ms_per_frame"] = runs.mProcessorSeconds * 1e3 / (kHdMovieFrames - 1);
  if (!gHdH264OneThreadSeconds.empty())
    state.counters["speedup"] = median(gHdH264OneThreadSeconds) / runs.mSeconds;
  // The analysis threads read the movie's frames in order through one clone at a time, so this
  // is the least time a frame can take on any number of threads.
  state.counters["read_ms_per_frame"] = readMsPerFrame(*movie, kHdMovieFrames);
  state.counters["rms_px"] =
      testing::measureClip(hdMovieSpec(), pairs, true).mReprojection.rms();
  state.counters["focal_error_pct"] =
      100.0 * (runs.mResults.getMeanFocalLength() / hdMovieSpec().poses[0].focalLength - 1.0);
  if (!gHdH264OneThreadRotations.empty()) {
    const Agreement one = compareRuns(pairs, gHdH264OneThreadRotations, kHdWidth, kHdHeight);
    state.counters["vs_one_thread_px"] = one.mComparable ? one.mMaxPixels : -1.0;
    state.counters["vs_one_thread_focal_pct"] = one.mComparable ? one.mMaxFocalPercent : -1.0;
  }
  if (const char* reference = std::getenv("MARQUELLE_ANALYSIS_REFERENCE")) {
    const fs::path file = fs::path(reference) / ("threads" + std::to_string(threads) + ".txt");
    if (!fs::exists(file)) {
      fs::create_directories(reference);
      writeRotations(file.string(), pairs);
    } else {
      const Agreement kept =
          compareRuns(pairs, readRotations(file.string()), kHdWidth, kHdHeight);
      state.counters["vs_reference_px"] = kept.mComparable ? kept.mMaxPixels : -1.0;
      state.counters["vs_reference_focal_pct"] = kept.mComparable ? kept.mMaxFocalPercent : -1.0;
    }
  }
}
BENCHMARK(BM_AnalysisHdH264)
    ->Arg(1)
    ->Arg(3)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// state.range(0): the source, 0 for the PNG files, else the movie of footageEncodings()[n - 1].
void BM_FootageAnalysis(benchmark::State& state) {
  const testing::NodalClipSpec footage = testing::footageClip();
  const int frameCount = static_cast<int>(footage.poses.size());
  const auto source = static_cast<std::size_t>(state.range(0));
  std::unique_ptr<movie::Movie> movie;
  if (source == 0) {
    state.SetLabel("PNG");
    movie = movie::makeImageSequenceMovie(footageDirectory(), "frame%04d.png", nullptr);
  } else {
    const testing::FootageEncoding encoding = testing::footageEncodings().at(source - 1);
    state.SetLabel(encoding.mName);
    movie = movie::makeMovie(footageDirectory() + "/" + encoding.mFileName);
  }
  if (!movie) {
    state.SkipWithError("the source could not be opened");
    return;
  }
  clip::CameraGeometryAnalyser::ToolSet tools;
  tools.mNumberOfThreads = 1;
  tools.mPairPause = 0.0;
  const AnalysisRuns runs = runAnalyses(state, *movie, frameCount, tools);
  if (state.error_occurred()) return;
  state.counters["ms_per_pair"] = runs.mSeconds * 1e3 / (frameCount - 1);
  state.counters["cpu_ms_per_pair"] = runs.mProcessorSeconds * 1e3 / (frameCount - 1);
  state.counters["focal_error_pct"] =
      100.0 * (runs.mResults.getMeanFocalLength() / footage.poses[0].focalLength - 1.0);
  state.counters["rms_px"] =
      testing::measureClip(footage, runs.mResults.getInterFrameRotations(), true)
          .mReprojection.rms();
}
BENCHMARK(BM_FootageAnalysis)
    ->DenseRange(0, 4)
    ->ArgNames({"source"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The detailed clip: 60 frames panning by 1° a frame at a 50° field over the detailed scene (fine
// texture with the same contrast at every scale down to 2.5 pixels), twice supersampled, at
// 1280 × 720 and 1920 × 1080, written once as PNG files and encoded from them as movies; the
// frames read back from the files for the plates.
constexpr int kDetailedFrames = 60;

struct DetailedClip {
  testing::NodalClipSpec mSpec;
  std::string mDirectory;
  std::vector<std::string> mMovies;  // by detailedEncodings(); empty where ffmpeg could not
};

// The movies made of a detailed clip: first the footage's H.264 4:2:0 crf 20, then one experiment
// on what of it moves the focal length each: the colour kept whole (4:4:4), a finer quantiser
// (crf 10), and every frame coded on its own (no motion compensation).
std::vector<testing::FootageEncoding> detailedEncodings() {
  const testing::FootageEncoding h264 = testing::footageEncodings().front();
  testing::FootageEncoding intra = h264;
  intra.mName += " intra";
  intra.mFileName = "h264-420-intra.mp4";
  intra.mCodec.insert(intra.mCodec.end(), {"-g", "1"});
  return {h264,
          {"H.264 4:4:4 crf 20", "h264-444.mp4", {"-c:v", "libx264", "-crf", "20", "-pix_fmt", "yuv444p"}},
          {"H.264 4:2:0 crf 10", "h264-420-crf10.mp4", {"-c:v", "libx264", "-crf", "10", "-pix_fmt", "yuv420p"}},
          intra};
}

const DetailedClip& detailedClip(int height) {
  static std::map<int, DetailedClip> made;
  const auto found = made.find(height);
  if (found != made.end()) return found->second;
  testing::NodalPose start;
  start.focalLength = testing::focalLengthForFieldOfView(50.0);
  DetailedClip c;
  c.mSpec = testing::makeDetailedClip(testing::makeSteadyClip(
      height * 16 / 9, height, kDetailedFrames, start, M_PI / 180.0, 0.0, 0.0));
  c.mSpec.supersampling = 2;
  const fs::path path = outputDirectory() / ("detailed-" + std::to_string(height));
  fs::create_directories(path);
  testing::writeClip(c.mSpec, path.string(), "frame");
  c.mDirectory = path.string();
  for (const testing::FootageEncoding& encoding : detailedEncodings())
    c.mMovies.push_back(
        marquelle::bench::runProgram(testing::footageEncodingCommand(encoding, c.mDirectory))
            ? c.mDirectory + "/" + encoding.mFileName
            : std::string());
  return made.emplace(height, std::move(c)).first->second;
}

// The detailed clips' analysis results, by frame height and source (0: PNG, 1: H.264).
std::map<std::pair<int, int>, clip::AnalysisResults> gDetailedResults;

// The whole-clip analysis of a detailed clip on 8 threads, one run. state.range(0): the frame
// height; state.range(1): 0 for the PNG files, else the movie of detailedEncodings()[n - 1] (the
// experiments at 1280 × 720 only). Counters:
//  - focal_error_pct: the clip's fitted focal length against the truth, signed, in percent
//    (goals: within 0.03% from the PNG files, 0.15% from the movie);
//  - pair_focal_mean_pct, pair_focal_sd_pct: the mean and the spread of the pairs' own focal
//    lengths against the truth, signed;
//  - rms_px as above; ms_per_frame.
void BM_DetailedAnalysis(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const int source = static_cast<int>(state.range(1));
  const DetailedClip& c = detailedClip(height);
  state.SetLabel(source == 0 ? "PNG" : detailedEncodings().at(source - 1).mName);
  const std::unique_ptr<movie::Movie> movie =
      source == 0 ? movie::makeImageSequenceMovie(c.mDirectory, "frame%04d.png", nullptr)
      : c.mMovies.at(source - 1).empty() ? nullptr
                                         : movie::makeMovie(c.mMovies.at(source - 1));
  if (!movie) {
    state.SkipWithError("the source could not be made or opened");
    return;
  }
  clip::CameraGeometryAnalyser::ToolSet tools;
  tools.mNumberOfThreads = 8;
  tools.mPairPause = 0.0;
  const AnalysisRuns runs = runAnalyses(state, *movie, kDetailedFrames, tools);
  if (state.error_occurred()) return;
  const double truth = c.mSpec.poses[0].focalLength;
  double sum = 0.0;
  double squares = 0.0;
  const auto& pairs = runs.mResults.getInterFrameRotations();
  for (const auto& pair : pairs) {
    const double e = pair.mLens.mFocalLength / truth - 1.0;
    sum += e;
    squares += e * e;
  }
  const double n = static_cast<double>(pairs.size());
  state.counters["ms_per_frame"] = runs.mSeconds * 1e3 / (kDetailedFrames - 1);
  state.counters["focal_error_pct"] = 100.0 * (runs.mResults.getMeanFocalLength() / truth - 1.0);
  state.counters["pair_focal_mean_pct"] = 100.0 * sum / n;
  state.counters["pair_focal_sd_pct"] =
      100.0 * std::sqrt(std::max(0.0, squares / n - sum * sum / (n * n)));
  state.counters["rms_px"] = testing::measureClip(c.mSpec, pairs, true).mReprojection.rms();
  gDetailedResults[{height, source}] = runs.mResults;
}
BENCHMARK(BM_DetailedAnalysis)
    ->ArgsProduct({{720, 1080}, {0, 1}})
    ->Args({720, 2})
    ->Args({720, 3})
    ->Args({720, 4})
    ->ArgNames({"height", "source"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Mean absolute error per channel (1/255) of a plate written as a PNG file against a direct
// render of the scene, over every pixel; -1 when it cannot be read.
double plateError(const std::string& file, const image::Image<float, 3>& direct) {
  osg::ref_ptr<osg::Image> read = osgDB::readImageFile(file);
  movie::ConvertedImage converted;
  std::string why;
  if (!read || !movie::convertImage(*read, converted, why)) return -1.0;
  const unsigned char* rgb = converted.rgb->data();
  const auto& view = direct.view();
  const std::size_t pixels = static_cast<std::size_t>(view.width()) * view.height();
  double absolute = 0.0;
  for (std::size_t i = 0; i < pixels; ++i)
    for (int k = 0; k < 3; ++k) absolute += std::fabs(rgb[i * 3 + k] / 255.0 - view.plane(k)[i]);
  return 255.0 * absolute / (3.0 * static_cast<double>(pixels));
}

// The Median plate of a detailed clip's frames (from its PNG files) through the move its
// analysis measured and through its true move, each a plate of the frames' size and of its own
// move's focal length, the same view of the scene: the true move's camera at its mean rotation
// (the middle of the clip's pan), and the analysed move's the camera that looks where that one
// does through the analysed move (testing::cameraInMove). The analysed move starts at the identity
// on the first frame and measures its turns at its own focal length, so its middle frame lies
// where the drift of 30 measured turns puts it and its angles scale with its focal-length error:
// rendered through the true move's camera as it stands, the analysed plate showed another view of
// the scene, turned by a pixel or two and magnified by the focal-length error (ratio_true_camera),
// which no use of the plate through its own move sees.
// state.range(0), (1): the clip and the analysis source as for BM_DetailedAnalysis, which must
// have run. Counters: mae_true_255 and mae_analysed_255, the two plates' mean absolute errors
// against a direct render of the scene, in 1/255; ratio, the analysed plate's over the true one's
// (goal: at most 1.15); ratio_true_camera, the analysed plate through the true move's camera
// over the true one's; middle_turn_px, the angle between the two moves' mean rotations, and
// offset_px, the angle of the turn between the two moves' worlds, in pixels at the centre of a
// frame.
void BM_DetailedPlate(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const int source = static_cast<int>(state.range(1));
  const auto analysed = gDetailedResults.find({height, source});
  if (analysed == gDetailedResults.end()) {
    state.SkipWithError("the clip was not analysed");
    return;
  }
  const DetailedClip& c = detailedClip(height);
  const int width = c.mSpec.width;
  std::vector<image::Image<float, 3>> frames;
  for (int k = 0; k < kDetailedFrames; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%04d.png", k + 1);
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> rgb;
    if (!testing::readPng(c.mDirectory + name, w, h, rgb)) {
      state.SkipWithError("the clip's files could not be read");
      return;
    }
    frames.push_back(testing::toPlanarImage(w, h, rgb));
  }
  const testing::MemoryMovie frameSource(std::move(frames));
  const clip::AnalysisResults truth = trueResults(c.mSpec);
  const testing::MoveCamera trueCamera{clip::FrameSet(truth).getMeanRotation(),
                                       truth.getMeanFocalLength()};
  std::vector<geometry::Quaternion> trueFrames;
  std::vector<geometry::Quaternion> analysedFrames;
  truth.collectFrameRotations(trueFrames);
  analysed->second.collectFrameRotations(analysedFrames);
  const testing::MoveCamera analysedCamera =
      testing::cameraInMove(trueFrames, truth.getMeanFocalLength(), analysedFrames,
                            analysed->second.getMeanFocalLength(), trueCamera);
  const image::Image<float, 3> direct =
      testing::renderDirect(trueCamera.mRotation, trueCamera.mFocalLength, width, height,
                            c.mSpec.supersampling, c.mSpec.detailWavelength);
  render::BackgroundToolset toolset;
  toolset.mStrategy = render::findBackgroundBlendStrategy(2, 0);
  toolset.mPerformanceConfig.mNumberOfThreads = 8;
  movie::OutputMovie::Configuration configuration(width, height);
  configuration.mFileSpec = "plate-%d.png";
  auto plate = [&](const clip::AnalysisResults& results, const testing::MoveCamera& view,
                   const std::string& name) {
    const render::RenderCamera camera(
        render::Camera(width, height, 1.0),
        {render::OutputFrame(1, view.mRotation, view.mFocalLength, true)});
    const std::string output = (outputDirectory() / name).string();
    clip::BackgroundRenderer renderer(
        output, clip::makeInputClip(frameSource, results),
        clip::BackgroundRenderer::Parameters(camera, configuration, toolset));
    renderer.start(nullptr);
    renderer.wait();
    return plateError(output + "/plate-1.png", direct);
  };
  double trueError = 0.0;
  double analysedError = 0.0;
  double trueCameraError = 0.0;
  for (auto _ : state) {
    const std::string tag = std::to_string(height) + "-" + std::to_string(source);
    trueError = plate(truth, trueCamera, "detailed-true-" + tag);
    analysedError = plate(analysed->second, analysedCamera, "detailed-analysed-" + tag);
    trueCameraError =
        plate(analysed->second, trueCamera, "detailed-analysed-true-camera-" + tag);
  }
  if (trueError < 0 || analysedError < 0 || trueCameraError < 0) {
    state.SkipWithError("a plate was not written");
    return;
  }
  state.SetLabel(source == 0 ? "PNG" : detailedEncodings().at(source - 1).mName);
  state.counters["mae_true_255"] = trueError;
  state.counters["mae_analysed_255"] = analysedError;
  state.counters["ratio"] = analysedError / trueError;
  state.counters["ratio_true_camera"] = trueCameraError / trueError;
  const double pixelsPerRadian = 0.5 * width * trueCamera.mFocalLength;
  const geometry::Quaternion middle = clip::FrameSet(analysed->second).getMeanRotation();
  state.counters["middle_turn_px"] =
      2.0 * (trueCamera.mRotation.inverse() * middle).getHalfAngle() * pixelsPerRadian;
  state.counters["offset_px"] =
      2.0 * testing::moveOffset(trueFrames, analysedFrames).getHalfAngle() * pixelsPerRadian;
}
BENCHMARK(BM_DetailedPlate)
    ->ArgsProduct({{720, 1080}, {0, 1}})
    ->ArgNames({"height", "source"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

double gRemapSeconds = 0.0;

void plainRemap(const image::ImageView<float, 3>& view) {
  static const geometry::Quaternion rotation = plateRotation();
  static const double focalLength = plateFocalLength();
  static const render::CameraMove<render::Frame> move(results());
  marquelle::bench::plainRemap(view, frames(), move, rotation, focalLength);
}

void BM_PlainRemap(benchmark::State& state) {
  frames();
  image::Image<float, 3> output(kPlateWidth, kPlateHeight);
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    plainRemap(output.view());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(output.view().plane(0)[kPlateWidth * kPlateHeight / 2]);
  }
  gRemapSeconds = total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["ms"] = gRemapSeconds * 1e3;
}
BENCHMARK(BM_PlainRemap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The written plate against a direct render, over the pixels three or more frames see.
void measurePlate(benchmark::State& state, const std::string& file) {
  osg::ref_ptr<osg::Image> read = osgDB::readImageFile(file);
  movie::ConvertedImage converted;
  std::string why;
  if (!read || !movie::convertImage(*read, converted, why)) {
    state.SkipWithError("the plate was not written");
    return;
  }
  const unsigned char* rgb = converted.rgb->data();
  // The mean over the frame set, made once for the whole plate.
  const geometry::Quaternion rotation = plateRotation();
  const double focalLength = plateFocalLength();
  const image::Image<float, 3> direct =
      testing::renderDirect(rotation, focalLength, kPlateWidth, kPlateHeight, 1);
  double absolute = 0.0;
  double squares = 0.0;
  long n = 0;
  for (int y = 0; y < kPlateHeight; ++y) {
    for (int x = 0; x < kPlateWidth; ++x) {
      const testing::Direction d = testing::toWorld(
          rotation, testing::cameraRay(kPlateWidth, kPlateHeight, focalLength, x, y));
      int seen = 0;
      for (int k = 0; k < kFrames && seen < 3; ++k) {
        double px = 0;
        double py = 0;
        seen += testing::worldToPixel(spec(), k, d, px, py) && px > 1.5 && px < kWidth - 1.5 &&
                py > 1.5 && py < kHeight - 1.5;
      }
      if (seen < 3) continue;
      for (int c = 0; c < 3; ++c) {
        const double e = rgb[(static_cast<std::size_t>(y) * kPlateWidth + x) * 3 + c] / 255.0 -
                         direct.view().at(x, y)[c];
        absolute += std::fabs(e);
        squares += e * e;
        ++n;
      }
    }
  }
  state.counters["mae_255"] = 255.0 * absolute / std::max(1L, n);
  state.counters["psnr_db"] = 10.0 * std::log10(std::max(1L, n) / std::max(squares, 1e-12));
}

// state.range(0): render threads.
void BM_MedianPlate(benchmark::State& state) {
  frames();
  const testing::MemoryMovie source = [] {
    std::vector<image::Image<float, 3>> copies;
    for (const auto& frame : frames()) copies.emplace_back(frame.view());
    return testing::MemoryMovie(std::move(copies));
  }();
  render::BackgroundToolset toolset;
  toolset.mStrategy = render::findBackgroundBlendStrategy(2, 0);
  toolset.mPerformanceConfig.mNumberOfThreads = static_cast<int>(state.range(0));
  movie::OutputMovie::Configuration configuration(kPlateWidth, kPlateHeight);
  configuration.mFileSpec = "plate-%d.png";
  const render::RenderCamera camera(
      render::Camera(kPlateWidth, kPlateHeight, 1.0),
      {render::OutputFrame(1, plateRotation(), plateFocalLength(), true)});
  const std::string output =
      (outputDirectory() / ("threads-" + std::to_string(state.range(0)))).string();
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    clip::BackgroundRenderer renderer(output, clip::makeInputClip(source, results()),
                                      clip::BackgroundRenderer::Parameters(camera, configuration,
                                                                           toolset));
    renderer.start(nullptr);
    renderer.wait();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double seconds =
      total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["ms"] = seconds * 1e3;
  if (gRemapSeconds > 0.0) state.counters["remaps"] = seconds / gRemapSeconds;
  measurePlate(state, output + "/plate-1.png");
}
BENCHMARK(BM_MedianPlate)
    ->Arg(1)
    ->Arg(8)
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// Milliseconds of the one-thread plates from files so far, by clip.
std::map<int, std::vector<double>> gFilePlateOneThread;

// The Median plate from the clip's PNG files, read as an image sequence, with the clip's true
// turns. state.range(0): 0 for the 640 × 480 clip (the 1280 × 960 plate of BM_MedianPlate), 1 for
// the 1920 × 1080 clip of 60 frames (a plate of 1920 × 1080 at half its focal length);
// state.range(1): render threads. Counters: ms, speedup (the one-thread median over this run's)
// and, for the 640 × 480 clip, mae_255 and psnr_db as for BM_MedianPlate.
void BM_MedianPlateFromFiles(benchmark::State& state) {
  const bool hd = state.range(0) == 1;
  const int threads = static_cast<int>(state.range(1));
  const std::unique_ptr<movie::Movie> movie = movie::makeImageSequenceMovie(
      hd ? hdClipDirectory() : clipDirectory(), "frame%04d.png", nullptr);
  if (!movie) {
    state.SkipWithError("the clip's files could not be opened");
    return;
  }
  static const clip::AnalysisResults hdResults = trueResults(hdSpec());
  const clip::AnalysisResults& clipResults = hd ? hdResults : results();
  const int width = hd ? kHdWidth : kPlateWidth;
  const int height = hd ? kHdHeight : kPlateHeight;
  render::BackgroundToolset toolset;
  toolset.mStrategy = render::findBackgroundBlendStrategy(2, 0);
  toolset.mPerformanceConfig.mNumberOfThreads = threads;
  movie::OutputMovie::Configuration configuration(width, height);
  configuration.mFileSpec = "plate-%d.png";
  const render::RenderCamera camera(
      render::Camera(width, height, 1.0),
      {render::OutputFrame(1, clip::FrameSet(clipResults).getMeanRotation(),
                           clipResults.getMeanFocalLength() / 2.0, true)});
  const std::string output = (outputDirectory() / ("files-" + std::to_string(state.range(0)) +
                                                   "-threads-" + std::to_string(threads)))
                                 .string();
  std::vector<double> runs;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    clip::BackgroundRenderer renderer(output, clip::makeInputClip(*movie, clipResults),
                                      clip::BackgroundRenderer::Parameters(camera, configuration,
                                                                           toolset));
    renderer.start(nullptr);
    renderer.wait();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double seconds = median(runs);
  state.counters["ms"] = seconds * 1e3;
  std::vector<double>& oneThread = gFilePlateOneThread[static_cast<int>(state.range(0))];
  if (threads == 1) oneThread.push_back(seconds);
  if (!oneThread.empty()) state.counters["speedup"] = median(oneThread) / seconds;
  if (!hd) measurePlate(state, output + "/plate-1.png");
}
BENCHMARK(BM_MedianPlateFromFiles)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->ArgNames({"clip", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The "Source Frame" output clip of the HD clip's own move, each output frame from its input frame,
// as the output clip writes it: the clip's 60 frames held in memory, the frames written as TIFF
// files by the background renderer. state.range(0): render threads. Counters: ms_per_frame and
// cpu_ms_per_frame (the processor time of the whole process), each output frame's share of the
// run from the renderer's construction to its last file; speedup over one thread; write_ms, one
// frame written as a TIFF file by one thread alone, the writer's own part.
std::vector<double> gSourceFrameOneThread;
void BM_SourceFrameClipHd(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  static const testing::MemoryMovie source(testing::renderPlanarFrames(hdSpec()));
  static const clip::AnalysisResults hdResults = trueResults(hdSpec());
  std::vector<render::OutputFrame> move;
  {
    const auto clip = clip::makeInputClip(source, hdResults);
    int number = 1;
    for (const render::Frame& frame : clip->getCameraMove().mFrames) {
      move.emplace_back(number++, frame.getRotation(), frame.getFocalLength(), true);
    }
  }
  render::BackgroundToolset toolset;
  toolset.mStrategy = render::getSourceFrameStrategies()[0];
  toolset.mPerformanceConfig.mNumberOfThreads = threads;
  const movie::OutputMovie::Configuration configuration(kHdWidth, kHdHeight);
  const render::RenderCamera camera(render::Camera(kHdWidth, kHdHeight, 1.0), move);
  const std::string output =
      (outputDirectory() / ("source-frame-threads-" + std::to_string(threads))).string();
  std::vector<double> runs;
  std::vector<double> cpu;
  for (auto _ : state) {
    fs::remove_all(output);
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t startClock = std::clock();
    clip::BackgroundRenderer renderer(output, clip::makeInputClip(source, hdResults),
                                      clip::BackgroundRenderer::Parameters(camera, configuration,
                                                                           toolset));
    renderer.start(nullptr);
    renderer.wait();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(static_cast<double>(std::clock() - startClock) / CLOCKS_PER_SEC);
  }
  if (!fs::exists(output + "/frame-" + std::to_string(kHdFrames) + ".tif")) {
    state.SkipWithError("the output clip was not written");
    return;
  }
  const double perFrame = median(runs) / kHdFrames;
  if (threads == 1) gSourceFrameOneThread.push_back(perFrame);
  state.counters["ms_per_frame"] = perFrame * 1e3;
  state.counters["cpu_ms_per_frame"] = median(cpu) / kHdFrames * 1e3;
  if (!gSourceFrameOneThread.empty())
    state.counters["speedup"] = median(gSourceFrameOneThread) / perFrame;
  std::vector<double> writes;
  movie::OutputMovie writer(output + "-write", configuration);
  const image::Image<float, 3> frame = testing::renderPlanarFrame(hdSpec(), 0);
  for (int k = 0; k < 5; ++k) {
    const auto start = std::chrono::steady_clock::now();
    writer.writeImageViewFile(frame.view(), k + 1);
    writes.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["write_ms"] = median(writes) * 1e3;
}
BENCHMARK(BM_SourceFrameClipHd)
    ->Arg(1)
    ->Arg(8)
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

