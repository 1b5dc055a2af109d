// The main window on the demo project (made once by the demo maker: 24 PNG frames of 480 x 360,
// analysed, with a scene, a camera move and a rendered background clip).
//  - BM_OpenDemo: per iteration, File > Open of the demo in a shown main window until the frame
//    view has the first frame and the event loop has drawn it (window_ms), against the open
//    command (LoadCommand<Projects>) of the same file run through a controller without any window
//    (load_ms); ratio = window_ms / load_ms. Goal: ratio at most 2. A fresh window each iteration,
//    made and shown outside the timing.
//  - BM_EnablementPass: one pass of the command handler over every action with the demo's camera
//    move selected, in microseconds.
// Runs under Xvfb (./run.sh bench), on Mesa's software renderer unless the display has another.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QSettings>
#include <QWindow>

#include "app/demo_maker.h"
#include "app/find_node.h"
#include "app/framework/controller.h"
#include "app/framework/load_command.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/camera_move_node.h"
#include "app/models/import_export_node.h"
#include "app/models/projects.h"
#include "testing/temporary_directory.h"
#include "ui_main_window.h"

namespace {

using namespace marquelle::app;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The demo project, made once for the whole run, and settings of the run's own.
struct Demo {
  Demo() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.path().string()));
    project = QString::fromStdString(makeDemoProject(directory.path()).string());
  }
  marquelle::testing::TemporaryDirectory directory;
  marquelle::testing::TemporaryDirectory settings;
  QString project;
};

Demo& demo() {
  static Demo made;
  return made;
}

template <class Condition>
bool processUntil(Condition condition) {
  const auto deadline = Clock::now() + std::chrono::minutes(2);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

std::unique_ptr<MainWindow> shownWindow() {
  auto window = std::make_unique<MainWindow>();
  window->show();
  processUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
  return window;
}

// The open command of a projects root without a window, as the main window's root has it.
double loadWithoutWindow(const QString& path) {
  framework::Controller controller(10);
  framework::Tree importTree(&controller, false);
  auto imports = std::make_shared<models::ImportExportNode>(&importTree);
  importTree.setRoot(imports);
  framework::Selection importSelection(&importTree);
  framework::Tree tree(&controller, false);
  auto projects = std::make_shared<models::Projects>(&tree, &importSelection);
  tree.setRoot(projects);
  auto load = std::dynamic_pointer_cast<framework::LoadCommand<models::Projects>>(
      projects->command(0).clone());
  const auto start = Clock::now();
  load->setFilename(path.toStdString());
  controller.execute(load);
  const double elapsed = millisecondsSince(start);
  if (projects->childCount() != 1) return -1.0;
  return elapsed;
}

void BM_OpenDemo(benchmark::State& state) {
  const QString path = demo().project;
  double windowTotal = 0.0;
  double loadTotal = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    QSettings().clear();
    auto window = shownWindow();
    state.ResumeTiming();
    const auto start = Clock::now();
    const bool opened = window->openProject(path);
    const bool shown = processUntil([&] { return window->getForm().frame->hasImage(); });
    QCoreApplication::processEvents();
    const double windowMs = millisecondsSince(start);
    state.PauseTiming();
    if (!opened || !shown) {
      state.SkipWithError("the demo did not open in the window");
      break;
    }
    window.reset();
    const double loadMs = loadWithoutWindow(path);
    if (loadMs < 0) {
      state.SkipWithError("the demo did not open without a window");
      break;
    }
    windowTotal += windowMs;
    loadTotal += loadMs;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["window_ms"] = windowTotal / n;
  state.counters["load_ms"] = loadTotal / n;
  state.counters["ratio"] = loadTotal > 0 ? windowTotal / loadTotal : 0.0;
}
BENCHMARK(BM_OpenDemo)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_EnablementPass(benchmark::State& state) {
  auto window = shownWindow();
  if (!window->openProject(demo().project)) {
    state.SkipWithError("the demo did not open");
    return;
  }
  auto* move = findNodeOfKind<models::CameraMoveNode>(*window->getProjectBinding().getRoot());
  if (!move) {
    state.SkipWithError("the demo has no camera move");
    return;
  }
  window->getProjectBinding().getSelection().select(move);
  processUntil([&] { return window->getController().isIdle(); });
  MainCommandHandler& handler = window->getCommandHandler();
  const auto start = Clock::now();
  for (auto _ : state) handler.checkActionEnablement();
  state.counters["pass_us"] =
      millisecondsSince(start) * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EnablementPass)->Unit(benchmark::kMicrosecond);

}  // namespace
