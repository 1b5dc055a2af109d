// Display test: the 3-D panel on Xvfb in a form like the main window's (a 640 x 480 graphics
// view), with a frame node of a quadrant picture at depth 3 in its composite scene: the stored
// background colour at the corners, the frame's span under the origin-centred manipulator's
// default field of view and after five wheel steps, and a drag that keeps the frame's centre
// under the pointer. Grabs are saved.

#include "app/views/clipgeometry/geometry_manager.h"

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/models/clips/camera_move.h"
#include "app/models/clips/video_clip_model.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"
#include "app/views/clipgeometry/scene.h"
#include "app/views/frames/frame_nodes.h"
#include "app/views/frames/frame_presentation.h"
#include "app/views/frames/origin_centered_manipulator.h"
#include "testing/clip_project.h"
#include "testing/display.h"
#include "testing/panel_view.h"
#include "testing/picture_clip.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::views {
namespace {

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
const QColor kBackground(51, 51, 51);

// The first and last columns of the row that are not the background.
std::pair<int, int> spanOfRow(const QImage& picture, int row) {
  return marquelle::testing::columnsUnlike(picture, row, kBackground, 8);
}

// The first column of the row where red gives way to green: the picture's vertical middle.
int middleOfRow(const QImage& picture, int row) {
  bool seenRed = false;
  for (int x = 0; x < picture.width(); ++x) {
    const QRgb pixel = picture.pixel(x, row);
    if (marquelle::testing::isNearColour(pixel, Qt::red, 40)) seenRed = true;
    if (seenRed && marquelle::testing::isNearColour(pixel, Qt::green, 40)) return x;
  }
  return -1;
}

class PanelOnScreen : public ::testing::Test {
 protected:
  PanelOnScreen() {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("geometry panel display test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsDir.path().string()));
    QSettings().clear();
    panel = std::make_unique<GeometryManager>();
    panel->setObjectName("scene");
    view = marquelle::testing::addPanelView(*panel);
    panel->resize(kViewWidth, kViewHeight);
  }
  ~PanelOnScreen() override {
    panel.reset();
    QSettings().clear();
  }

  bool show() {
    panel->show();
    panel->activateWindow();
    return panel->getScene() != nullptr && QTest::qWaitForWindowExposed(panel.get()) &&
           marquelle::testing::waitForFrameAfter(*panel->getScene(), 0);
  }
  // A frame node of the quadrant picture at depth 3, in a scene of the composite; with a clip,
  // the node stands for its row under a per-frame callback of that scene, as a pick finds it.
  void addQuadrantFrame(models::VideoClipModel* clip = nullptr, int row = 0) {
    presentation.setDepth(3.0f);
    frame = std::make_shared<Frame>(row, marquelle::testing::quadrantPicture(), 1.0);
    osg::ref_ptr<osg::Group> node = createFrameNode(presentation, frame);
    frame->setNode(node.get());
    holder = std::make_shared<ClipGeometryScene>(clip);
    // The clip's own frames stay out of the way of the frame under test.
    holder->hideAllFrames();
    osg::ref_ptr<osg::Group> clipFrame = new osg::Group;
    clipFrame->setUpdateCallback(new ClipGeometryScene::ClipNodeCB(holder.get(), frame));
    clipFrame->addChild(node.get());
    holder->getRoot()->asGroup()->addChild(clipFrame.get());
    panel->getSceneGraph()->addChild(holder);
  }
  QWidget& viewport() { return *view->viewport(); }
  QImage drawAndGrab(const char* label) {
    if (!marquelle::testing::drawFrame(viewport(), *panel->getScene())) return {};
    const QImage grab = marquelle::testing::grabFromScreen(viewport());
    marquelle::testing::saveScreenshot(grab, label);
    return grab;
  }
  void wheelUp(const QPoint& at) {
    QWheelEvent wheel(at, viewport().mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&viewport(), &wheel);
  }

  marquelle::testing::TemporaryDirectory settingsDir;
  std::unique_ptr<GeometryManager> panel;
  qosgutil::QGLGraphicsView* view = nullptr;
  FramePresentation presentation;
  FramePtr frame;
  ClipGeometryScenePtr holder;
};

TEST_F(PanelOnScreen, TheStoredBackgroundFillsTheCornersAndTheFrameSpansItsAngle) {
  ASSERT_TRUE(show());
  EXPECT_EQ(QSettings().value("3DViewer/BackgroundColour").toInt(), 3355443);
  addQuadrantFrame();
  const QImage home = drawAndGrab("home");
  ASSERT_FALSE(home.isNull());
  for (const QRect& corner : {QRect(0, 0, 40, 40), QRect(600, 0, 40, 40), QRect(0, 440, 40, 40),
                              QRect(600, 440, 40, 40)}) {
    EXPECT_TRUE(marquelle::testing::regionHasColour(home, corner, kBackground,
                                                    marquelle::testing::kRenderedColour));
  }
  // 2 units at depth 3 under the default 60 degrees: 320 ± 138.6 px, red at the top left.
  const auto [first, last] = spanOfRow(home, 200);
  EXPECT_NEAR(first, 320 - 139, 2);
  EXPECT_NEAR(last, 320 + 139, 2);
  EXPECT_TRUE(marquelle::testing::regionHasColour(home, QRect(200, 150, 100, 70), Qt::red,
                                                  marquelle::testing::kRenderedColour));

  // Five wheel steps: 60 · 0.95⁵ = 46.43 degrees, 320 ± 186.5 px.
  for (int i = 0; i < 5; ++i) wheelUp(QPoint(320, 240));
  const QImage zoomed = drawAndGrab("five wheel steps");
  ASSERT_FALSE(zoomed.isNull());
  EXPECT_NEAR(panel->getOriginManipulator()->getFieldOfView(), 46.43, 0.005);
  const auto [zoomedFirst, zoomedLast] = spanOfRow(zoomed, 200);
  EXPECT_NEAR(zoomedFirst, 320 - 187, 2);
  EXPECT_NEAR(zoomedLast, 320 + 187, 2);

  // The reset action brings back the default field of view.
  panel->reset();
  const QImage reset = drawAndGrab("reset");
  ASSERT_FALSE(reset.isNull());
  EXPECT_NEAR(spanOfRow(reset, 200).first, 320 - 139, 2);
}

TEST_F(PanelOnScreen, ADragKeepsTheFramesCentreUnderThePointer) {
  ASSERT_TRUE(show());
  addQuadrantFrame();
  const QImage home = drawAndGrab("home");
  ASSERT_FALSE(home.isNull());
  EXPECT_NEAR(middleOfRow(home, 200), 320, 2);

  const QPoint from(320, 240);
  QTest::mousePress(&viewport(), Qt::LeftButton, Qt::NoModifier, from);
  ASSERT_TRUE(marquelle::testing::drawFrame(viewport(), *panel->getScene()));
  for (int step = 1; step <= 10; ++step) {
    QTest::mouseMove(&viewport(), from + QPoint(10 * step, 0));
    ASSERT_TRUE(marquelle::testing::drawFrame(viewport(), *panel->getScene()));
  }
  // The pointer rests before the release: the view stops where it is.
  QTest::qWait(50);
  QTest::mouseRelease(&viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(100, 0));
  const QImage dragged = drawAndGrab("dragged 100 px right");
  ASSERT_FALSE(dragged.isNull());
  EXPECT_NEAR(middleOfRow(dragged, 200), 420, 2);
  EXPECT_FALSE(panel->getOriginManipulator()->isAnimating());
  QTest::qWait(100);
  const QImage later = drawAndGrab("later");
  ASSERT_FALSE(later.isNull());
  EXPECT_NEAR(middleOfRow(later, 200), 420, 2);
}

TEST_F(PanelOnScreen, APressOnAFrameTakesItsFocalLengthAndOneOnEmptySpaceKeepsIt) {
  marquelle::testing::TemporaryDirectory dir;
  marquelle::testing::ClipProject project{dir.path(), 6, 64, 64};
  core::clip::AnalysisResults results = marquelle::testing::completeResults(
      project.mAnalysable->getVideoClipModel()->getFrameSequence());
  project.mAnalysis->setAnalysisResults(results);
  models::VideoClipModel* clip = project.mAnalysis->getVideoClipModel();
  ASSERT_NE(clip->getCameraMove(), nullptr);
  const double focalLength = clip->getCameraMove()->getFocalLength(3);
  ASSERT_TRUE(show());
  addQuadrantFrame(clip, 3);
  ASSERT_FALSE(drawAndGrab("home").isNull());
  OriginCenteredManipulator& manipulator = *panel->getOriginManipulator();
  manipulator.setFocalLength(focalLength + 2.5);

  QTest::mouseClick(&viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  ASSERT_FALSE(drawAndGrab("pressed beside").isNull());
  EXPECT_EQ(manipulator.getFocalLength(), focalLength + 2.5);
  QTest::mouseClick(&viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
  ASSERT_FALSE(drawAndGrab("pressed on the frame").isNull());
  EXPECT_EQ(manipulator.getFocalLength(), focalLength);
}

}  // namespace
}  // namespace marquelle::app::views
