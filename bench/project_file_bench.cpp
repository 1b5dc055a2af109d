// Project files of 100 streams with 100 control frames each, each frame holding a rectangle and a
// polygon (10,000 control frames, 20,000 shapes), under a clip node:
//  - BM_SaveProject: writeNodeFile, as the Save command writes (the XML archive into a temporary
//    file beside the project file, synced and renamed over it). ms per save. Goal: under 1 s.
//  - BM_LoadProject: readNodeFile, as the Open command reads (the program's bounded reader, the
//    nodes in a load scope, the link restoration, the closing root tag). ms per load. Goal:
//    under 1 s.
// The counter "bytes" is the size of the file.
//
// A project of an analysed 10,000-frame clip: an analysable node over a small movie file (32 × 32,
// made once by Debian's ffmpeg, untimed), its analysis (9,999 measured steps with per-frame focal
// lengths, its own clip with the analysed camera move), a scene over the analysis's clip and an
// exposure-balanced conditioned clip of the source:
//  - BM_SaveAnalysedProject, BM_LoadAnalysedProject: as above. Goal: each under 1 s.
//  - BM_OpenMovie: one opening of the movie, as the load reopens each clip's and the
//    conditioner's; "opens" is the number of movies the load opens, "share" their part of one
//    load (opens × the time of one opening / the time of one load, once both have run).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app/framework/node_serialization.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/persistence/archived_forms.h"
#include "bench/run_program.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/clip/analysis_results.h"
#include "core/clip/exposure_balancer.h"
#include "core/movie/movie_factory.h"
#include "core/utils/file_system.h"
#include "testing/archived_clip_node.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStreams = 100;
constexpr int kControlFrames = 100;

struct Folder {
  Folder() {
    path = fs::temp_directory_path() / ("marquelle-project-bench-" + std::to_string(getpid()));
    fs::create_directories(path / "p1");
    fs::create_directories(path / "media");
  }
  ~Folder() { fs::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).generic_string(); }
  fs::path path;
};

std::shared_ptr<marquelle::app::models::Project> benchProject(const Folder& folder) {
  marquelle::app::models::persistence::registerArchivedForms();
  auto project =
      marquelle::testing::makeStreamProject(kStreams, kControlFrames, folder.file("media/a.mov"));
  project->setFilename(folder.file("p1/bench.mqp"));
  project->setUseRelativePaths(true);
  return project;
}

void BM_SaveProject(benchmark::State& state) {
  const Folder folder;
  auto project = benchProject(folder);
  for (auto _ : state) {
    marquelle::app::framework::writeNodeFile(*project, project->getFilename(), "Project");
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(project->getFilename()));
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadProject(benchmark::State& state) {
  const Folder folder;
  auto project = benchProject(folder);
  marquelle::app::framework::writeNodeFile(*project, project->getFilename(), "Project");
  project.reset();
  for (auto _ : state) {
    auto read = marquelle::app::framework::readNodeFile(folder.file("p1/bench.mqp"), "Project");
    if (read.failed || !read.node) state.SkipWithError(read.message.c_str());
    state.PauseTiming();
    read.node.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(folder.file("p1/bench.mqp")));
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int kClipFrames = 10000;

// The folder of the analysed project, with its movie encoded once per run of the program.
const Folder& analysedFolder() {
  static const Folder folder;
  static const bool encoded = marquelle::bench::runProgram(
      {"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=32x32:rate=25", "-frames:v",
       std::to_string(kClipFrames), "-c:v", "mjpeg", "-q:v", "5", folder.file("media/take.avi")});
  if (!encoded) throw std::runtime_error("ffmpeg could not encode the clip");
  return folder;
}

std::shared_ptr<marquelle::app::models::Project> analysedProject() {
  namespace models = marquelle::app::models;
  models::persistence::registerArchivedForms();
  const Folder& folder = analysedFolder();
  auto project = std::make_shared<models::Project>();
  project->setFilename(folder.file("p1/analysed.mqp"));
  project->setUseRelativePaths(true);
  auto analysable =
      std::make_shared<models::AnalysableNode>(std::make_unique<models::VideoClip>(folder.file("media/take.avi")));
  project->addChild(analysable);
  models::VideoClipModel& source = *analysable->getVideoClipModel();
  if (source.getFrameCount() != kClipFrames) throw std::runtime_error("the clip is not 10,000 frames");

  // A slow pan with a zoom: every step measured, each frame its own focal length.
  marquelle::core::clip::AnalysisResults results;
  results.reassignFrameNumbers(source.getFrameSequence());
  std::vector<marquelle::core::analyser::InterFrameRotation> steps;
  for (int f = 1; f < kClipFrames; ++f) {
    const marquelle::core::geometry::Quaternion turn(
        marquelle::core::geometry::Point3<double>(0.1, 1.0, 0.05 * (f % 7)), 0.001 + 1e-7 * f);
    steps.emplace_back(f, f + 1, turn, 800.0 + 0.01 * f, 1.0, 0.9);
  }
  results.update(steps, false, true);

  auto analysis = std::make_shared<models::AnalysisNodeImpl>();
  analysable->addChild(analysis);
  analysis->setAnalysisResults(results);
  analysis->updatePreviewFrames();
  models::VideoClipModel* analysed = analysis->getVideoClipModel();
  if (analysed == nullptr) throw std::runtime_error("the analysis has no clip");
  project->addChild(std::make_shared<models::SceneNode>(*analysis, analysed, false));
  auto conditioner = std::make_shared<marquelle::core::clip::ExposureBalancer>(
      *static_cast<const models::VideoClipModel&>(source).getMovie(), source.getFrameSequence());
  analysable->addChild(std::make_shared<models::ConditionedClipNode>(source, results, conditioner));
  return project;
}

// The seconds of the last load, for BM_OpenMovie's share.
double gLoadSeconds = 0;

void BM_SaveAnalysedProject(benchmark::State& state) {
  auto project = analysedProject();
  for (auto _ : state) {
    marquelle::app::framework::writeNodeFile(*project, project->getFilename(), "Project");
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(project->getFilename()));
}
BENCHMARK(BM_SaveAnalysedProject)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadAnalysedProject(benchmark::State& state) {
  auto project = analysedProject();
  const std::string path = project->getFilename();
  marquelle::app::framework::writeNodeFile(*project, path, "Project");
  project.reset();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto read = marquelle::app::framework::readNodeFile(path, "Project");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (read.failed || !read.node) state.SkipWithError(read.message.c_str());
    state.PauseTiming();
    read.node.reset();
    state.ResumeTiming();
  }
  gLoadSeconds = seconds / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_LoadAnalysedProject)->Unit(benchmark::kMillisecond)->Iterations(5);

// The load opens the movie for the analysable's clip, the analysis's own clip, the scene's clip,
// the conditioned node's source and its conditioner.
constexpr int kMovieOpens = 5;

void BM_OpenMovie(benchmark::State& state) {
  const std::string movie = analysedFolder().file("media/take.avi");
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto opened = marquelle::core::movie::makeMovie(movie);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!opened) state.SkipWithError("the movie did not open");
    benchmark::DoNotOptimize(opened.get());
  }
  state.counters["opens"] = kMovieOpens;
  if (gLoadSeconds > 0)
    state.counters["share"] = kMovieOpens * seconds / static_cast<double>(state.iterations()) / gLoadSeconds;
}
BENCHMARK(BM_OpenMovie)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
