// The main road through the main window against the same road given to the controller without
// a window, on 60 PNG frames of 640×480 of the synthetic nodal clip (made when the benchmark
// starts, untimed), in the same run. The window's walk (testing/window_road.h) clicks its menus,
// toolbars and project tree and answers its dialogs from timers:
//   import      File > Import > Directory
//   project     Create Project by the chooser and its validation
//   analyse     Analysis Properties ... (the threads typed) OK, Start Analysis to its end
//   scene_move  Create Scene, Create Camera Move
//   background  Create Background Clip, its properties ("Nearest frame", a folder, the threads)
//               OK, Start Rendering to its end
//   output      the same for an output clip ("Source Frame")
//   movie       Make Movie of the background clip, imported
//   save        File > Save As... and Rename of the project's clip
// The windowless road (bench/main_road.h) runs the commands of the same stages with the same
// threads and the analysis's default pause between pairs. A fresh window for each iteration, made
// and shown outside the timing. Counters: window_s, windowless_s, ratio (window_s over
// windowless_s; goal at most 1.3), cores, and <stage>_window_s and <stage>_windowless_s.
// Runs under Xvfb (./run.sh bench), on Mesa's software renderer unless the display has another.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QSettings>
#include <QWindow>

#include "app/find_node.h"
#include "app/framework/meta_types.h"
#include "app/main_window.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/meta_types.h"
#include "app/models/persistence/archived_forms.h"
#include "bench/main_road.h"
#include "core/clip/camera_geometry_analyser.h"
#include "testing/temporary_directory.h"
#include "testing/window_road.h"

namespace {

using marquelle::bench::Frames;
using marquelle::bench::Road;
using marquelle::bench::seconds;
using marquelle::bench::usableCores;
using marquelle::testing::WindowRoad;

// The clip's frames and the run's own settings, made once.
struct Setting {
  Setting() : frames(60, 640, 480) {
    marquelle::app::framework::registerMetaTypes();
    marquelle::app::models::registerMetaTypes();
    marquelle::app::models::persistence::registerArchivedForms();
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope,
                         QString::fromStdString(settings.path().string()));
  }
  const Frames frames;
  const marquelle::testing::TemporaryDirectory settings;
};

const Setting& setting() {
  static const Setting made;
  return made;
}

void BM_MainRoadThroughTheWindow(benchmark::State& state) {
  const Setting& made = setting();
  const int threads = usableCores();
  const std::vector<std::string> names = {"import",     "project", "analyse", "scene_move",
                                          "background", "output",  "movie",   "save"};
  std::vector<double> window(names.size(), 0.0);
  std::vector<double> windowless(names.size(), 0.0);
  for (auto _ : state) {
    QSettings().clear();
    // The windowless road first, gone before the window comes (each has its controller).
    bool plainFailed = false;
    {
    Road plain(made.frames, threads,
               marquelle::core::clip::CameraGeometryAnalyser::ToolSet::kDefaultPairPause);
    const std::vector<std::vector<void (Road::*)()>> stages = {
        {&Road::import},     {&Road::project, &Road::validate}, {&Road::analyse},
        {&Road::sceneAndMove}, {&Road::background},              {&Road::output},
        {&Road::backgroundMovie}, {&Road::save, &Road::rename}};
    try {
      for (std::size_t i = 0; i < stages.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        for (void (Road::*stage)() : stages[i]) (plain.*stage)();
        windowless[i] += seconds(start);
      }
    } catch (const std::exception& error) {
      state.SkipWithError((std::string("the windowless road: ") + error.what()).c_str());
      plainFailed = true;
    }
    }
    if (plainFailed) break;
    marquelle::testing::TemporaryDirectory folder;
    auto shown = std::make_unique<marquelle::app::MainWindow>();
    shown->show();
    if (!marquelle::testing::processUntil(
            [&] { return shown->windowHandle() && shown->windowHandle()->isExposed(); }, 60.0)) {
      state.SkipWithError("the window was not shown");
      break;
    }
    shown->raise();
    shown->activateWindow();
    marquelle::testing::processUntil([&] { return QApplication::activeWindow() == shown.get(); },
                                     10.0);
    WindowRoad road(*shown);
    const std::vector<std::function<std::string()>> walk = {
        [&] { return road.importDirectory(made.frames.frames()); },
        [&] { return road.createProject(); },
        [&] { return road.analyse(threads); },
        [&] { return road.sceneAndMove(); },
        [&] { return road.backgroundClip("Nearest frame", folder.file("background"), threads); },
        [&] { return road.outputClip("Source Frame", folder.file("output"), threads); },
        [&] { return road.makeMovie(*road.background(), folder.file("background.avi")); },
        [&] {
          const std::string saved = road.saveAs(folder.file("road"));
          if (!saved.empty()) return saved;
          auto* clip = marquelle::app::findNodeOfKind<marquelle::app::models::AnalysableNode>(
              *road.project());
          return clip ? road.rename(*clip, "Road clip") : std::string("no clip to rename");
        }};
    std::string failed;
    double walked = 0.0;
    for (std::size_t i = 0; i < walk.size() && failed.empty(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      failed = walk[i]();
      const double time = seconds(start);
      window[i] += time;
      walked += time;
      if (!failed.empty()) failed = names[i] + ": " + failed;
    }
    shown.reset();
    if (!failed.empty()) {
      state.SkipWithError(("the window's road: " + failed).c_str());
      break;
    }

    state.SetIterationTime(walked);
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  double windowTotal = 0.0;
  double windowlessTotal = 0.0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    state.counters[names[i] + "_window_s"] = window[i] / n;
    state.counters[names[i] + "_windowless_s"] = windowless[i] / n;
    windowTotal += window[i] / n;
    windowlessTotal += windowless[i] / n;
  }
  state.counters["window_s"] = windowTotal;
  state.counters["windowless_s"] = windowlessTotal;
  state.counters["ratio"] = windowlessTotal > 0.0 ? windowTotal / windowlessTotal : 0.0;
  state.counters["cores"] = threads;
}
BENCHMARK(BM_MainRoadThroughTheWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
