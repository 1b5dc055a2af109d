// Display tests of the scene viewer's elements on Xvfb, in a main window whose central widget is
// the 3-D panel (a 640 x 480 graphics view), over a scene of the synthetic nodal clip analysed by
// its true steps with its "Original Camera Move" and an action stream group: the set viewer's
// background frames and its turn towards the middle one, the Direct Renderer's frames of the move
// against the clip's own frames, and the camera viewer's outline and drags. Grabs are saved.

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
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
#include "app/models/clips/camera_move.h"
#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/playable.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/ui/tool_set.h"
#include "app/views/clipgeometry/action_viewer.h"
#include "app/views/clipgeometry/analysis_viewer.h"
#include "app/views/clipgeometry/camera_frame_image_generator.h"
#include "app/views/clipgeometry/camera_viewer.h"
#include "app/views/clipgeometry/frame_tools.h"
#include "app/views/clipgeometry/geometry_manager.h"
#include "app/views/clipgeometry/rolling_shutter_manipulator.h"
#include "app/views/clipgeometry/scene.h"
#include "app/views/clipgeometry/scene_viewer.h"
#include "app/views/clipgeometry/set_viewer.h"
#include "core/analyser/rolling_shutter_rotation.h"
#include "core/geometry/quaternion.h"
#include "core/geometry/region/boolean_operations.h"
#include "testing/display.h"
#include "testing/live_edit_nodes.h"
#include "testing/nodal_scene.h"
#include "testing/panel_view.h"
#include "testing/temporary_directory.h"
#include "testing/written_once.h"

namespace marquelle::app::views {
namespace {

using core::geometry::Point2;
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
    const marquelle::testing::NodalClipSpec spec =
        marquelle::testing::makeSteadyClip(kWidth, kHeight, kFrames, start, 0.09, 0.02, 0.01);
    // The same clip in every test: written once, copied for each.
    marquelle::testing::copyWrittenOnce(
        "scene viewer clip",
        [&](const std::string& folder) { marquelle::testing::writeClip(spec, folder); }, source());
    move = marquelle::testing::fillNodalSceneOfWrittenFrames(*scene, spec, source());
    window = std::make_unique<QMainWindow>();
    auto panel = std::make_unique<GeometryManager>();
    panel->setObjectName("scene");
    view = marquelle::testing::addPanelView(*panel);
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

  // The frames ask for their images in the first update traversal; wait for them all, then the
  // view looks at frame 5 along its own axis.
  ASSERT_TRUE(marquelle::testing::drawFrame(viewport(), *panel->getScene()));
  QElapsedTimer clock;
  clock.start();
  while (set->isLoadingFrames() && clock.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_FALSE(set->isLoadingFrames());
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

TEST_F(SceneOnScreen, TheSceneViewerDispatchesTheSelectionAndBuildsTheMenu) {
  ASSERT_TRUE(show());
  EXPECT_EQ(panel->getScene()->getCamera()->getCullMask(), 1u);
  EXPECT_EQ(panel->getScene()->getCamera()->getName(), "Main ");
  select(move.get());
  EXPECT_TRUE(sceneViewer().hasSceneAncestor());
  const std::vector<Scene::Child> before = panel->getSceneGraph()->getChildren();
  // The same node again: the composite keeps its very entries.
  int changes = 0;
  // Connected for as long as `changes` lives: the scene graph outlives this test's body.
  const QMetaObject::Connection counting = QObject::connect(
      panel->getSceneGraph(), &SceneGraphManager::updateDue, [&changes] { ++changes; });
  sceneViewer().setNode(move.get());
  QObject::disconnect(counting);
  EXPECT_EQ(changes, 0);
  ASSERT_EQ(panel->getSceneGraph()->getChildren().size(), before.size());
  EXPECT_EQ(panel->getSceneGraph()->getChildren().front().scene, before.front().scene);
  // Camera viewer's scene first (nearest), the set's last.
  EXPECT_EQ(before.front().scene, sceneViewer().getCameraViewer()->getScene());
  EXPECT_EQ(before.back().scene, sceneViewer().getSetViewer()->getScene());

  select(scene.get());
  EXPECT_TRUE(sceneViewer().hasSceneAncestor());
  // Outside every scene: nothing of the scene viewer's in the composite, and a menu with only
  // the Direct Renderer, without a separator before it.
  auto outside = std::make_shared<models::StreamsNode>(models::StreamsNode::Action);
  select(outside.get());
  EXPECT_FALSE(sceneViewer().hasSceneAncestor());
  EXPECT_TRUE(sceneViewer().getShownScenes().empty());
  select(nullptr);
  EXPECT_FALSE(sceneViewer().hasSceneAncestor());
  QMenu menu;
  EXPECT_TRUE(sceneViewer().addMenus(&menu, {}));
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_FALSE(menu.actions().front()->isSeparator());
  EXPECT_EQ(menu.actions().front()->menu()->title(), "Direct Renderer");
  // Under a move the camera viewer's actions come first, then a separator and the sub-menu.
  select(move.get());
  QMenu moveMenu;
  sceneViewer().addMenus(&moveMenu, {});
  ASSERT_GE(moveMenu.actions().size(), 3);
  EXPECT_TRUE(moveMenu.actions()[moveMenu.actions().size() - 2]->isSeparator());
  EXPECT_EQ(moveMenu.actions().back()->menu()->title(), "Direct Renderer");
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

// The same rotation, told by what it does to three directions.
bool sameTurn(const Quaternion& a, const Quaternion& b, double tolerance) {
  for (const Point3<double>& p :
       {Point3<double>(1, 0, 0), Point3<double>(0, 1, 0), Point3<double>(0, 0, 1)}) {
    const Point3<double> pa = a.rotate(p);
    const Point3<double> pb = b.rotate(p);
    if (std::abs(pa.mX - pb.mX) > tolerance || std::abs(pa.mY - pb.mY) > tolerance ||
        std::abs(pa.mZ - pb.mZ) > tolerance) {
      return false;
    }
  }
  return true;
}

class CameraOnScreen : public SceneOnScreen {
 protected:
  CameraViewer& camera() { return *sceneViewer().getCameraViewer(); }
  models::Playable* player(models::CameraMoveNode& node) {
    return models::findPlayable(node.getVideoClipModel());
  }
  // Moves the move's player to the frame and waits until the camera viewer follows.
  bool goTo(models::CameraMoveNode& node, int frame) {
    models::Playable* playable = player(node);
    if (playable == nullptr) return false;
    playable->seek(frame, true, true);
    QElapsedTimer clock;
    clock.start();
    while (camera().getCurrentFrame() != frame && clock.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return camera().getCurrentFrame() == frame;
  }
  std::vector<Quaternion> controlRotations(const models::CameraMoveNode& node) {
    std::vector<Quaternion> rotations;
    for (int i = 0; i < node.getControlFrameCount(); ++i) {
      rotations.push_back(const_cast<models::CameraMoveNode&>(node).getControlFrameRotation(i));
    }
    return rotations;
  }
  // The dragged transform of the current frame relative to its predecessor, turned further by
  // the change.
  osg::Matrixd draggedBy(const Quaternion& change, int frame) {
    const Quaternion before =
        frame > 0 ? move->getRotationBetween(frame - 1, frame) : move->getControlFrameRotation(0);
    osg::Quat quat;
    models::toOsgQuat(change * before, quat);
    return osg::Matrixd::rotate(quat);
  }
  template <class Kind>
  std::shared_ptr<Kind> lastCommand() {
    return std::dynamic_pointer_cast<Kind>(controller.getUndoCommand());
  }
};

TEST_F(CameraOnScreen, TheMovesOutlineIsNearestAndBlueOnAControlFrame) {
  ASSERT_TRUE(show());
  scene->setBackgroundFrames({3, 4, 5});
  select(move.get());
  ASSERT_EQ(camera().getCameraMoveNode(), move.get());
  ASSERT_NE(camera().getScene(), nullptr);
  const std::vector<Scene::Child>& children = panel->getSceneGraph()->getChildren();
  ASSERT_GE(children.size(), 2u);
  EXPECT_EQ(children.front().scene, camera().getScene());
  EXPECT_EQ(children.back().scene, sceneViewer().getSetViewer()->getScene());
  ASSERT_TRUE(goTo(*move, 4));
  ASSERT_FALSE(drawAndGrab("outline_on_control_frame_4").isNull());
  EXPECT_FALSE(camera().getScene()->isFrameHidden(4));
  EXPECT_EQ(camera().getScene()->getFrameColour(4), osg::Vec4f(0, 0, 1, 1));
  EXPECT_EQ(camera().getScene()->getFrameNodeMask(4), 1u);
  EXPECT_TRUE(camera().hasCurrentFrame(nullptr));
  // Every frame of the original move is a control frame: its neighbours are the next and previous.
  int index = -1;
  EXPECT_TRUE(camera().getNext(index));
  EXPECT_EQ(index, 5);
  EXPECT_TRUE(camera().getPrevious(index));
  EXPECT_EQ(index, 3);
  // The outline follows the move.
  ASSERT_TRUE(goTo(*move, 6));
  ASSERT_FALSE(drawAndGrab("outline_on_control_frame_6").isNull());
  EXPECT_FALSE(camera().getScene()->isFrameHidden(6));
  EXPECT_TRUE(camera().getScene()->isFrameHidden(4));

  // Between control frames it is green, and the tools have nothing to turn.
  auto plain = std::make_shared<models::CameraMoveNode>(kWidth, kHeight, 5, 1.4, 25.0);
  scene->addChild(plain);
  select(plain.get());
  ASSERT_TRUE(goTo(*plain, 2));
  ASSERT_FALSE(drawAndGrab("outline_between_control_frames").isNull());
  EXPECT_EQ(camera().getScene()->getFrameColour(2), osg::Vec4f(0, 1, 0, 1));
  EXPECT_FALSE(camera().hasCurrentFrame(nullptr));
  // From between them the neighbours are the move's first and last control frames.
  ASSERT_EQ(plain->getControlFrameCount(), 2);
  EXPECT_TRUE(camera().getNext(index));
  EXPECT_EQ(index, plain->getControlFramePosition(1));
  EXPECT_TRUE(camera().getPrevious(index));
  EXPECT_EQ(index, plain->getControlFramePosition(0));
  const std::vector<Quaternion> before = controlRotations(*plain);
  osg::Quat quarter(0.1, osg::Vec3d(0, 1, 0));
  EXPECT_FALSE(camera().rotateFrames(osg::Matrixd::rotate(quarter), 1));
  EXPECT_FALSE(camera().zoomFrames(osg::Matrixd::translate(0, 0, 2.0), false));
  EXPECT_EQ(controller.getUndoCommand(), nullptr);
  for (int i = 0; i < plain->getControlFrameCount(); ++i) {
    EXPECT_TRUE(sameTurn(before[i], plain->getControlFrameRotation(i), 1e-12));
    EXPECT_EQ(plain->getControlFrameFocalLength(i), 1.4);
  }
}

TEST_F(CameraOnScreen, ATurnChangesTheControlFrameOrAllOfThemByTheSameChange) {
  ASSERT_TRUE(show());
  select(move.get());
  ASSERT_TRUE(goTo(*move, 1));
  const std::vector<Quaternion> before = controlRotations(*move);
  const Quaternion change(Point3<double>(0.2, 1.0, 0.1), 0.05);
  ASSERT_TRUE(camera().rotateFrames(draggedBy(change, 1), 1));
  auto command = lastCommand<models::commands::RotateVirtualFrameCmd>();
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->getValues().size(), 1u);
  EXPECT_EQ(command->getValues().begin()->first, 1);
  for (int i = 0; i < move->getControlFrameCount(); ++i) {
    EXPECT_EQ(sameTurn(before[i], move->getControlFrameRotation(i), 1e-9), i != 1) << i;
  }
  const Quaternion turnOfOne =
      core::geometry::relativeRotation(before[1], move->getControlFrameRotation(1));
  controller.undo();
  EXPECT_TRUE(sameTurn(before[1], move->getControlFrameRotation(1), 1e-9));

  // Adjust-all: one command over every control frame, each turned by the same change.
  camera().getAdjustAllAction()->setChecked(true);
  ASSERT_TRUE(camera().rotateFrames(draggedBy(change, 1), 1));
  command = lastCommand<models::commands::RotateVirtualFrameCmd>();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(static_cast<int>(command->getValues().size()), move->getControlFrameCount());
  for (int i = 0; i < move->getControlFrameCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(sameTurn(before[i], move->getControlFrameRotation(i), 1e-6));
    EXPECT_TRUE(
        sameTurn(core::geometry::relativeRotation(before[i], move->getControlFrameRotation(i)),
                 turnOfOne, 1e-9));
  }
  // With adjust-all the last frame is outlined too, in dark blue.
  ASSERT_FALSE(drawAndGrab("adjust_all").isNull());
  EXPECT_FALSE(camera().getScene()->isFrameHidden(kFrames - 1));
  EXPECT_EQ(camera().getScene()->getFrameColour(kFrames - 1), osg::Vec4f(0, 0, 0.5f, 1));
}

TEST_F(CameraOnScreen, AZoomAddsItsChangeAtItsEndAndNeverThroughTheEye) {
  ASSERT_TRUE(show());
  select(move.get());
  ASSERT_TRUE(goTo(*move, 2));
  const double focal = move->getFocalLength(2);
  const double neighbour = move->getControlFrameFocalLength(3);
  // The steps of the drag issue nothing.
  EXPECT_FALSE(camera().zoomFrames(osg::Matrixd::translate(0, 0, focal + 0.5), true));
  EXPECT_EQ(controller.getUndoCommand(), nullptr);
  ASSERT_TRUE(camera().zoomFrames(osg::Matrixd::translate(0, 0, focal + 0.5), false));
  auto command = lastCommand<models::commands::SetFocalLengthCmd>();
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->getValues().size(), 1u);
  EXPECT_NEAR(move->getControlFrameFocalLength(2), focal + 0.5, 1e-9);
  EXPECT_EQ(move->getControlFrameFocalLength(3), neighbour);

  // A zoom that would leave a focal length at or below 0 is refused and changes nothing.
  controller.undo();
  EXPECT_FALSE(camera().zoomFrames(osg::Matrixd::translate(0, 0, 0.0), false));
  EXPECT_NEAR(move->getControlFrameFocalLength(2), focal, 1e-12);

  camera().getAdjustAllAction()->setChecked(true);
  std::vector<double> focals;
  for (int i = 0; i < move->getControlFrameCount(); ++i)
    focals.push_back(move->getControlFrameFocalLength(i));
  ASSERT_TRUE(camera().zoomFrames(osg::Matrixd::translate(0, 0, focal + 0.5), false));
  for (int i = 0; i < move->getControlFrameCount(); ++i) {
    EXPECT_NEAR(move->getControlFrameFocalLength(i), focals[i] + 0.5, 1e-9) << i;
  }
}

// A shown move deleted (the panel's selection goes with it), the deletion undone and redone:
// the viewers touch no freed node (ASan).
TEST_F(CameraOnScreen, AShownMoveThatIsDeletedIsForgotten) {
  ASSERT_TRUE(show());
  auto plain = std::make_shared<models::CameraMoveNode>(kWidth, kHeight, 5, 1.4, 25.0);
  scene->addChild(plain);
  select(plain.get());
  ASSERT_TRUE(goTo(*plain, 4));
  ASSERT_FALSE(drawAndGrab("before_deletion").isNull());
  scene->removeChild(plain);
  plain.reset();
  previous = nullptr;
  EXPECT_EQ(camera().getCameraMoveNode(), nullptr);
  EXPECT_EQ(camera().getScene(), nullptr);
  EXPECT_EQ(sceneViewer().getGenerator()->getNode(), nullptr);
  ASSERT_FALSE(drawAndGrab("after_deletion").isNull());
  select(move.get());
  ASSERT_TRUE(goTo(*move, 3));
  ASSERT_FALSE(drawAndGrab("another_move").isNull());
}

// Two action streams in the scene's action group, each with control frames at clip frames 2 and
// 7 holding the same rectangle: "left" at (20, 20) and "right" at (80, 40), 30 px square.
class ActionOnScreen : public SceneOnScreen {
 protected:
  ActionOnScreen() {
    actions = std::dynamic_pointer_cast<models::StreamsNode>(scene->child(0));
    left = addStream(core::geometry::Rectangle<int>(20, 20, 30, 30));
    right = addStream(core::geometry::Rectangle<int>(80, 40, 30, 30));
  }
  std::shared_ptr<models::StreamNode> addStream(const core::geometry::Rectangle<int>& rectangle) {
    auto stream = std::make_shared<models::StreamNode>(models::StreamNode::Linear);
    actions->addChild(stream);
    for (const int frame : {2, 7}) {
      auto control = std::make_shared<models::ControlFrameNode>(frame);
      control->addShape(models::RectangleSubject(rectangle));
      stream->addChild(control);
    }
    return stream;
  }
  ActionViewer& action() { return *sceneViewer().getActionViewer(); }
  static core::geometry::region::Region square(int x, int y) {
    return core::geometry::region::Region(core::geometry::Rectangle<int>(x, y, 30, 30));
  }
  // Whether the regions cover the same pixels of the clip.
  static bool samePixels(const core::geometry::region::Region& a,
                         const core::geometry::region::Region& b) {
    for (int y = 0; y < kHeight; y += 2) {
      for (int x = 0; x < kWidth; x += 2) {
        if (a.contains(Point2<double>(x + 0.5, y + 0.5)) !=
            b.contains(Point2<double>(x + 0.5, y + 0.5))) {
          return false;
        }
      }
    }
    return true;
  }
  bool seekClip(int frame) {
    models::Playable* player = models::findPlayable(scene->getVideoClipModel());
    if (player == nullptr) return false;
    player->seek(frame, true, true);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (action().getFrameRegions().count(frame) == 1) return true;
    }
    return false;
  }

  std::shared_ptr<models::StreamsNode> actions;
  std::shared_ptr<models::StreamNode> left;
  std::shared_ptr<models::StreamNode> right;
};

TEST_F(ActionOnScreen, AStreamShowsItsRegionAndTheGroupTheUnion) {
  ASSERT_TRUE(show());
  scene->setBackgroundFrames({1, 2, 3});
  select(left.get());
  ASSERT_EQ(action().getStreamsNode(), actions.get());
  ASSERT_TRUE(seekClip(2));
  ASSERT_EQ(action().getFrameRegions().size(), 1u);
  EXPECT_TRUE(samePixels(action().getFrameRegions().at(2), square(20, 20)));
  EXPECT_FALSE(action().getScene()->isFrameHidden(2));
  EXPECT_TRUE(action().getScene()->isFrameHidden(3));
  // Merged by default: the background scenes come first, the action scenes after them.
  EXPECT_EQ(sceneViewer().getShownScenes(),
            (std::vector<ClipGeometryScenePtr>{
                sceneViewer().getSetViewer()->getScene(), action().getBackgroundScene(),
                action().getCameraBackgroundScene(), action().getScene(),
                action().getCameraActionScene()}));
  ASSERT_FALSE(drawAndGrab("left_stream_at_frame_2").isNull());

  select(actions.get());
  ASSERT_TRUE(seekClip(2));
  EXPECT_TRUE(samePixels(action().getFrameRegions().at(2),
                         core::geometry::region::unionOf(square(20, 20), square(80, 40))));
  ASSERT_FALSE(drawAndGrab("action_group_at_frame_2").isNull());

  // Merged: the background is cut to the action's bounds grown by 30 px, transparent outside
  // the action.
  const FramePtr frame = action().getBackgroundScene()->getFrame(2);
  core::geometry::region::Region region;
  AlphaMap alphas;
  ASSERT_TRUE(action().getBackgroundFrameRegion(frame, region, alphas, false));
  const core::geometry::Rectangle<int> bounds = region.getBounds();
  EXPECT_GE(bounds.mX, 20 - 30);
  EXPECT_GE(bounds.mY, 20 - 30);
  EXPECT_LE(bounds.mX + bounds.mWidth, 110 + 30);
  EXPECT_LE(bounds.mY + bounds.mHeight, 70 + 30);
  const core::geometry::region::Region& act = action().getFrameRegions().at(2);
  int transparent = 0;
  for (const auto& polygon : region) {
    for (const auto& vertex : polygon) {
      const bool inside = act.containsPoint(vertex, true);
      const auto found = alphas.find(vertex);
      EXPECT_EQ(found != alphas.end() && found->second == 0.0f, !inside);
      transparent += inside ? 0 : 1;
    }
  }
  EXPECT_GT(transparent, 0);

  // Show unchecks merge; the extra frames alternate after and before the frame.
  action().getShowAction()->trigger();
  EXPECT_FALSE(action().getMergeAction()->isChecked());
  action().showExtraBackgroundStep(2);
  action().showExtraBackgroundFrames(4);
  EXPECT_EQ(action().getExtraFrames(5), (std::vector<int>{7, 3, 9, 1}));
  EXPECT_EQ(action().getExtraFrames(8), (std::vector<int>{6, 4, 2, 0}));
  action().showExtraBackgroundStep(3);
  EXPECT_EQ(action().getExtraFrames(5), (std::vector<int>{8, 2}));
  ASSERT_TRUE(seekClip(2));
  EXPECT_FALSE(action().getBackgroundScene()->isFrameHidden(5));
  EXPECT_FALSE(action().getBackgroundScene()->isFrameHidden(8));
  ASSERT_FALSE(drawAndGrab("shown_with_extra_frames").isNull());
  // And merge unchecks show again.
  action().getMergeAction()->trigger();
  EXPECT_TRUE(action().getMergeAction()->isChecked());
  EXPECT_FALSE(action().getShowAction()->isChecked());
}

TEST_F(ActionOnScreen, InAMoveStreamsOfOneClipFrameGiveOneUnitedEntry) {
  ASSERT_TRUE(show());
  select(move.get());
  ASSERT_EQ(action().getStreamsNode(), actions.get());
  action().prepareCameraFrame(7, true);
  ASSERT_EQ(action().getCameraFrameRegions().size(), 1u);
  EXPECT_TRUE(samePixels(action().getCameraFrameRegions().at(7),
                         core::geometry::region::unionOf(square(20, 20), square(80, 40))));
  EXPECT_FALSE(action().getCameraActionScene()->isFrameHidden(7));
  EXPECT_EQ(action().getCameraActionScene()->getFrameNodeMask(7), 2u);

  // The move's background clip is rendered without the action: entering and leaving it drop
  // the move's rendered frames.
  auto background = std::make_shared<models::BackgroundClipNode>();
  move->addChild(background);
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(kWidth, kHeight, 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
  move->postRenderedImage(*image, 3);
  select(background.get());
  EXPECT_EQ(action().getStreamsNode(), nullptr);
  sceneViewer().getGenerator()->setEnabled(false);
  EXPECT_EQ(move->getFrameImage(3), nullptr);
  move->postRenderedImage(*image, 3);
  select(move.get());
  EXPECT_EQ(move->getFrameImage(3), nullptr);
  sceneViewer().getGenerator()->setEnabled(true);

  // The action group deleted while the move is shown: no action, nothing thrown.
  scene->removeChild(actions);
  actions.reset();
  left.reset();
  right.reset();
  EXPECT_EQ(action().getStreamsNode(), nullptr);
  action().prepareCameraFrame(7, true);
  action().handleCameraFrameChanged();
  select(nullptr);
  select(move.get());
  EXPECT_EQ(action().getStreamsNode(), nullptr);
  ASSERT_FALSE(drawAndGrab("move_without_action").isNull());
}

// The analysis viewer of a rolling-shutter node over four analysed frames: the manipulator's
// handles are reached by pointer events at their places on the screen.
class RollingShutterOnScreen : public SceneOnScreen {
 protected:
  // The panel goes before the analysis's frames and nodes.
  ~RollingShutterOnScreen() override {
    window.reset();
    models::BaseMovieNode::setFrameSelectionGetter({});
  }
  // The node shown in adjustment mode with frames 0 and 1 selected, frame 1 current: where the
  // frame tools, and the slices, work.
  bool showNode() {
    models::VideoClipModel* clip = nodes.mAnalysis->getVideoClipModel();
    selection = std::make_shared<QItemSelectionModel>(clip);
    models::BaseMovieNode::setFrameSelectionGetter([this] { return selection; });
    select(nodes.mNode.get());
    if (panel->getAnalysisViewer() == nullptr) return false;
    analysisViewer().getAdjustmentModeAction()->trigger();
    selection->select(QItemSelection(clip->index(0, 0), clip->index(1, 0)),
                      QItemSelectionModel::ClearAndSelect);
    return analysisViewer().getRollingShutterManipulator() != nullptr && showFrame(1);
  }
  AnalysisViewer& analysisViewer() { return *panel->getAnalysisViewer(); }
  RollingShutterManipulator& manipulator() {
    return *analysisViewer().getRollingShutterManipulator();
  }
  bool showFrame(int frame) {
    models::Playable* player = analysisViewer().getPlayable();
    if (player == nullptr) return false;
    player->seek(frame, true, true);
    QElapsedTimer clock;
    clock.start();
    while (analysisViewer().getCurrentFrame() != frame && clock.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return analysisViewer().getCurrentFrame() == frame &&
           marquelle::testing::drawFrame(viewport(), *panel->getScene());
  }
  // Where the handle's icon shows, in normalised view coordinates.
  osg::Vec2 handleAt(int frame, int slice, bool move) {
    osg::Group* handles = manipulator().getFrameSwitch(frame)->getChild(1)->asGroup();
    osg::Node* handle = handles->getChild(2 * slice + (move ? 0 : 1));
    const osg::MatrixList above = handles->getWorldMatrices();
    const osg::Vec3 world =
        handle->getBound().center() * (above.empty() ? osg::Matrixd() : above[0]);
    osg::Camera* camera = panel->getScene()->getCamera();
    const osg::Vec3 ndc = world * camera->getViewMatrix() * camera->getProjectionMatrix();
    return {ndc.x(), ndc.y()};
  }
  bool send(osgGA::GUIEventAdapter::EventType type, const osg::Vec2& at, int modifiers = 0) {
    // In the panel's own input range and orientation, which the view's picking reads from its
    // event queue.
    const osgGA::GUIEventAdapter* state =
        panel->getScene()->getEventQueue()->getCurrentEventState();
    osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter(*state);
    event->setEventType(type);
    // Window pixels, which the view's picking takes as such when the state names the window.
    const osg::Viewport* viewport = panel->getScene()->getCamera()->getViewport();
    const double width = viewport->width();
    const double height = viewport->height();
    const bool down =
        state->getMouseYOrientation() == osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS;
    event->setInputRange(0, 0, width, height);
    event->setX((at.x() + 1.0) * 0.5 * width);
    event->setY((down ? 1.0 - at.y() : 1.0 + at.y()) * 0.5 * height);
    event->setButton(osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    event->setModKeyMask(modifiers);
    event->setTime(time += 0.05);
    events.push_back(event);
    osgViewer::Viewer& viewer = *panel->getScene();
    return manipulator().handle(*event, viewer);
  }
  std::vector<Quaternion> slices(int frame) {
    std::vector<Quaternion> rotations;
    const int number = analysisViewer().getScene()->getClipModel()->getSourceFrameIndex(frame) + 1;
    const auto& model = nodes.mAnalysis->getAnalysisResults().getRollingShutterRotation(number);
    for (int i = 0; i < model.getSliceCount(); ++i) rotations.push_back(model.getSliceRotation(i));
    return rotations;
  }

  marquelle::testing::RollingShutterAnalysis nodes{controller};
  std::shared_ptr<QItemSelectionModel> selection;
  std::vector<osg::ref_ptr<osgGA::GUIEventAdapter>> events;
  double time = 1.0;
};

TEST_F(RollingShutterOnScreen, HandlesTurnOneSliceOrSpreadOverAllAsOneCommand) {
  ASSERT_TRUE(show());
  ASSERT_TRUE(showNode());
  const int count = manipulator().getSliceCount(1);
  ASSERT_GT(count, 2);
  EXPECT_EQ(analysisViewer().getCurrentFrame(), 1);
  EXPECT_TRUE(analysisViewer().hasCurrentFrame(nullptr));
  EXPECT_TRUE(analysisViewer().isPointerToolSelected());
  ASSERT_TRUE(manipulator().isActiveFor(1));
  EXPECT_TRUE(manipulator().getFrameSwitch(1)->getValue(0));
  EXPECT_FALSE(manipulator().getFrameSwitch(0)->getValue(0));
  ASSERT_FALSE(drawAndGrab("slices_of_frame_1").isNull());

  // Hovering the ends shows the move and the tilt cursors.
  const int slice = 1;
  EXPECT_TRUE(send(osgGA::GUIEventAdapter::MOVE, handleAt(1, slice, true)));
  EXPECT_EQ(manipulator().getHoveredSlice(), slice);
  EXPECT_EQ(viewport().cursor().shape(), Qt::BitmapCursor);
  const QPixmap moveCursor = viewport().cursor().pixmap();
  EXPECT_TRUE(send(osgGA::GUIEventAdapter::MOVE, handleAt(1, slice, false)));
  EXPECT_NE(viewport().cursor().pixmap().toImage(), moveCursor.toImage());

  // A tilt drag turns that slice only, about the frame's z axis.
  const std::vector<Quaternion> before = slices(1);
  const osg::Vec2 tilt = handleAt(1, slice, false);
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::PUSH, tilt));
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::DRAG, tilt + osg::Vec2(0.0f, 0.05f)));
  // A jump of half the view or more changes nothing.
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::DRAG, tilt + osg::Vec2(0.0f, 0.7f)));
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::RELEASE, tilt + osg::Vec2(0.0f, 0.7f)));
  auto command = std::dynamic_pointer_cast<models::commands::SetAnalysisResultsCmd>(
      controller.getUndoCommand());
  ASSERT_NE(command, nullptr);
  const std::vector<Quaternion> after = slices(1);
  ASSERT_EQ(after.size(), before.size());
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(sameTurn(before[i], after[i], 1e-12), i != slice) << i;
  }
  Point3<double> axis;
  double angle = 0.0;
  core::geometry::relativeRotation(before[slice], after[slice]).getAxisAngle(axis, angle);
  EXPECT_GT(angle, 1e-4);
  EXPECT_NEAR(std::abs(axis.mZ), 1.0, 1e-6);
  controller.undo();
  for (int i = 0; i < count; ++i) EXPECT_TRUE(sameTurn(before[i], slices(1)[i], 1e-12)) << i;

  // Shift on the last slice's move handle spreads the turn over every slice.
  const osg::Vec2 last = handleAt(1, count - 1, true);
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::MOVE, last));
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::PUSH, last));
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::DRAG, last + osg::Vec2(0.04f, 0.02f),
                   osgGA::GUIEventAdapter::MODKEY_SHIFT));
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::RELEASE, last + osg::Vec2(0.04f, 0.02f)));
  const std::vector<Quaternion> spread = slices(1);
  int changed = 0;
  for (int i = 0; i < count; ++i) changed += sameTurn(before[i], spread[i], 1e-9) ? 0 : 1;
  EXPECT_GE(changed, count - 1);

  // Another tool selected: no lines, no handles, the pointer left alone.
  ui::ToolSet* tools = analysisViewer().getToolSet();
  ASSERT_NE(tools, nullptr);
  tools->selectTool(std::static_pointer_cast<ui::Tool>(analysisViewer().getMoveTool()));
  ASSERT_FALSE(drawAndGrab("move_tool_selected").isNull());
  EXPECT_FALSE(manipulator().getFrameSwitch(1)->getValue(0));
  EXPECT_FALSE(send(osgGA::GUIEventAdapter::MOVE, handleAt(1, slice, true)));
}

// The manipulator dropped mid-drag (the node deselected): the clip shows the node's own results
// again, not the working copy.
TEST_F(RollingShutterOnScreen, AManipulatorThatGoesMidDragGivesTheClipItsResultsBack) {
  ASSERT_TRUE(show());
  ASSERT_TRUE(showNode());
  ASSERT_GT(manipulator().getSliceCount(1), 1);
  models::CameraMove* cameraMove = analysisViewer().getScene()->getClipModel()->getCameraMove();
  ASSERT_NE(cameraMove, nullptr);
  const Point2<double> corner(10.0, 10.0);
  const Point2<double> original = cameraMove->correctPoint(1, corner);
  const osg::Vec2 tilt = handleAt(1, 0, false);
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::MOVE, tilt));
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::PUSH, tilt));
  ASSERT_TRUE(send(osgGA::GUIEventAdapter::DRAG, tilt + osg::Vec2(0.0f, 0.1f)));
  ASSERT_TRUE(manipulator().isDragging());
  const Point2<double> live = cameraMove->correctPoint(1, corner);
  EXPECT_GT(std::abs(live.mX - original.mX) + std::abs(live.mY - original.mY), 1e-6);
  analysisViewer().removeRollingShutterManipulator();
  const Point2<double> back = cameraMove->correctPoint(1, corner);
  EXPECT_NEAR(back.mX, original.mX, 1e-9);
  EXPECT_NEAR(back.mY, original.mY, 1e-9);
  EXPECT_EQ(controller.getUndoCommand(), nullptr);
}

}  // namespace
}  // namespace marquelle::app::views
