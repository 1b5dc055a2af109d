// The main road through the main window alone: a nodal clip imported, made a project, analysed,
// given a scene and a camera move, its background and output clips rendered through their
// properties dialogs and the background written as a movie and imported, saved under a typed name, renamed, closed after a refused quit
// and opened again from the recent projects, with nothing of the unsaved work lost. Every step is
// a click on the window's menus, toolbars and trees; dialogs and boxes are answered from timers;
// each command's end is awaited (bounded) and a grab is saved after each stage.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <gtest/gtest.h>
#include <osg/Image>
#include <osgDB/ReadFile>

#include "app/framework/controller.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/find_node.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/renderable_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/ui/tree_view.h"
#include "testing/display.h"
#include "testing/menu_clicks.h"
#include "testing/modal_answer.h"
#include "testing/nodal_clip.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "testing/widget_child.h"
#include "testing/window_road.h"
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

// The images of the folder (its files of the extension; the clip's description beside them is
// not one), sorted by name; none when it does not exist.
std::vector<std::string> imagesIn(const std::string& folder, const std::string& extension) {
  std::vector<std::string> images;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file() && entry.path().extension() == "." + extension)
      images.push_back(entry.path().string());
  std::sort(images.begin(), images.end());
  return images;
}

// How two rendered images of one frame agree where both cover: the covered part of the first,
// and the mean absolute difference of the colour channels (levels 0 to 1) over the pixels both
// cover. A pixel is covered when its alpha is above one half in an image with alpha; in one
// without, when any channel is above 1/255 (the renders leave what no frame reaches black).
struct Agreement {
  double covered = 0.0;
  double meanAbsoluteError = 1.0;
};

bool covers(const osg::Image& image, const osg::Vec4& colour) {
  if (osg::Image::computeNumComponents(image.getPixelFormat()) == 4) return colour.a() > 0.5f;
  return std::max({colour.r(), colour.g(), colour.b()}) > 1.0f / 255.0f;
}

Agreement compare(const std::string& first, const std::string& second) {
  Agreement agreement;
  const osg::ref_ptr<osg::Image> a = osgDB::readImageFile(first);
  const osg::ref_ptr<osg::Image> b = osgDB::readImageFile(second);
  if (!a || !b) {
    ADD_FAILURE() << "unreadable: " << first << " or " << second;
    return agreement;
  }
  if (a->s() != b->s() || a->t() != b->t() || a->s() == 0 || a->t() == 0) {
    ADD_FAILURE() << "sizes differ: " << first << " and " << second;
    return agreement;
  }
  double sum = 0.0;
  long both = 0;
  for (int t = 0; t < a->t(); ++t) {
    for (int s = 0; s < a->s(); ++s) {
      const osg::Vec4 x = a->getColor(s, t);
      const osg::Vec4 y = b->getColor(s, t);
      if (!covers(*a, x) || !covers(*b, y)) continue;
      ++both;
      for (int c = 0; c < 3; ++c) sum += std::abs(x[c] - y[c]);
    }
  }
  agreement.covered = double(both) / (double(a->s()) * a->t());
  if (both > 0) agreement.meanAbsoluteError = sum / (3.0 * both);
  return agreement;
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
  void TearDown() override {
    road.reset();
    window.reset();
  }

  Ui_MainWindow& form() { return window->getForm(); }
  framework::Controller& controller() { return window->getController(); }

  void grab(QWidget& widget, const std::string& label) {
    QTest::qWait(100);
    EXPECT_FALSE(testing::saveScreenshot(testing::grabFromScreen(widget), label).empty());
  }

  bool idle(double limitSeconds = 120.0) { return road->idle(limitSeconds); }

  testing::TemporaryDirectory mSettings;
  testing::TemporaryDirectory files;
  std::string mFrames;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<testing::WindowRoad> road;
};

TEST_F(MainRoadThroughTheWindow, FromImportToAReopenedProjectWithNothingLost) {
  window = std::make_unique<MainWindow>();
  road = std::make_unique<testing::WindowRoad>(*window);
  ASSERT_TRUE(testing::activate(*window));

  // 1. File > Import > Directory.
  ASSERT_EQ("", road->importDirectory(mFrames));
  framework::BaseNode& imports = road->imports();
  ASSERT_EQ(1, imports.childCount());
  models::ImportedMovieNode* movie = road->imported();
  ASSERT_NE(nullptr, movie->getVideoClipModel());
  EXPECT_EQ(kFrames, movie->getVideoClipModel()->getFrameCount());
  EXPECT_EQ("Imported movies", form().importExportDockWidget->windowTitle());
  grab(*window, "1_imported");

  // 2. Create Project by the chooser and Create; its validation ends without a report.
  ASSERT_EQ("", road->createProject());
  framework::BaseNode& projects = road->projects();
  ASSERT_EQ(1, projects.childCount());
  models::Project* project = road->project();
  models::AnalysisNodeImpl* analysis = road->analysis();
  grab(*window, "2_project");

  // 3. Analysis Properties ... OK as they are: an unchanged OK runs nothing and adds no undo
  // entry; Start Analysis, until it is finished.
  {
    std::vector<std::string> ran;
    const QMetaObject::Connection watch = QObject::connect(
        &controller(), &framework::Controller::finished,
        [&ran](const framework::CommandPtr& command) { ran.push_back(typeid(*command).name()); });
    ASSERT_EQ("", road->analyse());
    QObject::disconnect(watch);
    EXPECT_EQ(1u, ran.size()) << "only the analysis should have run";
  }
  EXPECT_EQ(static_cast<std::size_t>(kFrames - 1),
            analysis->getAnalysisResults().getInterFrameRotations().size());
  grab(*window, "3_analysed");
  {
    const QImage panel = testing::grabFromScreen(*form().sceneGeometry);
    testing::saveScreenshot(panel, "3_analysis_in_3d");
    EXPECT_LT(8, colourCount(panel)) << "the 3-D panel is flat";
  }

  // 4. Create Scene, then Create Camera Move: the set and the move's outline in 3-D.
  ASSERT_EQ("", road->sceneAndMove());
  models::CameraMoveNode* move = road->move();
  EXPECT_EQ(kFrames, move->getFrameCount());
  grab(*window, "4_scene_and_move");
  {
    const QImage panel = testing::grabFromScreen(*form().sceneGeometry);
    testing::saveScreenshot(panel, "4_move_in_3d");
    EXPECT_LT(8, colourCount(panel)) << "the 3-D panel is flat";
  }

  // 5. Create Background Clip on the move; its properties: "Nearest frame", a typed folder that
  // does not exist yet; Start Rendering: an image a frame in the folder.
  const std::string backgroundFolder = files.file("background");
  ASSERT_EQ("", road->backgroundClip("Nearest frame", backgroundFolder));
  const std::vector<std::string> backgroundImages =
      imagesIn(backgroundFolder, road->background()->getProperties().getExtension());
  EXPECT_EQ(static_cast<std::size_t>(kFrames), backgroundImages.size())
      << ::testing::PrintToString(backgroundImages);
  grab(*window, "5_background_rendered");

  // 6. Create Output Clip on the move; its properties: "Source Frame", another folder; Start
  // Rendering: each image close to the background's where both cover.
  const std::string outputFolder = files.file("output");
  ASSERT_EQ("", road->outputClip("Source Frame", outputFolder));
  const std::vector<std::string> outputImages =
      imagesIn(outputFolder, road->output()->getProperties().getExtension());
  ASSERT_EQ(static_cast<std::size_t>(kFrames), outputImages.size())
      << ::testing::PrintToString(outputImages);
  ASSERT_EQ(outputImages.size(), backgroundImages.size());
  for (std::size_t i = 0; i < outputImages.size(); ++i) {
    const Agreement agreement = compare(outputImages[i], backgroundImages[i]);
    EXPECT_LT(0.5, agreement.covered) << "frame " << i << ": the clips hardly overlap";
    EXPECT_GE(8.0 / 255.0, agreement.meanAbsoluteError) << "frame " << i;
  }
  grab(*window, "6_output_rendered");

  // 7. Make Movie of the background clip, its import ticked: the movie under "Imported movies".
  const std::string movieFile = files.file("background.mov");
  ASSERT_EQ("", road->makeMovie(*road->background(), movieFile));
  ASSERT_TRUE(std::filesystem::exists(movieFile));
  ASSERT_EQ(2, imports.childCount());
  auto* written = dynamic_cast<models::ImportedMovieNode*>(imports.child(1).get());
  ASSERT_NE(nullptr, written);
  ASSERT_NE(nullptr, written->getVideoClipModel());
  EXPECT_EQ(kFrames, written->getVideoClipModel()->getFrameCount());
  grab(*window, "7_movie_imported");

  // 8. File > Save As... with a typed name, then Rename the project's clip, undone and redone.
  const std::string saved = files.file("road.mqs");
  ASSERT_EQ("", road->saveAs(files.file("road")));
  ASSERT_TRUE(std::filesystem::exists(saved)) << saved;
  EXPECT_FALSE(project->isModified());
  auto* clip = findNodeOfKind<models::AnalysableNode>(*project);
  ASSERT_NE(nullptr, clip);
  ASSERT_EQ("", road->rename(*clip, "Road clip"));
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
  ASSERT_EQ("", road->clickInProjectTree(*project));
  ASSERT_TRUE(testing::clickInMenu(*window, *form().menuFile, *form().actionClose));
  ASSERT_TRUE(testing::processEventsUntil([&] { return projects.childCount() == 0; }, 60.0));
  ASSERT_TRUE(idle());
  grab(*window, "9_closed");

  // 10. File > Recent Projects > road.mqs: the same nodes, names and results; File > Exit asks
  // nothing and the program ends with status 0.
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

  // File > Exit, clicked from inside the application's event loop as the program runs it: the
  // loop ends with the status the program returns, 0, and the window is closed. A fallback ends
  // the loop with 1 should the exit not come.
  int clicked = -1;
  QTimer::singleShot(0, window.get(), [&] {
    clicked = testing::clickInMenu(*window, *form().menuFile, *form().actionFileExit) ? 1 : 0;
  });
  QTimer fallback;
  fallback.setSingleShot(true);
  QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  fallback.start(120000);
  const int status = QApplication::exec();
  fallback.stop();
  EXPECT_EQ(1, clicked) << "File > Exit was not clicked";
  EXPECT_EQ(0, status);
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace marquelle::app
