// The main window on the demo project (made once by the demo maker: 24 PNG frames of 480 x 360,
// analysed, with a scene, a camera move and a rendered background clip).
//  - BM_OpenDemo: per iteration, File > Open of the demo in a shown main window until the frame
//    view has the first frame and the event loop has drawn it (window_ms), against the open
//    command (LoadCommand<Projects>) of the same file run through a controller without any window
//    (load_ms); ratio = window_ms / load_ms. Goal: ratio at most 2. A fresh window each iteration,
//    made and shown outside the timing.
//  - BM_EnablementPass: one pass of the command handler over every action with the demo's camera
//    move selected, in microseconds.
//  - BM_EventLatencyDuringAnalysis: the window answers while an analysis fills the processors.
//    The synthetic nodal clip of the tests, 40 PNG frames of 1280 x 720 (made once, untimed), is
//    imported, made a project and analysed through the window's menus on one thread per usable
//    core, with the analysis's default pause between pairs, as a user's analysis runs. While it
//    runs, an event is posted to an object of the GUI thread every 20 ms and the time until the
//    event loop delivers it is taken. Counters: latency_p50_ms, latency_p95_ms (goal under 100),
//    latency_max_ms, samples, analysis_s, cores.
// Runs under Xvfb (./run.sh bench), on Mesa's software renderer unless the display has another.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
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
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/projects.h"
#include "bench/main_road.h"
#include "testing/modal_answer.h"
#include "testing/temporary_directory.h"
#include "testing/window_road.h"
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

// Notes when the event loop delivers the event posted to it.
class Answerer : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    mAnswered = true;
    return true;
  }
  bool mAnswered = false;
};

const marquelle::bench::Frames& latencyFrames() {
  static const marquelle::bench::Frames made(40, 1280, 720);
  return made;
}

void BM_EventLatencyDuringAnalysis(benchmark::State& state) {
  using marquelle::testing::ModalAnswers;
  const marquelle::bench::Frames& frames = latencyFrames();
  demo();  // the run's own settings
  const int threads = marquelle::bench::usableCores();
  std::vector<double> latencies;
  double analysing = 0.0;
  for (auto _ : state) {
    QSettings().clear();
    auto window = shownWindow();
    marquelle::testing::WindowRoad road(*window);
    std::string failed = road.importDirectory(frames.frames());
    if (failed.empty()) failed = road.createProject();
    if (failed.empty()) failed = road.clickInProjectTree(*road.analysis());
    ModalAnswers answers;
    answers.add([threads](QWidget* dialog) {
      if (auto* box = dialog->findChild<QSpinBox*>("numberOfThreadsSpinBox"))
        marquelle::testing::typeInto(*box, threads);
      marquelle::testing::clickButton(*dialog, QDialogButtonBox::Ok);
    });
    if (failed.empty())
      failed = road.clickWhenEnabled(*window->getForm().menuClip,
                                     *window->getForm().actionConfigureAnalysis);
    if (failed.empty() && !(processUntil([&] { return answers.pending() == 0; }) && road.idle(60)))
      failed = "the analysis properties did not end";
    if (failed.empty()) failed = road.clickInProjectTree(*road.analysis());
    const auto start = Clock::now();
    if (failed.empty())
      failed = road.clickWhenEnabled(*window->getForm().menuClip,
                                     *window->getForm().actionStartAnalysis);
    if (!failed.empty()) {
      state.SkipWithError(failed.c_str());
      break;
    }
    Answerer answerer;
    while (!road.controller().isIdle()) {
      answerer.mAnswered = false;
      const auto posted = Clock::now();
      QCoreApplication::postEvent(&answerer, new QEvent(QEvent::User));
      processUntil([&] { return answerer.mAnswered; });
      latencies.push_back(millisecondsSince(posted));
      const auto next = Clock::now() + std::chrono::milliseconds(20);
      processUntil([&] { return Clock::now() >= next || road.controller().isIdle(); });
    }
    analysing += millisecondsSince(start) / 1000.0;
    if (!road.analysis()->isAnalysisComplete()) {
      state.SkipWithError("the analysis ended incomplete");
      break;
    }
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double fraction) {
    if (latencies.empty()) return 0.0;
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(latencies.size() - 1));
    return latencies[index];
  };
  state.counters["latency_p50_ms"] = at(0.5);
  state.counters["latency_p95_ms"] = at(0.95);
  state.counters["latency_max_ms"] = latencies.empty() ? 0.0 : latencies.back();
  state.counters["samples"] = static_cast<double>(latencies.size());
  state.counters["analysis_s"] =
      analysing / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["cores"] = threads;
}
BENCHMARK(BM_EventLatencyDuringAnalysis)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
