// The main road through the main window alone: a nodal clip imported, made a project, analysed,
// given a scene and a camera move, saved under a typed name, renamed, closed after a refused quit
// and opened again from the recent projects, with nothing of the unsaved work lost. Every step is
// a click on the window's menus, toolbars and trees; dialogs and boxes are answered from timers;
// each command's end is awaited (bounded) and a grab is saved after each stage.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/find_node.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/analysable_node.h"
#include "app/models/analysis_node_impl.h"
#include "app/models/camera_move_node.h"
#include "app/models/imported_movie_node.h"
#include "app/models/project.h"
#include "app/models/scene_node.h"
#include "app/models/video_clip_model.h"
#include "app/ui/tree_view.h"
#include "testing/display.h"
#include "testing/menu_clicks.h"
#include "testing/modal_answer.h"
#include "testing/nodal_clip.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "testing/widget_child.h"
#include "ui_main_window.h"

namespace marquelle::app {
namespace {

constexpr int kFrames = 12;
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr double kDegree = M_PI / 180.0;


// What a reopened project must give back, node by node in tree order: kind, name, depth, and
// what the kind keeps (the analysis's measured steps, the move's frames).
void describe(framework::BaseNode& node, int depth, std::vector<std::string>& lines) {
  std::string line =
      std::string(depth, ' ') + typeid(node).name() + " " + node.name().toStdString();
  if (auto* analysis = dynamic_cast<const models::AnalysisNodeImpl*>(&node))
    line += " steps " +
            std::to_string(analysis->getAnalysisResults().getInterFrameRotations().size()) +
            (analysis->isAnalysisComplete() ? " complete" : " incomplete");
  if (auto* move = dynamic_cast<models::CameraMoveNode*>(&node))
    line += " frames " + std::to_string(move->getFrameCount()) + " control frames " +
            std::to_string(move->getControlFrameCount());
  lines.push_back(line);
  for (int i = 0; i < node.childCount(); ++i) describe(*node.child(i), depth + 1, lines);
}

std::vector<std::string> describe(framework::BaseNode& node) {
  std::vector<std::string> lines;
  describe(node, 0, lines);
  return lines;
}

// The number of distinct colours of the image, a coarse test that something was drawn.
int colourCount(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y) & 0xf0f0f0);
  return static_cast<int>(colours.size());
}

class MainRoadThroughTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
    const testing::NodalClipSpec spec = testing::makeSteadyClip(
        kWidth, kHeight, kFrames,
        testing::NodalPose{0.0, 0.0, 0.0, testing::focalLengthForFieldOfView(53)},
        3.0 * kDegree, 1.0 * kDegree, 0.3 * kDegree);
    mFrames = files.file("frames");
    std::filesystem::create_directories(mFrames);
    testing::writeClip(spec, mFrames, "frame");
  }
  void TearDown() override { window.reset(); }

  Ui_MainWindow& form() { return window->getForm(); }
  framework::Controller& controller() { return window->getController(); }

  void grab(QWidget& widget, const std::string& label) {
    QTest::qWait(100);
    EXPECT_FALSE(testing::saveScreenshot(testing::grabFromScreen(widget), label).empty());
  }

  // Selects the node with a click on its row of the project tree.
  ::testing::AssertionResult clickInProjectTree(const framework::BaseNode& node) {
    ui::TreeView* view = form().projectTreeView;
    const QModelIndex index = window->getProjectBinding().getTree().indexOf(&node, 0);
    if (!index.isValid()) return ::testing::AssertionFailure() << "node not in the tree";
    if (view->model() != index.model())
      return ::testing::AssertionFailure() << "the project view shows another model";
    testing::clickOnRow(*view, index);
    if (!testing::processEventsUntil(
            [&] { return window->getCommandHandler().getSubject() == &node; }, 30.0))
      return ::testing::AssertionFailure() << "the click did not select the node";
    return ::testing::AssertionSuccess();
  }

  // Chooses the create action in the edit toolbar's chooser and clicks Create.
  ::testing::AssertionResult createByChooser(QAction* create) {
    auto* chooser = form().editToolbar->findChild<QComboBox*>();
    if (chooser == nullptr) return ::testing::AssertionFailure() << "no chooser";
    if (!testing::processEventsUntil([&] { return chooser->findText(create->text()) >= 0; }, 30.0))
      return ::testing::AssertionFailure()
             << "the chooser does not offer " << create->text().toStdString();
    const int at = chooser->findText(create->text());
    // The user's choice in the list: keys move the current entry as a click in the popup would.
    chooser->setFocus();
    while (chooser->currentIndex() != at)
      QTest::keyClick(chooser, chooser->currentIndex() < at ? Qt::Key_Down : Qt::Key_Up);
    if (!testing::clickInToolbar(*form().editToolbar, *form().actionCreate))
      return ::testing::AssertionFailure() << "Create is not offered";
    return ::testing::AssertionSuccess();
  }

  bool idle(double limitSeconds = 120.0) {
    return testing::processEventsUntil([&] { return controller().isIdle(); }, limitSeconds);
  }

  testing::TemporaryDirectory mSettings;
  testing::TemporaryDirectory files;
  std::string mFrames;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainRoadThroughTheWindow, FromImportToAReopenedProjectWithNothingLost) {
  window = std::make_unique<MainWindow>();
  ASSERT_TRUE(testing::activate(*window));
  std::vector<std::string> notWalked;

  // 1. File > Import > Directory.
  {
    const auto dialog = testing::fillNextFileDialog(QString::fromStdString(mFrames));
    ASSERT_TRUE(testing::clickInMenu(*window, *form().menuImport, *form().actionImportDirectory));
    ASSERT_TRUE(testing::processEventsUntil([&] { return dialog->seen; }, 60.0));
  }
  framework::BaseNode& imports = *window->getImportBinding().getRoot();
  ASSERT_TRUE(testing::processEventsUntil([&] { return imports.childCount() == 1; }, 60.0));
  auto* movie = dynamic_cast<models::ImportedMovieNode*>(imports.child(0).get());
  ASSERT_NE(nullptr, movie);
  ASSERT_NE(nullptr, movie->getVideoClipModel());
  EXPECT_EQ(kFrames, movie->getVideoClipModel()->getFrameCount());
  EXPECT_EQ("Imported movies", form().importExportDockWidget->windowTitle());
  grab(*window, "1_imported");

  // 2. Create Project by the chooser and Create; its validation ends without a report.
  ASSERT_TRUE(createByChooser(form().actionCreate_Project));
  framework::BaseNode& projects = *window->getProjectBinding().getRoot();
  ASSERT_TRUE(testing::processEventsUntil([&] { return projects.childCount() == 1; }, 60.0));
  ASSERT_TRUE(idle(300.0));
  EXPECT_EQ(nullptr, QApplication::activeModalWidget()) << "the validation reported something";
  auto* project = dynamic_cast<models::Project*>(projects.child(0).get());
  ASSERT_NE(nullptr, project);
  auto* analysis = findNodeOfKind<models::AnalysisNodeImpl>(*project);
  ASSERT_NE(nullptr, analysis);
  grab(*window, "2_project");

  // 3. Analysis Properties ... OK; Start Analysis, until it is finished.
  ASSERT_TRUE(clickInProjectTree(*analysis));
  if (window->getCommandHandler().isRegistered(form().actionConfigureAnalysis)) {
    // OK on the properties as they are: an unchanged OK runs nothing and adds no undo entry.
    const QString undo = form().actionEditUndo->text();
    testing::ModalAnswers properties;
    properties.add([](QWidget* dialog) {
      QTest::mouseClick(
          testing::child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok),
          Qt::LeftButton);
    });
    ASSERT_TRUE(testing::clickInMenu(*window, *form().menuClip, *form().actionConfigureAnalysis));
    ASSERT_TRUE(testing::processEventsUntil([&] { return properties.pending() == 0; }, 60.0));
    ASSERT_TRUE(idle());
    EXPECT_EQ(undo, form().actionEditUndo->text());
    EXPECT_EQ(0, properties.unexpected());
  } else {
    notWalked.push_back("3: Analysis Properties ...: no command bound to it in this build");
  }
  ASSERT_TRUE(testing::processEventsUntil([&] { return form().actionStartAnalysis->isEnabled(); }, 30.0));
  ASSERT_TRUE(testing::clickInMenu(*window, *form().menuClip, *form().actionStartAnalysis));
  ASSERT_TRUE(testing::processEventsUntil([&] { return analysis->isAnalysisComplete(); }, 900.0))
      << "the analysis did not finish";
  ASSERT_TRUE(idle());
  EXPECT_EQ(static_cast<std::size_t>(kFrames - 1),
            analysis->getAnalysisResults().getInterFrameRotations().size());
  grab(*window, "3_analysed");
  {
    const QImage panel = testing::grabFromScreen(*form().sceneGeometry);
    testing::saveScreenshot(panel, "3_analysis_in_3d");
    EXPECT_LT(8, colourCount(panel)) << "the 3-D panel is flat";
  }

  // 4. Create Scene, then Create Camera Move: the set and the move's outline in 3-D.
  ASSERT_TRUE(testing::processEventsUntil([&] { return form().actionCreateScene->isEnabled(); }, 30.0));
  ASSERT_TRUE(testing::clickInMenu(*window, *form().menuCreate, *form().actionCreateScene));
  ASSERT_TRUE(idle());
  auto* scene = findNodeOfKind<models::SceneNode>(*project);
  ASSERT_NE(nullptr, scene);
  if (window->getCommandHandler().getSubject() != scene) ASSERT_TRUE(clickInProjectTree(*scene));
  ASSERT_TRUE(testing::processEventsUntil([&] { return form().actionCreate_Camera_Move->isEnabled(); }, 30.0));
  ASSERT_TRUE(testing::clickInMenu(*window, *form().menuCreate, *form().actionCreate_Camera_Move));
  ASSERT_TRUE(idle());
  auto* move = findNodeOfKind<models::CameraMoveNode>(*project);
  ASSERT_NE(nullptr, move);
  EXPECT_EQ(kFrames, move->getFrameCount());
  grab(*window, "4_scene_and_move");
  {
    const QImage panel = testing::grabFromScreen(*form().sceneGeometry);
    testing::saveScreenshot(panel, "4_move_in_3d");
    EXPECT_LT(8, colourCount(panel)) << "the 3-D panel is flat";
  }

  // 5-7. The background and output clips rendered through their properties dialogs, and the
  // movie written of the background clip.
  for (const auto& [step, action] :
       {std::pair<const char*, QAction*>{"5: Background Clip Properties ...",
                                         form().actionSetBackgroundClipProperties},
        {"6: Output Clip Properties ...", form().actionSetOutputClipProperties},
        {"7: Make Movie ...", form().actionMakeMovie}})
    notWalked.push_back(std::string(step) +
                        (window->getCommandHandler().isRegistered(action)
                             ? " is bound but not yet answered here"
                             : ": no command bound to it in this build"));

  // 8. File > Save As... with a typed name, then Rename the project's clip, undone and redone.
  ASSERT_TRUE(clickInProjectTree(*project));
  const std::string saved = files.file("road.mqs");
  {
    const auto dialog = testing::fillNextFileDialog(QString::fromStdString(files.file("road")));
    ASSERT_TRUE(testing::clickInMenu(*window, *form().menuFile, *form().actionFileSaveAs));
    ASSERT_TRUE(testing::processEventsUntil([&] { return dialog->seen; }, 60.0));
  }
  ASSERT_TRUE(idle());
  ASSERT_TRUE(std::filesystem::exists(saved)) << saved;
  EXPECT_FALSE(project->isModified());
  auto* clip = findNodeOfKind<models::AnalysableNode>(*project);
  ASSERT_NE(nullptr, clip);
  ASSERT_TRUE(clickInProjectTree(*clip));
  {
    const auto rename = testing::fillNextInputDialog("Road clip");
    ASSERT_TRUE(testing::clickInMenu(*window, *form().menuEdit, *form().actionRename));
    ASSERT_TRUE(testing::processEventsUntil([&] { return rename->seen; }, 60.0));
  }
  ASSERT_TRUE(idle());
  EXPECT_EQ("Road clip", clip->name());
  ASSERT_TRUE(testing::clickInToolbar(*form().editToolbar, *form().actionEditUndo));
  ASSERT_TRUE(idle());
  EXPECT_NE("Road clip", clip->name());
  ASSERT_TRUE(testing::clickInToolbar(*form().editToolbar, *form().actionEditRedo));
  ASSERT_TRUE(idle());
  EXPECT_EQ("Road clip", clip->name());
  EXPECT_TRUE(project->isModified());
  grab(*window, "8_saved_and_renamed");

  // 9. Closing the window asks about the unsaved project: Cancel keeps both; then Save All and
  // File > Close.
  {
    const auto question = testing::answerNextBox(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(question->seen);
    EXPECT_EQ("Would you like to save your unsaved projects ?", question->text);
  }
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(1, projects.childCount());
  EXPECT_TRUE(project->isModified());
  ASSERT_TRUE(testing::clickInMenu(*window, *form().menuFile, *form().actionFileSaveAll));
  ASSERT_TRUE(idle());
  EXPECT_FALSE(project->isModified());
  const std::vector<std::string> before = describe(*project);
  ASSERT_TRUE(clickInProjectTree(*project));
  ASSERT_TRUE(testing::clickInMenu(*window, *form().menuFile, *form().actionClose));
  ASSERT_TRUE(testing::processEventsUntil([&] { return projects.childCount() == 0; }, 60.0));
  ASSERT_TRUE(idle());
  grab(*window, "9_closed");

  // 10. File > Recent Projects > road.mqs: the same nodes, names and results; File > Exit asks
  // nothing.
  ASSERT_FALSE(window->getCommandHandler().getRecentProjectActions().isEmpty());
  QAction* recent = window->getCommandHandler().getRecentProjectActions().first();
  EXPECT_EQ(QString::fromStdString(saved), recent->data().toString());
  ASSERT_TRUE(testing::clickInMenu(*window, *form().menuRecentProjects, *recent));
  ASSERT_TRUE(testing::processEventsUntil([&] { return projects.childCount() == 1; }, 120.0));
  ASSERT_TRUE(idle(300.0));
  auto* reopened = dynamic_cast<models::Project*>(projects.child(0).get());
  ASSERT_NE(nullptr, reopened);
  EXPECT_EQ(before, describe(*reopened));
  grab(*window, "10_reopened");
  ASSERT_TRUE(testing::clickInMenu(*window, *form().menuFile, *form().actionFileExit));
  QTest::qWait(200);
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());

  if (!notWalked.empty()) {
    std::string steps;
    for (const std::string& step : notWalked) steps += "\n  " + step;
    GTEST_SKIP() << "the road ran without the dialog steps:" << steps;
  }
}

}  // namespace
}  // namespace marquelle::app
