#include "app/osggui/viewfinder_controller.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <osg/observer_ptr>
#include <osgUtil/UpdateVisitor>

#include "testing/toolkit_scene.h"

namespace marquelle::app::osggui {
namespace {

using Adapter = osgGA::GUIEventAdapter;
using Strings = std::vector<std::string>;

// An 800 x 600 view whose overlay camera the controller drives, home at (400, 300) shown in the
// middle.
class Viewfinder : public ::testing::Test {
 protected:
  Viewfinder()
      : scene(800, 600), handler(new EventHandler(&scene.viewer(), &scene.overlay())) {
    controller = new ViewfinderController(&scene.overlay(), osg::Vec2(400, 300),
                                          osg::Vec2(0.5f, 0.5f), handler.get());
  }

  // One update traversal of the camera, as each frame runs it.
  void update() {
    osg::ref_ptr<osgUtil::UpdateVisitor> visitor = new osgUtil::UpdateVisitor;
    scene.overlay().accept(*visitor);
  }
  bool deliver(const osg::ref_ptr<Adapter>& event) {
    return handler->handle(*event, scene.adapter());
  }
  void expectShown(const std::vector<double>& expected) {
    const std::vector<double> actual = shown();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(expected[i], actual[i], 1e-6) << "side " << i;
  }
  // The projection's rectangle: left, right, bottom, top.
  std::vector<double> shown() {
    double left, right, bottom, top, zNear, zFar;
    EXPECT_TRUE(scene.overlay().getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar));
    return {left, right, bottom, top};
  }
  // The scene point shown at window position (x, y), y from the bottom.
  osg::Vec2 sceneAt(float x, float y) {
    const std::vector<double> r = shown();
    return osg::Vec2(static_cast<float>(r[0] + (r[1] - r[0]) * x / scene.width()),
                     static_cast<float>(r[2] + (r[3] - r[2]) * y / scene.height()));
  }
  osg::ref_ptr<Adapter> doubleClick(float x, float y, int modifiers = 0) {
    osg::ref_ptr<Adapter> event = scene.event(Adapter::DOUBLECLICK, x, y);
    event->setButton(Adapter::LEFT_MOUSE_BUTTON);
    event->setModKeyMask(modifiers);
    return event;
  }

  testing::ToolkitScene scene;
  osg::ref_ptr<EventHandler> handler;
  osg::ref_ptr<ViewfinderController> controller;
};

TEST_F(Viewfinder, TheFirstUpdateShowsHomeAtTheAnchorOneViewportPixelPerUnit) {
  EXPECT_DOUBLE_EQ(1, controller->getScale());
  update();
  EXPECT_EQ(osg::Vec2(800, 600), controller->getViewportSize());
  expectShown({0, 800, 0, 600});
  controller->setAnchor(osg::Vec2(0.25f, 1.0f));
  controller->setScale(2);
  update();
  expectShown({0, 1600, -900, 300});
  // The depth range is kept.
  double left, right, bottom, top, zNear, zFar;
  scene.overlay().getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar);
  EXPECT_NEAR(0, zNear, 1e-9);
  EXPECT_NEAR(1, zFar, 1e-9);
}

TEST_F(Viewfinder, AZoomStepsOnceAtOnceAndOncePerFrameThenEndsTheAnimation) {
  update();
  controller->startZoomIn(5);
  EXPECT_DOUBLE_EQ(1 / 1.05, controller->getScale());
  EXPECT_TRUE(controller->isZooming());
  // A second start in the same direction changes nothing.
  controller->startZoomIn(5);
  EXPECT_DOUBLE_EQ(1 / 1.05, controller->getScale());
  for (int frame = 0; frame < 5; ++frame) update();
  EXPECT_NEAR(0.7462, controller->getScale(), 5e-5);
  EXPECT_NEAR(std::pow(1.05, -6), controller->getScale(), 1e-12);
  EXPECT_FALSE(controller->isZooming());
  EXPECT_TRUE(scene.viewer().continuousUpdates.empty());
  // The sixth frame ends it and switches continuous update off.
  update();
  EXPECT_EQ((Strings{"off"}), scene.viewer().continuousUpdates);
  EXPECT_NEAR(std::pow(1.05, -6), controller->getScale(), 1e-12);
  EXPECT_NEAR(800 * std::pow(1.05, -6), shown()[1] - shown()[0], 1e-9);

  // Stopped half-way from outside (the zoom action given again during the animation).
  controller->startZoomOut(5);
  update();
  update();
  ASSERT_TRUE(controller->isZooming());
  controller->stopZooming();
  EXPECT_FALSE(controller->isZooming());
  EXPECT_EQ((Strings{"off", "off"}), scene.viewer().continuousUpdates);
  const double stopped = controller->getScale();
  update();
  EXPECT_DOUBLE_EQ(stopped, controller->getScale());
  EXPECT_NEAR(std::pow(1.05, -3), stopped, 1e-12);

  // A press during the animation ends it at once.
  controller->startZoomIn(5);
  EXPECT_TRUE(deliver(scene.press(10, 10)));
  EXPECT_FALSE(controller->isZooming());
  deliver(scene.release(10, 10));
  // Home: scale 1, home centre and anchor.
  controller->home();
  update();
  expectShown({0, 800, 0, 600});
}

TEST_F(Viewfinder, AZoomStartedTheOtherWayTakesOverTheAnimation) {
  update();
  controller->startZoomIn(5);
  controller->startZoomOut(5);
  EXPECT_NEAR(1, controller->getScale(), 1e-12);
  for (int frame = 0; frame < 5; ++frame) update();
  EXPECT_NEAR(std::pow(1.05, 5), controller->getScale(), 1e-12);
}

TEST_F(Viewfinder, AWheelZoomsAboutThePointerWhichStaysUnderIt) {
  update();
  struct Case {
    const char* what;
    Adapter::MouseYOrientation orientation;
    float y;  // the window position of 150 pixels from the top
  };
  const Case cases[] = {
      {"y upwards, as the viewer hands events on", Adapter::Y_INCREASING_UPWARDS, 450},
      {"y downwards", Adapter::Y_INCREASING_DOWNWARDS, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller->home();
    update();
    const osg::Vec2 before = sceneAt(200, 450);
    osg::ref_ptr<Adapter> wheel = scene.scroll(Adapter::SCROLL_UP, 200, c.y);
    wheel->setMouseYOrientation(c.orientation);
    EXPECT_TRUE(deliver(wheel));
    EXPECT_EQ("off", scene.adapter().continuousUpdates.back());
    EXPECT_FLOAT_EQ(0.25f, controller->getAnchor().x());
    EXPECT_FLOAT_EQ(0.75f, controller->getAnchor().y());
    EXPECT_DOUBLE_EQ(1 / 1.05, controller->getScale());
    EXPECT_FALSE(controller->isZooming());
    update();
    const osg::Vec2 after = sceneAt(200, 450);
    EXPECT_NEAR(before.x(), after.x(), 1e-3);
    EXPECT_NEAR(before.y(), after.y(), 1e-3);
    // The centre is the point under the pointer.
    EXPECT_NEAR(before.x(), controller->getCentre().x(), 1e-3);
    EXPECT_NEAR(before.y(), controller->getCentre().y(), 1e-3);
  }

  // On the viewport's edge (x = 0) the zoom keeps the centre and the anchor; down zooms out.
  controller->home();
  update();
  EXPECT_TRUE(deliver(scene.scroll(Adapter::SCROLL_DOWN, 0, 300)));
  EXPECT_EQ(osg::Vec2(400, 300), controller->getCentre());
  EXPECT_EQ(osg::Vec2(0.5f, 0.5f), controller->getAnchor());
  EXPECT_DOUBLE_EQ(1.05, controller->getScale());
  // Sideways motions count as in and out; none is no zoom.
  EXPECT_TRUE(deliver(scene.scroll(Adapter::SCROLL_RIGHT, 0, 300)));
  EXPECT_DOUBLE_EQ(1.0, controller->getScale());
  EXPECT_FALSE(deliver(scene.scroll(Adapter::SCROLL_NONE, 0, 300)));
}

TEST_F(Viewfinder, ADoubleClickZoomsAboutThePointerInAnAnimationShiftOutwards) {
  update();
  EXPECT_TRUE(deliver(doubleClick(600, 300)));
  EXPECT_EQ("on", scene.adapter().continuousUpdates.back());
  EXPECT_DOUBLE_EQ(1 / 1.05, controller->getScale());
  EXPECT_TRUE(controller->isZooming());
  EXPECT_NEAR(600, controller->getCentre().x(), 1e-3);
  EXPECT_FLOAT_EQ(0.75f, controller->getAnchor().x());
  for (int frame = 0; frame < 6; ++frame) update();
  EXPECT_NEAR(std::pow(1.05, -6), controller->getScale(), 1e-12);
  EXPECT_FALSE(controller->isZooming());

  controller->home();
  EXPECT_TRUE(deliver(doubleClick(400, 300, Adapter::MODKEY_LEFT_SHIFT)));
  EXPECT_DOUBLE_EQ(1.05, controller->getScale());
  for (int frame = 0; frame < 6; ++frame) update();
  EXPECT_NEAR(std::pow(1.05, 6), controller->getScale(), 1e-12);
}

TEST(ViewfinderBeforeTheFirstFrame, ADoubleClickZoomsAboutTheCentreInsteadOfBlankingTheView) {
  testing::ToolkitScene scene(800, 600);
  osg::ref_ptr<EventHandler> handler = new EventHandler(&scene.viewer(), &scene.overlay());
  osg::ref_ptr<ViewfinderController> controller = new ViewfinderController(
      &scene.overlay(), osg::Vec2(400, 300), osg::Vec2(0.5f, 0.5f), handler.get());
  // No update traversal yet: the viewport is not known.
  osg::ref_ptr<Adapter> click = scene.event(Adapter::DOUBLECLICK, 200, 100);
  EXPECT_TRUE(handler->handle(*click, scene.adapter()));
  EXPECT_TRUE(handler->handle(*scene.scroll(Adapter::SCROLL_UP, 200, 100), scene.adapter()));
  EXPECT_EQ(osg::Vec2(400, 300), controller->getCentre());
  EXPECT_EQ(osg::Vec2(0.5f, 0.5f), controller->getAnchor());
  osg::ref_ptr<osgUtil::UpdateVisitor> visitor = new osgUtil::UpdateVisitor;
  scene.overlay().accept(*visitor);
  double left, right, bottom, top, zNear, zFar;
  ASSERT_TRUE(scene.overlay().getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar));
  for (double side : {left, right, bottom, top}) EXPECT_TRUE(std::isfinite(side));
  EXPECT_NEAR(400, (left + right) / 2, 1e-9);
  EXPECT_NEAR(300, (bottom + top) / 2, 1e-9);

  // A camera without a viewport keeps its projection rather than one of no extent.
  osg::ref_ptr<osg::Camera> bare = createOrthographicCamera(0, 10, 0, 10, 0, 1);
  osg::ref_ptr<ViewfinderController> unseen =
      new ViewfinderController(bare.get(), osg::Vec2(5, 5), osg::Vec2(0.5f, 0.5f), nullptr);
  bare->accept(*visitor);
  ASSERT_TRUE(bare->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar));
  EXPECT_NEAR(10, right - left, 1e-9);
}

TEST_F(Viewfinder, ADragMovesTheCentreAgainstThePointer) {
  update();
  EXPECT_TRUE(deliver(scene.press(400, 300)));
  EXPECT_TRUE(deliver(scene.drag(410, 300)));
  EXPECT_EQ("on", scene.adapter().continuousUpdates.back());
  EXPECT_EQ(osg::Vec2(390, 300), controller->getCentre());
  EXPECT_TRUE(deliver(scene.drag(410, 320)));
  EXPECT_EQ(osg::Vec2(390, 280), controller->getCentre());
  EXPECT_TRUE(deliver(scene.release(410, 320)));
  EXPECT_EQ("off", scene.adapter().continuousUpdates.back());
  // A drag without a press moves nothing; at half scale a pixel is half a unit.
  EXPECT_FALSE(deliver(scene.drag(500, 300)));
  controller->setScale(0.5);
  update();
  deliver(scene.press(400, 300));
  deliver(scene.drag(420, 300));
  EXPECT_EQ(osg::Vec2(380, 280), controller->getCentre());
  deliver(scene.release(420, 300));

  // A new home centre: the centre follows only while it is at home.
  controller->setHomeCentre(osg::Vec2(10, 10));
  EXPECT_EQ(osg::Vec2(380, 280), controller->getCentre());
  controller->goToHomeCentre();
  controller->setHomeCentre(osg::Vec2(20, 30));
  EXPECT_EQ(osg::Vec2(20, 30), controller->getCentre());
}

TEST_F(Viewfinder, TheAKeyTogglesItAndTheRKeyGoesHomeOnlyWhileOn) {
  update();
  controller->setCentre(osg::Vec2(1, 2));
  controller->setScale(3);
  EXPECT_TRUE(deliver(scene.key('a')));
  EXPECT_FALSE(controller->isEnabled());
  // Off: the pointer, wheel and double click are refused, and r does nothing.
  EXPECT_FALSE(deliver(scene.press(400, 300)));
  EXPECT_FALSE(deliver(scene.scroll(Adapter::SCROLL_UP, 400, 300)));
  EXPECT_FALSE(deliver(doubleClick(400, 300)));
  EXPECT_FALSE(deliver(scene.key('r')));
  EXPECT_DOUBLE_EQ(3, controller->getScale());
  EXPECT_TRUE(deliver(scene.key('a')));
  EXPECT_TRUE(controller->isEnabled());
  // Upper-case R never goes home.
  EXPECT_FALSE(deliver(scene.key('R', Adapter::MODKEY_LEFT_SHIFT)));
  EXPECT_DOUBLE_EQ(3, controller->getScale());
  EXPECT_TRUE(deliver(scene.key('r')));
  EXPECT_DOUBLE_EQ(1, controller->getScale());
  EXPECT_EQ(osg::Vec2(400, 300), controller->getCentre());
  EXPECT_FALSE(deliver(scene.key('x')));
}

TEST(ViewfinderOwnership, ItHasOneReferenceCountHeldByTheCamera) {
  testing::ToolkitScene scene(800, 600);
  osg::ref_ptr<EventHandler> handler = new EventHandler(&scene.viewer(), &scene.overlay());
  osg::observer_ptr<ViewfinderController> observed = new ViewfinderController(
      &scene.overlay(), osg::Vec2(400, 300), osg::Vec2(0.5f, 0.5f), handler.get());
  ASSERT_TRUE(observed.valid());
  // A reference taken and dropped again leaves the camera's.
  { osg::ref_ptr<ViewfinderController> temporary = observed.get(); }
  ASSERT_TRUE(observed.valid());
  osg::ref_ptr<osgUtil::UpdateVisitor> visitor = new osgUtil::UpdateVisitor;
  scene.overlay().accept(*visitor);
  EXPECT_EQ(osg::Vec2(800, 600), observed->getViewportSize());
  EXPECT_TRUE(handler->handle(*scene.key('a'), scene.adapter()));
  // The camera lets go: the controller goes, and leaves the handler's fallback list.
  scene.overlay().setUpdateCallback(nullptr);
  EXPECT_FALSE(observed.valid());
  EXPECT_FALSE(handler->handle(*scene.key('a'), scene.adapter()));
}

}  // namespace
}  // namespace marquelle::app::osggui
