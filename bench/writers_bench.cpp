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

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QSettings>

#include "app/models/frame.h"
#include "app/models/image_writer.h"
#include "app/models/movie_writer.h"
#include "app/models/video_clip.h"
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
    bool ended = false;
    QObject::connect(&writer, &ImageWriter::imagesWritten, [&] { ended = true; });
    QObject::connect(&writer, &ImageWriter::imagesWriteFailed, [&] { ended = true; });
    writer.start(nullptr);
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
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
    bool ended = false;
    bool failed = false;
    QObject::connect(&writer, &MovieWriter::movieWritten, [&] { ended = true; });
    QObject::connect(&writer, &MovieWriter::movieWriteFailed, [&] { ended = failed = true; });
    writer.start(nullptr);
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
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
