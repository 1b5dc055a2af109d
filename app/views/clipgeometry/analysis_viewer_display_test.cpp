// Display test: the analysis viewer and the analysis progress viewer on Xvfb, in a main window
// holding the 3-D panel and the frame selector dock, over a project made by the landed commands
// from 12 frames of the synthetic nodal clip whose analysis holds the clip's true steps: frames
// placed where the truth puts them, the pins, the transparency slider, a move drag in adjustment
// mode and a focal-length drag, each change one undoable command, and the live view of a real
// analysis. Grabs are saved.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <osg/Camera>
#include <osg/MatrixTransform>
#include <osgUtil/LineSegmentIntersector>

#include "app/framework/controller.h"
#include "app/models/clips/camera_move.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/focal_sort_commands.h"
#include "app/models/commands/rotate_frame_commands.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/ui/tool.h"
#include "app/ui/tool_set.h"
#include "app/views/clipgeometry/analysis_progress_video_clip.h"
#include "app/views/clipgeometry/analysis_progress_viewer.h"
#include "app/views/clipgeometry/analysis_viewer.h"
#include "app/views/clipgeometry/frame_tools.h"
#include "app/views/clipgeometry/geometry_manager.h"
#include "app/views/imagesequenceviewer/frame_selector_manager.h"
#include "testing/clip_project.h"
#include "testing/display.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_clip.h"
#include "testing/panel_view.h"
#include "testing/temporary_directory.h"
#include "testing/true_camera_move.h"
#include "testing/wait.h"
#include "testing/written_once.h"

namespace marquelle::app::views {
namespace {

constexpr int kFrames = 12;
constexpr double kDegree = M_PI / 180.0;
const QColor kYellow(255, 255, 0);

marquelle::testing::NodalClipSpec nodalSpec() {
  marquelle::testing::NodalPose start;
  start.yaw = 0.3;
  start.pitch = 0.05;
  start.focalLength = 2.0;
  return marquelle::testing::makeSteadyClip(320, 240, kFrames, start, 6.0 * kDegree,
                                            1.0 * kDegree, 0.5 * kDegree);
}

// The mean colour of the square of side 2·half + 1 about the point.
QColor meanColour(const QImage& image, int x, int y, int half) {
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int j = y - half; j <= y + half; ++j) {
    for (int i = x - half; i <= x + half; ++i) {
      if (i < 0 || j < 0 || i >= image.width() || j >= image.height()) continue;
      const QRgb p = image.pixel(i, j);
      r += qRed(p);
      g += qGreen(p);
      b += qBlue(p);
      ++n;
    }
  }
  if (n == 0) return QColor();
  return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

int colourDistance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

class AnalysisOnScreen : public ::testing::Test {
 protected:
  AnalysisOnScreen() {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("analysis viewer display test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsDir.path().string()));
    QSettings().clear();
    const std::string frames = (clipDir.path() / "frames").string();
    // The same clip in every test: written once, copied for each.
    marquelle::testing::copyWrittenOnce(
        "analysis viewer clip",
        [](const std::string& folder) { marquelle::testing::writeClip(nodalSpec(), folder); }, frames);
    project = std::make_unique<marquelle::testing::ClipProject>(frames);
    core::clip::AnalysisResults results;
    results.update(marquelle::testing::trueSteps(spec), true, true);
    analysis().setAnalysisResults(results);
    analysis().setPreviewFrames({4, 9, 2});

    panel = new GeometryManager;
    panel->setObjectName("scene");
    view = marquelle::testing::addPanelView(*panel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel->setFixedSize(640, 480);
    window.setCentralWidget(panel);

    auto* dockWidget = new QDockWidget("Frame Selector", &window);
    dock = new FrameSelectorManager;
    auto* dockLayout = new QVBoxLayout(dock);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    auto* strip = new qosgutil::QGLGraphicsView(dock);
    strip->setFrameShape(QFrame::NoFrame);
    dockLayout->addWidget(strip);
    dock->setMinimumHeight(100);
    dockWidget->setWidget(dock);
    window.addDockWidget(Qt::BottomDockWidgetArea, dockWidget);
    models::BaseMovieNode::setFrameSelectionGetter([this] { return dock->getSelectionModel(); });
    QObject::connect(&project->mController, &framework::Controller::finished,
                     [this](const framework::CommandPtr& command) { finished.push_back(command); });
  }
  ~AnalysisOnScreen() override {
    models::BaseMovieNode::setFrameSelectionGetter({});
    window.close();
    QSettings().clear();
  }

  models::AnalysisNodeImpl& analysis() { return *project->mAnalysis; }
  models::VideoClipModel& clip() { return *analysis().getVideoClipModel(); }
  QWidget& viewport() { return *view->viewport(); }
  qosgutil::QOSGScene& osgScene() { return *panel->getScene(); }
  AnalysisViewer& viewer() { return *panel->getAnalysisViewer(); }
  ClipGeometryScene& scene() { return *viewer().getScene(); }

  // Shows the window with the analysis selected and waits until every shown frame has its image.
  bool showAnalysis() {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || panel->getScene() == nullptr) return false;
    dock->newSelection(project->mAnalysis.get(), nullptr);
    panel->newSelection(project->mAnalysis.get(), nullptr);
    if (panel->getAnalysisViewer() == nullptr) return false;
    return marquelle::testing::drawFrame(viewport(), osgScene()) && allLoaded();
  }
  bool allLoaded() {
    return marquelle::testing::waitUntil(
        [&] {
          QCoreApplication::processEvents();
          return scene().getPendingFrames().empty();
        },
        30.0);
  }
  void seek(int frame) {
    clip().getPlayable()->seek(frame, true, true);
    panel->handleFrameChange();
    allLoaded();
  }
  QImage drawAndGrab(const char* label) {
    marquelle::testing::drawFrame(viewport(), osgScene());
    if (!marquelle::testing::drawFrame(viewport(), osgScene())) return {};
    const QImage grab = marquelle::testing::grabFromScreen(viewport());
    marquelle::testing::saveScreenshot(grab, label);
    return grab;
  }
  // Where the panel's camera draws a world point, in the viewport's pixels (y down).
  QPointF toWindow(const osg::Vec3d& world) {
    osg::Camera* camera = osgScene().getCamera();
    const osg::Matrixd toScreen = camera->getViewMatrix() * camera->getProjectionMatrix() *
                                  camera->getViewport()->computeWindowMatrix();
    const osg::Vec3d p = world * toScreen;
    return QPointF(p.x(), viewport().height() - p.y());
  }
  osg::Matrixd worldOf(osg::Node* node) { return node->getWorldMatrices().front(); }
  // The world point of the frame at its plane point (x, y).
  osg::Vec3d framePoint(int frame, double x, double y) {
    return osg::Vec3d(x, y, 0.0) * worldOf(scene().getFocalLengthNode(frame));
  }
  // The truth's direction of frame k's centre, in frame 0's camera (the panel's world).
  osg::Vec3d trueCentre(int k) {
    const marquelle::testing::Matrix3 turn = marquelle::testing::trueTurn(spec, 0, k);
    return osg::Vec3d(turn[0][2], turn[1][2], turn[2][2]);
  }
  template <class Kind>
  int finishedOf() const {
    return static_cast<int>(std::count_if(finished.begin(), finished.end(), [](const auto& c) {
      return std::dynamic_pointer_cast<Kind>(c) != nullptr;
    }));
  }
  void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(&viewport(), Qt::LeftButton, modifiers, from);
    marquelle::testing::drawFrame(viewport(), osgScene());
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
      QTest::mouseMove(&viewport(), from + (to - from) * step / kSteps);
      marquelle::testing::drawFrame(viewport(), osgScene());
    }
    // The pointer rests before the release, so that a drag of the view does not throw it.
    QTest::qWait(50);
    QTest::mouseRelease(&viewport(), Qt::LeftButton, modifiers, to);
    marquelle::testing::drawFrame(viewport(), osgScene());
  }
  void selectTool(const std::shared_ptr<FrameTransformTool>& tool) {
    viewer().getToolSet()->getAction(tool)->trigger();
    ASSERT_EQ(viewer().getToolSet()->getActiveTool(), tool);
  }

  marquelle::testing::TemporaryDirectory settingsDir;
  marquelle::testing::TemporaryDirectory clipDir;
  marquelle::testing::NodalClipSpec spec = nodalSpec();
  std::unique_ptr<marquelle::testing::ClipProject> project;
  QMainWindow window;
  GeometryManager* panel = nullptr;
  qosgutil::QGLGraphicsView* view = nullptr;
  FrameSelectorManager* dock = nullptr;
  std::vector<framework::CommandPtr> finished;
};

TEST_F(AnalysisOnScreen, TheFramesStandWhereTheTrueRotationsAndFocalLengthPutThem) {
  for (int k = 0; k < kFrames; ++k) analysis().setAlpha(k, 1.0);
  ASSERT_TRUE(showAnalysis());
  const QImage shown = drawAndGrab("pinned 4 9 2 current 0");
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(viewer().getCurrentIndex(), 0);
  // Frame 9 lies 54 degrees to the left, beyond the view's 37.6.
  EXPECT_LT(toWindow(trueCentre(9) * 5.0).x(), 0.0);
  for (int k : {0, 2, 4}) {
    // The frame's own centre pixel is drawn where the truth's direction of it lies.
    const QPointF at = toWindow(trueCentre(k) * 5.0);
    ASSERT_TRUE(QRectF(0, 0, 640, 480).contains(at)) << "frame " << k;
    const std::vector<std::uint8_t> picture = marquelle::testing::renderFrame(spec, k);
    const int centre = (120 * 320 + 160) * 3;
    const QColor expected(picture[centre], picture[centre + 1], picture[centre + 2]);
    EXPECT_LE(colourDistance(meanColour(shown, std::lround(at.x()), std::lround(at.y()), 1),
                             expected),
              30)
        << "frame " << k << " at " << at.x() << ", " << at.y();
  }
  // The current frame is outlined yellow, centred, as wide as its focal length makes it:
  // half-width 1 at focal length 2 under the default 60 degrees of a 480-pixel view.
  const double halfWidth = 240.0 / std::tan(30.0 * kDegree) / spec.poses[0].focalLength;
  int firstYellow = -1;
  int lastYellow = -1;
  for (int x = 0; x < shown.width(); ++x) {
    if (marquelle::testing::isNearColour(shown.pixel(x, 240), kYellow, 60)) {
      if (firstYellow < 0) firstYellow = x;
      lastYellow = x;
    }
  }
  EXPECT_NEAR(firstYellow, 320 - halfWidth, 3);
  EXPECT_NEAR(lastYellow, 320 + halfWidth, 3);
}

// The point of the frame's plane under the window position (y down), in its "focallength"
// node's coordinates.
osg::Vec3d planePointUnder(osg::Camera& camera, osg::Node* plane, const QPoint& at, int height) {
  const osg::Matrixd toScreen = camera.getViewMatrix() * camera.getProjectionMatrix() *
                                camera.getViewport()->computeWindowMatrix();
  const osg::Matrixd fromScreen = osg::Matrixd::inverse(toScreen);
  const osg::Matrixd toPlane = osg::Matrixd::inverse(plane->getWorldMatrices().front());
  const osg::Vec3d nearPoint = osg::Vec3d(at.x(), height - at.y(), 0.0) * fromScreen * toPlane;
  const osg::Vec3d farPoint = osg::Vec3d(at.x(), height - at.y(), 1.0) * fromScreen * toPlane;
  const double t = nearPoint.z() / (nearPoint.z() - farPoint.z());
  return nearPoint + (farPoint - nearPoint) * t;
}

TEST_F(AnalysisOnScreen, AMoveInAdjustmentModeIsOneRotateFrameThatKeepsTheGrabbedPointUnderThePointer) {
  ASSERT_TRUE(showAnalysis());
  seek(8);
  dock->getSelectionModel()->select(QItemSelection(clip().index(3, 0), clip().index(8, 0)),
                                    QItemSelectionModel::ClearAndSelect);
  viewer().getAdjustmentModeAction()->trigger();
  viewer().getHomeAction()->trigger();
  ASSERT_TRUE(allLoaded());
  ASSERT_FALSE(drawAndGrab("adjustment mode 3 to 8").isNull());
  std::vector<int> shown;
  for (int k = 0; k < kFrames; ++k) {
    if (!scene().isFrameHidden(k)) shown.push_back(k);
  }
  EXPECT_EQ(shown, (std::vector<int>{3, 8}));
  selectTool(viewer().getMoveTool());
  ASSERT_TRUE(viewer().getMoveTool()->isActive());

  struct Case {
    Qt::KeyboardModifiers modifiers;
    int algorithm;
    const char* label;
  };
  for (const Case& row : {Case{Qt::NoModifier, 1, "moved"}, Case{Qt::ControlModifier, 2, "moved with ctrl"}}) {
    const QPoint from(330, 250);
    const QPoint to(380, 275);
    osg::Camera& camera = *osgScene().getCamera();
    const osg::Vec3d grabbed =
        planePointUnder(camera, scene().getFocalLengthNode(8), from, viewport().height());
    const int before = finishedOf<models::commands::RotateFrameCmd>();
    drag(from, to, row.modifiers);
    ASSERT_FALSE(drawAndGrab(row.label).isNull());
    ASSERT_EQ(finishedOf<models::commands::RotateFrameCmd>(), before + 1);
    auto command = std::dynamic_pointer_cast<models::commands::RotateFrameCmd>(finished.back());
    ASSERT_TRUE(command);
    int first = -1;
    int last = -1;
    osg::Quat rotation;
    command->getParameters(first, last, rotation);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 8);
    EXPECT_EQ(command->getAlgorithm(), row.algorithm);
    // The frame rebuilt from the model keeps the grabbed point under the release.
    const QPointF released = toWindow(grabbed * worldOf(scene().getFocalLengthNode(8)));
    EXPECT_NEAR(released.x(), to.x(), 1.0) << row.label;
    EXPECT_NEAR(released.y(), to.y(), 1.0) << row.label;
    project->mController.undo();
    ASSERT_FALSE(drawAndGrab("undone").isNull());
    const QPointF back = toWindow(grabbed * worldOf(scene().getFocalLengthNode(8)));
    EXPECT_NEAR(back.x(), from.x(), 1.0) << row.label;
    EXPECT_NEAR(back.y(), from.y(), 1.0) << row.label;
  }
}

TEST_F(AnalysisOnScreen, AFocalLengthDragChangesTheResultsLiveAndLeavesOneCommand) {
  ASSERT_TRUE(showAnalysis());
  const double before = analysis().getMeanFocalLength();
  selectTool(viewer().getZoomTool());
  const QPoint from(320, 200);
  QTest::mousePress(&viewport(), Qt::LeftButton, Qt::NoModifier, from);
  marquelle::testing::drawFrame(viewport(), osgScene());
  std::vector<double> seen;
  for (int step = 1; step <= 6; ++step) {
    QTest::mouseMove(&viewport(), from + QPoint(0, 8 * step));
    marquelle::testing::drawFrame(viewport(), osgScene());
    seen.push_back(analysis().getMeanFocalLength());
  }
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << "step " << i;
  EXPECT_GT(seen.front(), before);
  ASSERT_FALSE(drawAndGrab("dragging farther").isNull());
  EXPECT_TRUE(finished.empty());
  QTest::mouseRelease(&viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 48));
  ASSERT_FALSE(drawAndGrab("released").isNull());
  EXPECT_EQ(finished.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<models::commands::SetOverallFocalLengthCmd>(
      project->mController.getUndoCommand()));
  EXPECT_NEAR(analysis().getMeanFocalLength(), seen.back(), 1e-9);
  project->mController.undo();
  EXPECT_NEAR(analysis().getMeanFocalLength(), before, 1e-12);
  // A click with the tool changes nothing and leaves no command.
  ASSERT_TRUE(project->mController.canRedo());
  QTest::mouseClick(&viewport(), Qt::LeftButton, Qt::NoModifier, from);
  ASSERT_FALSE(drawAndGrab("clicked").isNull());
  EXPECT_EQ(finished.size(), 2u);
  EXPECT_TRUE(project->mController.canRedo());
  EXPECT_NEAR(analysis().getMeanFocalLength(), before, 1e-12);
}

TEST_F(AnalysisOnScreen, AClickOnAPinIsOneSetPreviewFrameAndOnlyThePointerClicksIt) {
  ASSERT_TRUE(showAnalysis());
  seek(7);
  viewer().getHomeAction()->trigger();
  ASSERT_TRUE(allLoaded());
  ASSERT_FALSE(drawAndGrab("current 7").isNull());
  osg::Node* pin = scene().getOverlayNode(7)->getChild(0)->asGroup()->getChild(0);
  const auto pinOnScreen = [&] {
    const QPointF at = toWindow(osg::Vec3d() * worldOf(pin));
    return QPoint(std::lround(at.x()), std::lround(at.y()));
  };
  QPoint click = pinOnScreen();
  ASSERT_TRUE(QRect(0, 0, 640, 480).contains(click));

  // A drag from the pin toggles nothing (it turns the view), nor does a click with another
  // tool.
  drag(click, click + QPoint(30, 0));
  EXPECT_FALSE(viewer().isPinned(7));
  viewer().home(true);
  ASSERT_FALSE(drawAndGrab("home again").isNull());
  click = pinOnScreen();
  selectTool(viewer().getZoomTool());
  QTest::mouseClick(&viewport(), Qt::LeftButton, Qt::NoModifier, click);
  // The events wait in the window's queue until the next frame: draw it before the tool changes.
  marquelle::testing::drawFrame(viewport(), osgScene());
  EXPECT_FALSE(viewer().isPinned(7));
  EXPECT_TRUE(finished.empty());
  viewer().getToolSet()->getAction(viewer().getPointerTool())->trigger();
  ASSERT_EQ(viewer().getToolSet()->getActiveTool(), viewer().getPointerTool());

  QTest::mouseClick(&viewport(), Qt::LeftButton, Qt::NoModifier, click);
  ASSERT_FALSE(drawAndGrab("pinned 7").isNull());
  EXPECT_EQ(finishedOf<models::commands::SetPreviewFrameCmd>(), 1);
  EXPECT_EQ(finished.size(), 1u);
  EXPECT_TRUE(viewer().isPinned(7));
  project->mController.undo();
  EXPECT_FALSE(viewer().isPinned(7));
  ASSERT_FALSE(drawAndGrab("unpinned 7").isNull());

  // Adjustment mode takes every shown pin's model away.
  viewer().getAdjustmentModeAction()->trigger();
  ASSERT_FALSE(drawAndGrab("adjustment mode").isNull());
  for (int k = 0; k < kFrames; ++k) {
    if (scene().isFrameHidden(k)) continue;
    osg::Group* shownPin = scene().getOverlayNode(k)->getChild(0)->asGroup()->getChild(0)->asGroup();
    EXPECT_EQ(shownPin->getNumChildren(), 0u) << "frame " << k;
  }
}

TEST_F(AnalysisOnScreen, TheSliderDrawsTheNewTransparencyAtOnceAndSetsItOnRelease) {
  analysis().setPreviewFrames({});
  ASSERT_TRUE(showAnalysis());
  viewer().setTransparency();
  QSlider* slider = viewer().getTransparencySlider();
  ASSERT_NE(slider, nullptr);
  // Beside the main window, so that the grabs show the panel.
  viewer().getTransparencyDialog()->move(window.frameGeometry().right() + 20, 20);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer().getTransparencyDialog()));
  EXPECT_EQ(slider->value(), 50);
  const QImage half = drawAndGrab("alpha 0.5");
  ASSERT_FALSE(half.isNull());

  const int handle = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
  const double span = slider->width() - handle;
  const QPoint press(std::lround(handle / 2.0 + 0.5 * span), slider->height() / 2);
  const QPoint target(std::lround(handle / 2.0 + 0.2 * span), slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, press);
  QTest::mouseMove(slider, (press + target) / 2);
  QTest::mouseMove(slider, target);
  ASSERT_TRUE(slider->isSliderDown());
  const int value = slider->value();
  EXPECT_NEAR(value, 20, 1);
  const QImage dragged = drawAndGrab("alpha 0.2 while dragged");
  ASSERT_FALSE(dragged.isNull());
  EXPECT_NEAR(analysis().getAlpha(0), 0.5, 1e-12);
  EXPECT_TRUE(finished.empty());
  // out = a·frame + (1 − a)·background, at a = 0.5 and at a = value / 100.
  const double a = value / 100.0;
  const QColor background(51, 51, 51);
  int checked = 0;
  for (int y = 120; y < 360; y += 12) {
    for (int x = 140; x < 500; x += 12) {
      const QColor at50 = half.pixelColor(x, y);
      const QColor atNew = dragged.pixelColor(x, y);
      const auto expected = [&](int halfValue, int back) {
        return a * (2.0 * halfValue - back) + (1.0 - a) * back;
      };
      EXPECT_NEAR(atNew.red(), expected(at50.red(), background.red()), 3) << x << ", " << y;
      EXPECT_NEAR(atNew.green(), expected(at50.green(), background.green()), 3) << x << ", " << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, target);
  EXPECT_EQ(finishedOf<models::commands::SetAlphaCmd>(), 1);
  EXPECT_NEAR(analysis().getAlpha(0), a, 1e-12);
}

TEST_F(AnalysisOnScreen, ARealAnalysisShowsThePairInWorkTurnedAsTheTruthHasIt) {
  // Nothing measured yet: the run has every pair to do, and the panel shows no analysis viewer
  // until the run brings results.
  core::clip::AnalysisResults none;
  analysis().setAnalysisResults(none);
  models::AnalysisNode::ToolSet tools = analysis().getToolSet();
  tools.mToolSet.mSamplingStrategy.mReportSampleDiagnostics = true;
  tools.mToolSet.mPairPause = 0.2;
  tools.mToolSet.mNumberOfThreads = 1;
  analysis().setToolSet(tools);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  dock->newSelection(project->mAnalysis.get(), nullptr);
  panel->newSelection(project->mAnalysis.get(), nullptr);
  EXPECT_EQ(panel->getAnalysisViewer(), nullptr);
  const framework::Command* prototype = analysis().findCommand([](const framework::Command& c) {
    return typeid(c) == typeid(models::commands::AnalyseCameraCmd);
  });
  ASSERT_NE(prototype, nullptr);
  project->mController.execute(prototype->clone());
  // The controller hands the run over (and the panel switches to its progress) from its queue.
  ASSERT_TRUE(marquelle::testing::waitUntil(
      [&] {
        QCoreApplication::processEvents();
        return panel->getProgressViewer() != nullptr;
      },
      30.0));
  // A pair's first reports carry the starting rotation (none, at the starting lens) and only its
  // last the measured one; the pause after a pair is the run's only quiet time, and a report that
  // comes while the pair is drawn (the next pair, unturned) spoils the grab. So the grab waits for
  // the report that completes a pair, and is taken again at a later pair when any report came
  // while it was drawn and read. The reports are counted as the viewer is given them.
  int reports = 0;
  bool lastCompletes = false;
  QObject reportsSeen;
  QObject::connect(&analysis(), &models::BaseAnalysisNode::analysisProgressed, &reportsSeen,
                   [&](framework::Command*, const core::analyser::RotationProgress& report) {
                     ++reports;
                     // The run counts its own steps into the report: a pair's end is its
                     // last stage.
                     lastCompletes =
                         report.mTotalSubSteps > 0 && report.mSubStepsDone == report.mTotalSubSteps;
                   });
  // The panel lets the progress viewer go when the run ends, so it is asked for anew.
  const auto measuredPairShown = [&] {
    const AnalysisProgressViewer* viewer = panel->getProgressViewer();
    return viewer != nullptr && lastCompletes && viewer->getScene()->getFrameCount() == 2 &&
           !viewer->getSamplePoints().empty() && viewer->getClip()->getRotation() != nullptr &&
           viewer->getClip()->getRotation()->mLens.mFocalLength > 0.0;
  };
  QImage pair;
  int first = -1;
  int second = -1;
  QPointF drawn;
  for (bool steady = false; !steady;) {
    ASSERT_TRUE(marquelle::testing::waitUntil(
        [&] {
          QCoreApplication::processEvents();
          return measuredPairShown() || panel->getProgressViewer() == nullptr;
        },
        120.0));
    ASSERT_NE(panel->getProgressViewer(), nullptr)
        << "the run ended before a measured pair was drawn with no report coming meanwhile";
    const int before = reports;
    pair = drawAndGrab("pair in work");
    ASSERT_FALSE(pair.isNull());
    AnalysisProgressViewer* viewer = panel->getProgressViewer();
    if (viewer == nullptr || reports != before) continue;
    first = viewer->getClip()->getSourceFrameIndex(0);
    second = viewer->getClip()->getSourceFrameIndex(1);
    drawn = toWindow(osg::Vec3d() * worldOf(viewer->getScene()->getFocalLengthNode(1)));
    steady = true;
  }
  AnalysisProgressViewer& progress = *panel->getProgressViewer();
  ClipGeometryScene& shown = *progress.getScene();
  EXPECT_NEAR(shown.getFrameOpacity(1), 0.5, 1e-12);
  EXPECT_EQ(shown.getFrameColour(1), osg::Vec4f(1, 0, 0, 1));
  EXPECT_EQ(shown.getZOrder().front(), 1);
  // Its centre where the truth's turn between the two puts it.
  const marquelle::testing::Matrix3 turn = marquelle::testing::trueTurn(spec, first, second);
  const osg::Vec3d trueDirection(turn[0][2], turn[1][2], turn[2][2]);
  const QPointF truth = toWindow(trueDirection * 5.0);
  EXPECT_NEAR(drawn.x(), truth.x(), 2.0) << "frames " << first << " and " << second;
  EXPECT_NEAR(drawn.y(), truth.y(), 2.0) << "frames " << first << " and " << second;
  EXPECT_GT(marquelle::testing::countPixelsNear(pair, QRect(0, 0, 640, 480), Qt::red, 40), 200);

  // A report with no steps and no points changes nothing.
  const std::vector<int> order = shown.getZOrder();
  progress.analysisProgressed(nullptr, core::analyser::RotationProgress(1, 2, 0, 0));
  EXPECT_EQ(shown.getFrameCount(), 2);
  EXPECT_EQ(shown.getZOrder(), order);

  ASSERT_TRUE(marquelle::testing::waitUntil(
      [&] {
        QCoreApplication::processEvents();
        return project->mController.isIdle();
      },
      300.0));
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->getProgressViewer(), nullptr);
  ASSERT_NE(panel->getAnalysisViewer(), nullptr);
  EXPECT_TRUE(panel->getAnalysisViewer()->isActive());
  ASSERT_FALSE(drawAndGrab("analysis ended").isNull());
}

TEST_F(AnalysisOnScreen, ClosingTheProjectUnderTheShownAnalysisThenUndoAndRedoTouchNoFreedNode) {
  ASSERT_TRUE(showAnalysis());
  const framework::Command* close = project->mProject->findCommand([](const framework::Command& c) {
    return c.name().startsWith("Close");
  });
  ASSERT_NE(close, nullptr);
  project->mController.execute(close->clone());
  ASSERT_FALSE(drawAndGrab("closed").isNull());
  project->mController.undo();
  ASSERT_FALSE(drawAndGrab("close undone").isNull());
  project->mController.redo();
  ASSERT_FALSE(drawAndGrab("close redone").isNull());
  panel->newSelection(nullptr, nullptr);
  ASSERT_FALSE(drawAndGrab("nothing selected").isNull());
  EXPECT_EQ(panel->getAnalysisViewer(), nullptr);
}

}  // namespace
}  // namespace marquelle::app::views
