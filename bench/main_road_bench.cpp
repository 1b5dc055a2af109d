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
//
// BM_HdMovieRoad: the road of a long HD movie, 1500 frames of 1920×1080 H.264 4:2:0 of the
// detailed scene panning by 0.04° a frame (bench/panned_movie.h; made once, untimed, and kept
// in the build tree beside this program, in hd_movie/), imported as a movie file:
//   validate    Validate Clip
//   analyse     the analysis on the threads given, no pause between pairs
//   scene_move  Create Scene and Create Camera Move
//   background  a "Median" background clip of the move: Render Clip
//   output      a "Source Frame" output clip of the move: Render Clip
//   movie       Make Movie File... of the output clip (AVI, Motion JPEG)
// Counters: frames, cores, usable_cores, load (the machine's one-minute load when the road
// starts); ffmpeg_s and ffmpeg_ms_frame, `ffmpeg -threads <cores> -i MOVIE -f null -` on the
// same movie in the same run, the floor of anything that decodes every frame once, and
// validate_over_ffmpeg; for each stage walked <stage>_s, <stage>_ms_frame, <stage>_cpu_s (the
// processor time of the process and of the child processes it ran, as the movie's encoders)
// and <stage>_peak_mb (its peak resident memory); peak_rss_mb, the road's. The argument is the
// number of threads (0: every usable core). The environment sets:
//   MARQUELLE_ROAD_FRAMES  the movie's length (default 1500; 300 for the comparison of cost per
//                          frame by length, each length its own movie)
//   MARQUELLE_ROAD_STAGES  the stages timed, by name, separated by commas (default all): the
//                          stages they need run before them untimed and the road stops after the
//                          last one; where the move is only needed and an earlier walk of the same
//                          length saved its project after the move (hd_movie/road-<frames>/), the
//                          road opens that in place of the import, validation and analysis, so
//                          that one render can be profiled alone.
// Goals (8 cores): validation within 1.2× of ffmpeg; analysis 20 ms, Median 12 ms, Source Frame
// 5 ms and movie 4 ms a frame; peak resident memory at most 4 GB; the whole road under 60 s.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "app/models/nodes/meta_types.h"
#include "app/models/persistence/archived_forms.h"
#include "bench/main_road.h"
#include "bench/panned_movie.h"
#include "bench/run_program.h"
#include "core/clip/camera_geometry_analyser.h"
#include "core/render/blend_strategies.h"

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


// The long HD movie's road. The folder beside this program where its movies and saved projects
// are kept between runs.
std::filesystem::path keptFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::current_path() : program.parent_path()) / "hd_movie";
}

int roadFrames() {
  const char* set = std::getenv("MARQUELLE_ROAD_FRAMES");
  const int frames = set ? std::atoi(set) : 1500;
  return frames >= 2 ? frames : 1500;
}

// The process's processor time and that of its children that have ended: the movie's encoders
// are child processes, which would otherwise count for nothing.
double processorSeconds() {
  double total = 0.0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
             usage.ru_stime.tv_usec * 1e-6;
  }
  return total;
}

// The process's peak resident memory since the last reset, in MB (from VmHWM), and its reset to
// the present resident memory; 0 where the system tells neither.
double peakResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0.0;
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

double oneMinuteLoad() {
  double load = 0.0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

struct HdStage {
  const char* mName;
  std::vector<const char*> mNeeds;  // the stages that must have run before it
  std::function<void(Road&)> mWalk;
};

const std::vector<HdStage>& hdStages() {
  static const std::vector<HdStage> stages = {
      {"validate", {}, [](Road& road) { road.validate(); }},
      {"analyse", {"validate"}, [](Road& road) { road.analyse(); }},
      {"scene_move", {"analyse"}, [](Road& road) { road.sceneAndMove(); }},
      {"background", {"scene_move"},
       [](Road& road) {
         road.renderClip<marquelle::app::models::BackgroundClipNode>(
             "background", marquelle::core::render::findBackgroundBlendStrategy(2, 1));
       }},
      {"output", {"scene_move"}, [](Road& road) { road.output(); }},
      {"movie", {"output"}, [](Road& road) { road.outputMovie(); }},
  };
  return stages;
}

// The stages asked for by MARQUELLE_ROAD_STAGES (every one when unset); throws on a name that is
// none of them.
std::vector<std::string> askedStages() {
  std::vector<std::string> asked;
  const char* set = std::getenv("MARQUELLE_ROAD_STAGES");
  if (!set || !*set) {
    for (const HdStage& stage : hdStages()) asked.push_back(stage.mName);
    return asked;
  }
  std::stringstream list(set);
  std::string name;
  while (std::getline(list, name, ',')) {
    const auto& stages = hdStages();
    if (std::none_of(stages.begin(), stages.end(),
                     [&](const HdStage& stage) { return name == stage.mName; }))
      throw std::runtime_error("MARQUELLE_ROAD_STAGES names no stage " + name);
    asked.push_back(name);
  }
  return asked;
}

void BM_HdMovieRoad(benchmark::State& state) {
  const int frames = roadFrames();
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : usableCores();
  std::string movie;
  std::vector<std::string> asked;
  try {
    asked = askedStages();
    movie = marquelle::bench::PannedMovie::made(frames, keptFolder());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const std::filesystem::path saved =
      keptFolder() / ("road-" + std::to_string(frames)) / "road.mqp";
  const auto isAsked = [&](const std::string& name) {
    return std::find(asked.begin(), asked.end(), name) != asked.end();
  };
  // Which stages run: the asked ones and what they need, up to the last one asked.
  const auto& stages = hdStages();
  std::vector<bool> runs(stages.size(), false);
  for (std::size_t i = stages.size(); i-- > 0;) {
    bool needed = isAsked(stages[i].mName);
    for (std::size_t later = i + 1; later < stages.size(); ++later)
      for (const char* need : stages[later].mNeeds)
        needed = needed || (runs[later] && std::string(need) == stages[i].mName);
    runs[i] = needed;
  }
  const std::size_t move = 2;  // scene_move
  const bool resume = runs[move] && !isAsked("validate") && !isAsked("analyse") &&
                      !isAsked("scene_move") && std::filesystem::exists(saved);
  if (resume) {
    for (std::size_t i = 0; i <= move; ++i) runs[i] = false;
    state.SetLabel("resumed from " + saved.string());
  }

  for (auto _ : state) {
    const auto floorStart = std::chrono::steady_clock::now();
    if (!marquelle::bench::runProgram({"ffmpeg", "-nostdin", "-threads", std::to_string(threads),
                                       "-i", movie, "-f", "null", "-"}))
      state.SkipWithError("ffmpeg could not decode the movie");
    const double floor = seconds(floorStart);
    state.counters["ffmpeg_s"] = floor;
    state.counters["ffmpeg_ms_frame"] = floor * 1e3 / frames;

    const marquelle::testing::TemporaryDirectory written;
    // A stage of 1500 HD frames may take many minutes before the renders are fast; two hours
    // is what a stage stuck is given before the road fails.
    Road road(movie, written.path() / "road", threads, 0.0, 7200.0);
    state.counters["load"] = oneMinuteLoad();
    resetPeakResident();
    double peak = 0.0;
    double walk = 0.0;
    try {
      if (resume) {
        road.resume(saved);
      } else {
        road.import();
        road.project();
      }
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
    for (std::size_t i = 0; i < stages.size(); ++i) {
      if (!runs[i]) continue;
      resetPeakResident();
      const double cpuStart = processorSeconds();
      const auto start = std::chrono::steady_clock::now();
      try {
        stages[i].mWalk(road);
      } catch (const std::exception& e) {
        state.SkipWithError((std::string(stages[i].mName) + ": " + e.what()).c_str());
        break;
      }
      const double time = seconds(start);
      const double cpu = processorSeconds() - cpuStart;
      const double stagePeak = peakResidentMb();
      peak = std::max(peak, stagePeak);
      const std::string name = stages[i].mName;
      if (i == move) {
        std::filesystem::create_directories(saved.parent_path());
        road.saveAs(saved);
      }
      // The background's frames are no stage's input, and 1500 of them fill 9 GB of disk.
      if (name == "background") {
        const Road& walked = road;
        for (const auto& entry : std::filesystem::directory_iterator(walked.output()))
          if (entry.path().filename().string().rfind("background", 0) == 0)
            std::filesystem::remove_all(entry.path());
      }
      if (!isAsked(name)) continue;
      walk += time;
      state.counters[name + "_s"] = time;
      state.counters[name + "_ms_frame"] = time * 1e3 / frames;
      state.counters[name + "_cpu_s"] = cpu;
      state.counters[name + "_peak_mb"] = stagePeak;
      if (name == "validate" && floor > 0) state.counters["validate_over_ffmpeg"] = time / floor;
    }
    state.counters["peak_rss_mb"] = peak;
    state.SetIterationTime(walk);
  }
  state.counters["frames"] = frames;
  state.counters["cores"] = threads;
  state.counters["usable_cores"] = usableCores();
}
BENCHMARK(BM_HdMovieRoad)->Arg(0)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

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
