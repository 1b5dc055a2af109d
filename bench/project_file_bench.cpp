// Project files of 100 streams with 100 control frames each, each frame holding a rectangle and a
// polygon (10,000 control frames, 20,000 shapes), under a clip node:
//  - BM_SaveProject: writeNodeFile, as the Save command writes (the XML archive into a temporary
//    file beside the project file, synced and renamed over it). ms per save. Goal: under 1 s.
//  - BM_LoadProject: readNodeFile, as the Open command reads (the program's bounded reader, the
//    nodes in a load scope, the link restoration, the closing root tag). ms per load. Goal:
//    under 1 s.
// The counter "bytes" is the size of the file.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QCoreApplication>

#include "app/framework/node_serialization.h"
#include "app/models/persistence/archived_forms.h"
#include "app/models/project.h"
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
