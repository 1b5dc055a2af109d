// The main road, without checks, on 300 PNG frames of 640×480 of the synthetic nodal clip (53°
// across, turning by 0.3°, 0.1° and 0.05° a frame; made when the benchmark starts, untimed): the
// steps given to the controller as the GUI gives them, each stage timed on its own.
//   import      Import Images from Directory ...
//   project     Create Project
//   validate    Validate Clip
//   analyse     the analysis's settings (the threads given, the pause between pairs) and Analyse
//   scene_move  Create Scene and Create Camera Move (the move as it makes it)
//   save        Save All
//   load        Close of the saved project and Open of its file; the road goes on in it
//   background  a background clip of the move ("Nearest frame"): Render Clip
//   output      an output clip of the move ("Source Frame"): Render Clip
//   movies      Make Movie File... of both clips (Motion JPEG)
//   resave      Save All of the project with its clips
//   reopen      Close and Open of that file: both clips come back from their rendered images
// Counters: total_s, cores (the analysis and render threads), usable_cores (the processors the
// process may run on, as taskset or a container's limit leave them) and <stage>_s. The first
// argument is the number of threads (0: every usable core), the second the pause between pairs in milliseconds
// (0, or the analysis's default). Goal: under 20 s on 8 cores at pause 0.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "app/models/meta_types.h"
#include "app/models/persistence/archived_forms.h"
#include "bench/main_road.h"
#include "core/clip/camera_geometry_analyser.h"

namespace {

using marquelle::bench::Frames;
using marquelle::bench::Road;
using marquelle::bench::seconds;
using marquelle::bench::usableCores;

// The clip's frames, made once.
const Frames& frames() {
  static const Frames made(300, 640, 480);
  return made;
}

void BM_MainRoad(benchmark::State& state) {
  frames();
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : usableCores();
  const double pause = state.range(1) / 1000.0;
  const std::vector<std::pair<const char*, void (Road::*)()>> stages = {
      {"import_s", &Road::import},        {"project_s", &Road::project},
      {"validate_s", &Road::validate},    {"analyse_s", &Road::analyse},
      {"scene_move_s", &Road::sceneAndMove}, {"save_s", &Road::save},
      {"load_s", &Road::load},            {"background_s", &Road::background},
      {"output_s", &Road::output},        {"movies_s", &Road::movies},
      {"resave_s", &Road::save},          {"reopen_s", &Road::load}};
  std::vector<double> times(stages.size(), 0.0);
  double total = 0.0;
  for (auto _ : state) {
    Road road(frames(), threads, pause);
    double walk = 0.0;
    for (std::size_t i = 0; i < stages.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      (road.*stages[i].second)();
      const double time = seconds(start);
      times[i] += time;
      walk += time;
    }
    total += walk;
    state.SetIterationTime(walk);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["total_s"] = total / n;
  state.counters["cores"] = threads;
  state.counters["usable_cores"] = usableCores();
  for (std::size_t i = 0; i < stages.size(); ++i) state.counters[stages[i].first] = times[i] / n;
}
// Every usable core and two, without a pause between pairs; and the analysis's default pause.
BENCHMARK(BM_MainRoad)
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({0, static_cast<int64_t>(
                   marquelle::core::clip::CameraGeometryAnalyser::ToolSet::kDefaultPairPause * 1000)})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  marquelle::app::models::registerMetaTypes();
  marquelle::app::models::persistence::registerArchivedForms();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
