// The smoke run of the program: the real main window opens the demo project (made first in the
// directory when it holds none), shows its first frame, clears and runs the analysis again,
// renders the first frame of the background clip, saves a grab of the window as
// <directory>/smoke.png, saves the project and leaves through File > Exit. Each step is bounded;
// the first that does not end in time, or fails, ends the run with its name on standard error and
// the status 1. Prints each step's wall time.
//
//   marquelle_smoke DIRECTORY

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "app/demo_maker.h"
#include "app/find_node.h"
#include "app/framework/controller.h"
#include "app/framework/selection.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/marquelle.h"
#include "app/models/nodes/analysis_node.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/projects.h"
#include "app/start_up.h"
#include "core/exception/exception.h"
#include "ui_main_window.h"

namespace {

using namespace marquelle::app;

// Runs the event loop until the condition holds; throws with the step's name after the limit.
void waitFor(const char* step, const std::function<bool()>& condition, int limitSeconds = 300) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > limitSeconds * 1000)
      throw marquelle::core::exception::Exception(std::string("smoke step did not end: ") + step);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
}

void report(const char* step, QElapsedTimer& clock) {
  std::cout << step << ": " << clock.restart() << " ms" << std::endl;
}

int runSmoke(int argc, char** argv) {
  Marquelle application(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: marquelle_smoke DIRECTORY" << std::endl;
    return 1;
  }
  if (!checkOpenGL()) return 1;
  const std::filesystem::path directory = argv[1];
  QElapsedTimer clock;
  clock.start();
  std::filesystem::path project = directory / "demo.mqs";
  if (!std::filesystem::exists(project)) project = makeDemoProject(directory);
  report("demo", clock);

  MainWindow window;
  application.setMainWindow(&window);
  Ui_MainWindow& form = window.getForm();
  framework::Controller& controller = window.getController();
  window.show();
  waitFor("show", [&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
  window.activateWindow();
  if (!window.openProject(QString::fromStdString(project.string())))
    throw marquelle::core::exception::Exception("the demo project did not open");
  waitFor("first frame", [&] { return form.frame->hasImage(); });
  report("open", clock);

  auto& projects = dynamic_cast<models::Projects&>(*window.getProjectBinding().getRoot());
  auto* analysis = findNodeOfKind<models::AnalysisNode>(projects);
  if (!analysis) throw marquelle::core::exception::Exception("the demo has no analysis");
  window.getProjectBinding().getSelection().select(analysis);
  form.actionClearAnalysis->trigger();
  waitFor("clear analysis", [&] { return controller.isIdle(); });
  form.actionStartAnalysis->trigger();
  waitFor("start analysis", [&] { return !analysis->isBusy() && controller.isIdle(); });
  report("analysis", clock);

  auto* background = findNodeOfKind<models::BackgroundClipNode>(projects);
  if (!background) throw marquelle::core::exception::Exception("the demo has no background clip");
  window.getProjectBinding().getSelection().select(background);
  waitFor("background frames", [&] { return form.clip->getSelectionModel() != nullptr; });
  const auto frames = form.clip->getSelectionModel();
  frames->select(frames->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
  window.getCommandHandler().checkActionEnablement();
  if (!form.actionRender_Selected_Frames->isEnabled())
    throw marquelle::core::exception::Exception("Render Selected Frames is not offered");
  form.actionRender_Selected_Frames->trigger();
  waitFor("render", [&] { return controller.isIdle(); });
  report("render", clock);

  QCoreApplication::processEvents();
  const QPixmap grab = window.screen()->grabWindow(window.winId());
  const std::string picture = (directory / "smoke.png").string();
  if (!grab.save(QString::fromStdString(picture)))
    throw marquelle::core::exception::Exception("the grab was not saved");
  std::cout << "grab: " << picture << std::endl;

  form.actionFileSave->trigger();
  form.actionFileExit->trigger();
  report("save and exit", clock);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return marquelle::app::runReported([&] { return runSmoke(argc, argv); }, std::cerr);
}
