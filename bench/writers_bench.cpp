// The two exports of a clip of 250 frames of 640×480 (made by Debian's ffmpeg from its test
// source when the benchmark starts, as numbered PNG files). Figures, each with its time per run:
//  - output_movie_tiff: the frames read through the clip and written as TIFF files by
//    core::movie::OutputMovie::writeFrame, one after the other: the yardstick of
//  - image_writer_tiff: the image writer's export of the clip to TIFF on its worker thread;
//    counter ratio (its time over the yardstick's, this run). Goal: at most 1.1.
//  - ffmpeg_program_mjpeg: the ffmpeg program run directly with the movie writer's arguments
//    (Motion JPEG in AVI), the yardstick of
//  - movie_writer_mjpeg: the movie writer's export to the same file kind; counter ratio. Goal:
//    at most 1.1.
//  - movie_writer_renumbered: the same export of the clip's files numbered from 0, which the
//    writer copies renumbered first and removes at the end; counter ratio over
//    movie_writer_mjpeg (the copy's cost).
//  - movie_writer_mjpeg_1080p/cores:N: Make Movie File as AVI Motion JPEG of an output clip of
//    100 frames of 1920×1080 TIFF files written as a render writes them (a textured test picture),
//    the benchmark and its encoder held to N cores (1 and 8, or as many as it may use); counters
//    ms_per_frame (wall) and cpu_ms_per_frame (the encoder's processor time), on 8 cores speedup
//    (the 1-core time over this one's) and load (the machine's one-minute load when it ended).
//    Goals on 8 cores: at most 4 ms a frame, and a speedup of 6.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>

#include "app/models/clips/frame.h"
#include "app/models/clips/video_clip.h"
#include "app/models/writers/image_writer.h"
#include "app/models/writers/movie_writer.h"
#include "bench/run_program.h"
#include "core/movie/output_movie.h"
#include "testing/temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using marquelle::app::models::ImageWriter;
using marquelle::app::models::ImageWriterParameters;
using marquelle::app::models::MovieWriter;
using marquelle::app::models::MovieWriterParameters;
using marquelle::app::models::VideoClip;

constexpr int kFrames = 250;

class Frames {
 public:
  static const Frames& get() {
    static const Frames frames;
    return frames;
  }
  const fs::path& directory() const { return mDirectory.path(); }
  fs::path fromOne() const { return mDirectory.path() / "from-one"; }
  fs::path fromZero() const { return mDirectory.path() / "from-zero"; }

 private:
  Frames() {
    for (const auto& [folder, first] : {std::pair{fromOne(), 1}, std::pair{fromZero(), 0}}) {
      fs::create_directories(folder);
      if (!marquelle::bench::runProgram(
              {"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25",
               "-frames:v", std::to_string(kFrames), "-start_number", std::to_string(first),
               (folder / "frame-%04d.png").string()}))
        throw std::runtime_error("ffmpeg could not make the frames");
    }
  }
  const marquelle::testing::TemporaryDirectory mDirectory;
};

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path freshOutput(const std::string& name) {
  const fs::path out = Frames::get().directory() / name;
  fs::remove_all(out);
  return out;
}

double gOutputMovieSeconds = 0;
double gFfmpegSeconds = 0;
double gMovieWriterSeconds = 0;

void outputMovieTiff(benchmark::State& state) {
  VideoClip clip(Frames::get().fromOne().string(), "frame-%04d.png");
  double total = 0;
  for (auto _ : state) {
    const fs::path out = freshOutput("tiff-direct");
    const auto start = std::chrono::steady_clock::now();
    marquelle::core::movie::OutputMovie::Configuration configuration(640, 480);
    configuration.mFileSpec = "frame-%03d.tif";
    marquelle::core::movie::OutputMovie output(out.string(), configuration);
    for (int row = 0; row < clip.getFrameCount(); ++row)
      output.writeFrame(clip.getFrame(row)->getImage().get(), row + 1);
    total += seconds(start);
  }
  gOutputMovieSeconds = total / state.iterations();
}
BENCHMARK(outputMovieTiff)->Name("output_movie_tiff")->Unit(benchmark::kMillisecond)->Iterations(3);

void imageWriterTiff(benchmark::State& state) {
  VideoClip clip(Frames::get().fromOne().string(), "frame-%04d.png");
  double total = 0;
  for (auto _ : state) {
    ImageWriterParameters parameters;
    parameters.setDirectory(QString::fromStdString(freshOutput("tiff-writer").string()));
    const auto start = std::chrono::steady_clock::now();
    ImageWriter writer(&clip, parameters);
    // Asleep until the end: a loop of processEvents would take a core from the work it times.
    QEventLoop loop;
    QObject::connect(&writer, &ImageWriter::imagesWritten, &loop, &QEventLoop::quit);
    QObject::connect(&writer, &ImageWriter::imagesWriteFailed, &loop, &QEventLoop::quit);
    writer.start(nullptr);
    loop.exec();
    total += seconds(start);
  }
  const double perRun = total / state.iterations();
  if (gOutputMovieSeconds > 0) state.counters["ratio"] = perRun / gOutputMovieSeconds;
}
BENCHMARK(imageWriterTiff)->Name("image_writer_tiff")->Unit(benchmark::kMillisecond)->Iterations(3);

MovieWriterParameters mjpegParameters(const fs::path& movie) {
  MovieWriterParameters parameters;
  parameters.setMovieFile(QString::fromStdString(movie.string()));
  parameters.setVideoFormat("AVI");
  parameters.setVideoCodec("Motion JPEG");
  parameters.setSameQuality(true);
  parameters.setFrameRate(25.0);
  return parameters;
}

void ffmpegProgram(benchmark::State& state) {
  const fs::path movie = Frames::get().directory() / "direct.avi";
  const QStringList arguments = MovieWriter::buildArguments(
      mjpegParameters(movie), Frames::get().fromOne().string(), "frame-%04d.png", 640, 480,
      QString::fromStdString(movie.string()));
  std::vector<std::string> command{"ffmpeg"};
  for (const QString& argument : arguments) command.push_back(argument.toStdString());
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!marquelle::bench::runProgram(command)) state.SkipWithError("ffmpeg failed");
    total += seconds(start);
  }
  gFfmpegSeconds = total / state.iterations();
}
BENCHMARK(ffmpegProgram)->Name("ffmpeg_program_mjpeg")->Unit(benchmark::kMillisecond)->Iterations(3);

double runMovieWriter(benchmark::State& state, VideoClip& clip, const fs::path& movie) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    MovieWriter writer(&clip, mjpegParameters(movie));
    bool failed = false;
    QEventLoop loop;
    QObject::connect(&writer, &MovieWriter::movieWritten, &loop, &QEventLoop::quit);
    QObject::connect(&writer, &MovieWriter::movieWriteFailed, &loop, [&] {
      failed = true;
      loop.quit();
    });
    writer.start(nullptr);
    loop.exec();
    total += seconds(start);
    if (failed) state.SkipWithError("the movie writer failed");
  }
  return total / state.iterations();
}

void movieWriterMjpeg(benchmark::State& state) {
  VideoClip clip(Frames::get().fromOne().string(), "frame-%04d.png");
  gMovieWriterSeconds = runMovieWriter(state, clip, Frames::get().directory() / "writer.avi");
  if (gFfmpegSeconds > 0) state.counters["ratio"] = gMovieWriterSeconds / gFfmpegSeconds;
}
BENCHMARK(movieWriterMjpeg)->Name("movie_writer_mjpeg")->Unit(benchmark::kMillisecond)->Iterations(3);

void movieWriterRenumbered(benchmark::State& state) {
  std::vector<std::string> files;
  for (int i = 0; i < kFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", i);
    files.push_back((Frames::get().fromZero() / name).string());
  }
  VideoClip clip(files);
  const double perRun = runMovieWriter(state, clip, Frames::get().directory() / "renumbered.avi");
  if (gMovieWriterSeconds > 0) state.counters["ratio"] = perRun / gMovieWriterSeconds;
}
BENCHMARK(movieWriterRenumbered)
    ->Name("movie_writer_renumbered")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

constexpr int kHdFrames = 100;

// The output clip of the 1080p case: TIFF files written by the output movie, as a render writes
// them, from a textured test picture (fine noise over ffmpeg's test source: about as costly to
// code in JPEG as a detailed photograph).
class HdClip {
 public:
  static const HdClip& get() {
    static const HdClip clip;
    return clip;
  }
  fs::path directory() const { return mDirectory.path() / "clip"; }

 private:
  HdClip() {
    const fs::path source = mDirectory.path() / "source";
    fs::create_directories(source);
    if (!marquelle::bench::runProgram(
            {"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
             "testsrc2=size=1920x1080:rate=25,noise=alls=6:allf=t", "-frames:v",
             std::to_string(kHdFrames), (source / "frame-%04d.png").string()}))
      throw std::runtime_error("ffmpeg could not make the 1080p frames");
    VideoClip clip(source.string(), "frame-%04d.png");
    marquelle::core::movie::OutputMovie::Configuration configuration(1920, 1080);
    configuration.mFileSpec = "%03d.tif";
    marquelle::core::movie::OutputMovie output(directory().string(), configuration);
    for (int row = 0; row < clip.getFrameCount(); ++row)
      output.writeFrame(clip.getFrame(row)->getImage().get(), row + 1);
    fs::remove_all(source);
  }
  const marquelle::testing::TemporaryDirectory mDirectory;
};

// Holds the calling thread (and so the encoder it starts) to the first cores it may use.
class CoreLimit {
 public:
  explicit CoreLimit(int cores) {
    sched_getaffinity(0, sizeof mAllowed, &mAllowed);
    CPU_ZERO(&mLimited);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&mLimited) < cores; ++cpu)
      if (CPU_ISSET(cpu, &mAllowed)) CPU_SET(cpu, &mLimited);
    sched_setaffinity(0, sizeof mLimited, &mLimited);
  }
  ~CoreLimit() { sched_setaffinity(0, sizeof mAllowed, &mAllowed); }
  int cores() const { return CPU_COUNT(&mLimited); }

 private:
  cpu_set_t mAllowed{};
  cpu_set_t mLimited{};
};

double childProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double loadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

double gOneCoreHdSeconds = 0;

void movieWriterMjpegHd(benchmark::State& state) {
  VideoClip clip(HdClip::get().directory().string(), "%03d.tif");
  const CoreLimit limit(static_cast<int>(state.range(0)));
  const double processorBefore = childProcessorSeconds();
  const double perRun = runMovieWriter(state, clip, Frames::get().directory() / "hd.avi");
  const double processor = (childProcessorSeconds() - processorBefore) / state.iterations();
  state.counters["cores"] = limit.cores();
  state.counters["ms_per_frame"] = 1000.0 * perRun / kHdFrames;
  state.counters["cpu_ms_per_frame"] = 1000.0 * processor / kHdFrames;
  if (limit.cores() == 1) {
    gOneCoreHdSeconds = perRun;
  } else {
    if (gOneCoreHdSeconds > 0) state.counters["speedup"] = gOneCoreHdSeconds / perRun;
    state.counters["load"] = loadAverage();
  }
}
BENCHMARK(movieWriterMjpegHd)
    ->Name("movie_writer_mjpeg_1080p")
    ->ArgName("cores")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // The parameters remember their last values: keep the user's settings out of it.
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString(Frames::get().directory().string()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
