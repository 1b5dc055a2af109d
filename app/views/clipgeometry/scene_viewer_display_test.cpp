// Display tests of the scene viewer's elements on Xvfb, in a main window whose central widget is
// the 3-D panel (a 640 x 480 graphics view), over a scene of the synthetic nodal clip analysed by
// its true steps with its "Original Camera Move" and an action stream group: the set viewer's
// background frames and its turn towards the middle one, the Direct Renderer's frames of the move
// against the clip's own frames, and the camera viewer's outline and drags. Grabs are saved.

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <osgDB/ReadFile>
#include <osgGA/CameraManipulator>
#include <string>
#include <vector>

#include "app/framework/controller.h"
#include "app/models/camera_move_node.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/osg_rotation.h"
#include "app/models/playable.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/clipgeometry/camera_frame_image_generator.h"
#include "app/views/clipgeometry/camera_viewer.h"
#include "app/views/clipgeometry/geometry_manager.h"
#include "app/views/clipgeometry/scene.h"
#include "app/views/clipgeometry/scene_viewer.h"
#include "app/views/clipgeometry/set_viewer.h"
#include "core/geometry/quaternion.h"
#include "testing/display.h"
#include "testing/nodal_scene.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::views {
namespace {

using core::geometry::Point3;
using core::geometry::Quaternion;

constexpr int kFrames = 10;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

double meanAbsoluteError(const osg::Image& a, const osg::Image& b) {
  if (a.s() != b.s() || a.t() != b.t() || a.s() == 0) return 1e9;
  const int ca = osg::Image::computeNumComponents(a.getPixelFormat());
  const int cb = osg::Image::computeNumComponents(b.getPixelFormat());
  double sum = 0.0;
  for (int row = 0; row < a.t(); ++row) {
    for (int column = 0; column < a.s(); ++column) {
      for (int c = 0; c < 3; ++c) {
        sum += std::abs(int(a.data(column, row)[c * (ca >= 3)]) -
                        int(b.data(column, row)[c * (cb >= 3)]));
      }
    }
  }
  return sum / (3.0 * a.s() * a.t());
}

QImage toQImage(const osg::Image& image) {
  QImage picture(image.s(), image.t(), QImage::Format_RGB888);
  const int channels = osg::Image::computeNumComponents(image.getPixelFormat());
  for (int row = 0; row < image.t(); ++row) {
    for (int column = 0; column < image.s(); ++column) {
      const unsigned char* p = image.data(column, row);
      picture.setPixel(column, image.t() - 1 - row,
                       qRgb(p[0], p[1 * (channels >= 3)], p[2 * (channels >= 3)]));
    }
  }
  return picture;
}

// The angle between the directions that two rotations give (0, 0, 1).
double angleBetweenTurns(const Quaternion& a, const Quaternion& b) {
  const Point3<double> z(0.0, 0.0, 1.0);
  const Point3<double> pa = a.rotate(z);
  const Point3<double> pb = b.rotate(z);
  const double cosine = std::clamp(core::geometry::dot(pa, pb), -1.0, 1.0);
  return std::acos(cosine);
}

class SceneOnScreen : public ::testing::Test {
 protected:
  SceneOnScreen() {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("scene viewer display test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir.path().string()));
    QSettings().clear();
    framework::Controller::setInstance(&controller);
    scene = std::make_shared<marquelle::testing::NodalScene>();
    marquelle::testing::NodalPose start;
    start.focalLength = 1.4;
    move = marquelle::testing::fillNodalScene(
        *scene,
        marquelle::testing::makeSteadyClip(kWidth, kHeight, kFrames, start, 0.09, 0.02, 0.01),
        source());
    window = std::make_unique<QMainWindow>();
    auto panel = std::make_unique<GeometryManager>();
    panel->setObjectName("scene");
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view = new qosgutil::QGLGraphicsView(panel.get());
    view->setObjectName("sceneGeometry");
    view->setFrameShape(QFrame::NoFrame);
    layout->addWidget(view);
    this->panel = panel.get();
    window->setCentralWidget(panel.release());
    window->resize(640 + 40, 480);
  }
  ~SceneOnScreen() override {
    window.reset();
    framework::Controller::setInstance(nullptr);
    QSettings().clear();
  }
  std::string source() const { return dir.file("source"); }

  bool show() {
    window->show();
    window->activateWindow();
    return panel->getScene() != nullptr && QTest::qWaitForWindowExposed(window.get()) &&
           marquelle::testing::waitForFrameAfter(*panel->getScene(), 0);
  }
  void select(framework::BaseNode* node) {
    panel->newSelection(node, previous);
    previous = node;
  }
  SceneViewer& sceneViewer() { return *panel->getSceneViewer(); }
  QWidget& viewport() { return *view->viewport(); }
  QImage drawAndGrab(const char* label) {
    if (!marquelle::testing::drawFrame(viewport(), *panel->getScene())) return {};
    const QImage grab = marquelle::testing::grabFromScreen(viewport());
    marquelle::testing::saveScreenshot(grab, label);
    return grab;
  }
  // Asks the move for its frame and draws until the Direct Renderer delivered it.
  osg::ref_ptr<osg::Image> renderMoveFrame(int frame) {
    int delivered = -1;
    const QMetaObject::Connection connection = QObject::connect(
        move.get(), &models::CameraMoveNode::imageRendered, [&delivered](int f) { delivered = f; });
    osg::ref_ptr<osg::Image> image = move->getFrameImage(frame);
    QElapsedTimer clock;
    clock.start();
    while (image == nullptr && clock.elapsed() < 60000) {
      viewport().update();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      if (delivered == frame) image = move->getFrameImage(frame);
    }
    QObject::disconnect(connection);
    return image;
  }

  marquelle::testing::TemporaryDirectory dir;
  framework::Controller controller{100};
  std::shared_ptr<marquelle::testing::NodalScene> scene;
  std::shared_ptr<models::CameraMoveNode> move;
  std::unique_ptr<QMainWindow> window;
  GeometryManager* panel = nullptr;
  qosgutil::QGLGraphicsView* view = nullptr;
  framework::BaseNode* previous = nullptr;
};

TEST_F(SceneOnScreen, TheSetShowsItsBackgroundFramesTurnedTowardsTheMiddleOne) {
  ASSERT_TRUE(show());
  scene->setBackgroundFrames({8, 2, 5});
  select(scene.get());
  SetViewer* set = sceneViewer().getSetViewer();
  ASSERT_NE(set->getScene(), nullptr);
  EXPECT_EQ(sceneViewer().getShownScenes(), std::vector<ClipGeometryScenePtr>{set->getScene()});
  for (int frame = 0; frame < kFrames; ++frame) {
    const bool background = frame == 8 || frame == 2 || frame == 5;
    EXPECT_EQ(set->getScene()->isFrameHidden(frame), !background) << frame;
  }
  // Nearest first, among the frames shown: the node's order.
  std::vector<int> shownOrder;
  for (const int frame : set->getScene()->getZOrder()) {
    if (!set->getScene()->isFrameHidden(frame)) shownOrder.push_back(frame);
  }
  EXPECT_EQ(shownOrder, (std::vector<int>{8, 2, 5}));
  EXPECT_EQ(set->getMiddleFrame(), 5);
  EXPECT_TRUE(set->isHomePending());
  ASSERT_NE(set->getToolBar(), nullptr);
  EXPECT_EQ(set->getToolBar()->windowTitle(), "Scene Tools");
  QStringList tools;
  for (QAction* action : set->getToolBar()->actions()) {
    if (!action->isSeparator()) tools << action->text();
  }
  EXPECT_EQ(tools, (QStringList{"Pointer", "Identify frame"}));

  // Wait for the images, then the view looks at frame 5 along its own axis.
  QElapsedTimer clock;
  clock.start();
  while (set->isLoadingFrames() && clock.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  const QImage grab = drawAndGrab("set_of_scene");
  ASSERT_FALSE(grab.isNull());
  EXPECT_FALSE(set->isHomePending());
  osg::Vec3d eye, centre, up;
  panel->getScene()->getCameraManipulator()->getHomePosition(eye, centre, up);
  osg::Quat turn;
  models::toOsgQuat(move->getRotation(5), turn);
  const osg::Vec3d axis = turn * osg::Vec3d(0, 0, 1);
  EXPECT_NEAR((centre - eye) * axis / (centre - eye).length(), 1.0, 1e-3);
  // The middle of the view shows a picture, not the background.
  EXPECT_FALSE(marquelle::testing::isNearColour(grab.pixel(320, 240), QColor(51, 51, 51), 4));

  // A camera move of the scene shows the same frames without turning the view.
  select(move.get());
  EXPECT_FALSE(set->isHomePending());
  EXPECT_FALSE(set->getScene()->isFrameHidden(8));
  // Editing the set shows the new one.
  scene->setBackgroundFrames({1, 3});
  EXPECT_FALSE(set->getScene()->isFrameHidden(1));
  EXPECT_FALSE(set->getScene()->isFrameHidden(3));
  EXPECT_TRUE(set->getScene()->isFrameHidden(8));
  // A frame outside the clip (a hand-edited project) is left out, not thrown out of the slot.
  scene->setBackgroundFrames({4, 40, -2});
  EXPECT_FALSE(set->getScene()->isFrameHidden(4));
  EXPECT_EQ(set->getMiddleFrame(), 4);
}

// The Direct Renderer's frame k of the "Original Camera Move" is the clip's own frame k where the
// set covers it: a wrong sign, axis or row order would turn or mirror it away.
TEST_F(SceneOnScreen, TheDirectRenderersMoveFramesMatchTheClipsFrames) {
  ASSERT_TRUE(show());
  std::vector<int> all;
  for (int frame = 0; frame < kFrames; ++frame) all.push_back(frame);
  scene->setBackgroundFrames(all);
  select(move.get());
  CameraFrameImageGenerator* generator = sceneViewer().getGenerator();
  ASSERT_EQ(generator->getNode(), move.get());
  ASSERT_TRUE(generator->isAttached());
  for (const int frame : {2, 7}) {
    SCOPED_TRACE(frame);
    const osg::ref_ptr<osg::Image> rendered = renderMoveFrame(frame);
    ASSERT_NE(rendered, nullptr);
    char name[32];
    std::snprintf(name, sizeof name, "/frame%04d.png", frame + 1);
    const osg::ref_ptr<osg::Image> original = osgDB::readImageFile(source() + name);
    ASSERT_NE(original, nullptr);
    marquelle::testing::saveScreenshot(toQImage(*rendered), "move_frame_" + std::to_string(frame));
    marquelle::testing::saveScreenshot(toQImage(*original), "clip_frame_" + std::to_string(frame));
    EXPECT_LT(meanAbsoluteError(*rendered, *original), 8.0);
    // Another frame of the clip differs by far more: the check tells frames apart.
    std::snprintf(name, sizeof name, "/frame%04d.png", (frame + 3) % kFrames + 1);
    const osg::ref_ptr<osg::Image> other = osgDB::readImageFile(source() + name);
    ASSERT_NE(other, nullptr);
    EXPECT_GT(meanAbsoluteError(*rendered, *other), 12.0);
  }
  // Leaving the move gives the panel its own scene back; the next frame frees the renderer's
  // frame-buffer object.
  select(nullptr);
  EXPECT_FALSE(generator->isAttached());
  EXPECT_EQ(panel->getScene()->getSceneData(), panel->getSceneGraph()->getRoot().get());
  EXPECT_FALSE(drawAndGrab("after_leaving_the_move").isNull());
}

}  // namespace
}  // namespace marquelle::app::views
