// The origin-centred manipulator driven by hand-made events on a viewer that never draws: the
// field of view under the wheel, a double click and its limits, a drag that keeps the direction
// under the pointer, a throw against a release after rest, a jump too large to turn, Space with
// and without a modifier, the home direction and the usage texts.

#include "app/views/frames/origin_centered_manipulator.h"

#include <cmath>

#include <gtest/gtest.h>

#include <osg/ApplicationUsage>

#include "testing/toolkit_scene.h"

namespace marquelle::app::views {
namespace {

using Adapter = osgGA::GUIEventAdapter;
using marquelle::testing::ToolkitScene;

// Reads the angle back from the camera's matrix, so a test can tell that the projection followed
// the manipulator's own number.
double projectionFieldOfView(const osg::Camera& camera) {
  double fovy = 0, aspect = 0, zNear = 0, zFar = 0;
  camera.getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar);
  return fovy;
}

// Takes the smaller of the two component distances, so the sign a product of quaternions ends up
// with does not matter.
bool quatNear(const osg::Quat& a, const osg::Quat& b, double tolerance = 1e-9) {
  // q and -q are the same rotation.
  const double same = (a - b).length();
  const double opposite = (a + b).length();
  return std::min(same, opposite) < tolerance;
}

// Each test starts at the home direction with the default 60 degrees. Events go straight to the
// manipulator's handle, so what it answers and what it asks of the adapter can both be checked.
class OriginCentered : public ::testing::Test {
 protected:
  OriginCentered() : manipulator(new OriginCenteredManipulator(&scene.viewer())) {
    manipulator->home(0.0);
  }

  // Sends the event at the time and returns what the manipulator answered.
  bool send(const osg::ref_ptr<Adapter>& event, double time) {
    event->setTime(time);
    return manipulator->handle(*event, scene.adapter());
  }
  bool frame(double time) {
    osg::ref_ptr<Adapter> event = scene.event(Adapter::FRAME, 0, 0);
    return send(event, time);
  }
  void wheel(Adapter::ScrollingMotion motion, int steps) {
    for (int i = 0; i < steps; ++i) send(scene.scroll(motion, 320, 240), 0.1 * i);
  }
  // The world direction seen through the window position (y from the bottom).
  osg::Vec3d directionUnder(float x, float y) {
    // Pixels become [-1, 1] across the window: at a width of 640, x = 480 gives 2 * 480 / 640 - 1
    // = 0.5.
    const double nx = 2.0 * x / scene.width() - 1.0;
    const double ny = 2.0 * y / scene.height() - 1.0;
    const osg::Matrixd eyeFromClip =
        osg::Matrixd::inverse(scene.viewer().getCamera()->getProjectionMatrix());
    // Depth 1 is the far plane. The product divides by w, and since the eye is at the origin of
    // eye space the resulting point is also the direction to it.
    osg::Vec3d eye = osg::Vec3d(nx, ny, 1.0) * eyeFromClip;
    eye.normalize();
    // Only the rotation part applies, as a direction has no place.
    return osg::Matrixd::transform3x3(eye, manipulator->getMatrix());
  }

  // Declared before the manipulator, which takes the scene's viewer in its constructor; members
  // are destroyed in reverse, so the fixture's reference goes before the viewer does.
  ToolkitScene scene;
  osg::ref_ptr<OriginCenteredManipulator> manipulator;
};

TEST_F(OriginCentered, HomeLooksAlongPositiveZFromTheOriginWhateverEyeIsGiven) {
  manipulator->setHomePosition(osg::Vec3d(5, 6, 7), osg::Vec3d(0, 0, 1), osg::Vec3d(0, 1, 0));
  manipulator->home(0.0);
  const osg::Matrixd cameraToWorld = manipulator->getMatrix();
  EXPECT_NEAR(cameraToWorld.getTrans().length(), 0.0, 1e-12);
  // A camera looks along -z of its own space with +y up, so these two vectors carried to the world
  // give the view and up directions.
  const osg::Vec3d view = osg::Matrixd::transform3x3(osg::Vec3d(0, 0, -1), cameraToWorld);
  const osg::Vec3d up = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), cameraToWorld);
  EXPECT_NEAR((view - osg::Vec3d(0, 0, 1)).length(), 0.0, 1e-12);
  EXPECT_NEAR((up - osg::Vec3d(0, 1, 0)).length(), 0.0, 1e-12);
  EXPECT_TRUE((manipulator->getInverseMatrix() * cameraToWorld).isIdentity());
  EXPECT_STREQ(manipulator->className(), "OriginCentered");
}

TEST_F(OriginCentered, FiveWheelStepsNarrowTheFieldOfViewAndTheLimitsHold) {
  wheel(Adapter::SCROLL_UP, 5);
  // No frame is sent here: each wheel event takes its step at once, and the zoom is already over
  // when the last one returns.
  EXPECT_NEAR(manipulator->getFieldOfView(), 60.0 * std::pow(0.95, 5), 1e-9);
  EXPECT_NEAR(manipulator->getFieldOfView(), 46.43, 0.005);
  EXPECT_NEAR(projectionFieldOfView(*scene.viewer().getCamera()), 46.43, 0.005);
  EXPECT_FALSE(manipulator->isZooming());
  EXPECT_FALSE(manipulator->isAnimating());
  EXPECT_EQ(scene.adapter().continuousUpdates.back(), "off");

  // Out to the widest view: the step that would pass 160 degrees changes nothing.
  wheel(Adapter::SCROLL_DOWN, 40);
  const double widest = manipulator->getFieldOfView();
  EXPECT_LE(widest, 160.0);
  // One more division must pass the limit: 24 of the 40 steps take 46.43 to about 159.0, and the
  // next would give 167.4.
  EXPECT_GT(widest / 0.95, 160.0);
  // Left counts as a step out, like down. Were it a step in, the field of view would shrink and
  // the equality fail.
  wheel(Adapter::SCROLL_LEFT, 1);
  EXPECT_EQ(manipulator->getFieldOfView(), widest);

  // In to the narrowest: below 1.0526 degrees a step in changes nothing.
  wheel(Adapter::SCROLL_RIGHT, 120);
  const double narrowest = manipulator->getFieldOfView();
  EXPECT_GE(narrowest, 1.0);
  // 1.0526 is 1 / 0.95. From 159.0, 98 of the 120 steps reach about 1.043; another would give
  // 0.991, below the limit of 1.
  EXPECT_LT(narrowest, 1.0526);
  wheel(Adapter::SCROLL_UP, 1);
  EXPECT_EQ(manipulator->getFieldOfView(), narrowest);
  EXPECT_NEAR(projectionFieldOfView(*scene.viewer().getCamera()), narrowest, 1e-9);
}

TEST_F(OriginCentered, DoubleClickZoomsFiveStepsOverTheFollowingFrames) {
  EXPECT_TRUE(send(scene.event(Adapter::DOUBLECLICK, 320, 240), 0.0));
  // The double click itself takes the first of the five steps, 60 to 57; frames do the other four.
  EXPECT_NEAR(manipulator->getFieldOfView(), 60.0 * 0.95, 1e-9);
  EXPECT_EQ(scene.adapter().continuousUpdates.back(), "on");
  // Four frames would be enough; the spare ones show that the zoom ends by itself. A frame is
  // answered with false even when it zooms, so other handlers still get it.
  for (int i = 1; i <= 10; ++i) EXPECT_FALSE(frame(0.04 * i));
  EXPECT_NEAR(manipulator->getFieldOfView(), 60.0 * std::pow(0.95, 5), 1e-9);
  EXPECT_FALSE(manipulator->isZooming());
  EXPECT_EQ(scene.adapter().continuousUpdates.back(), "off");

  // With a modifier it widens by the same factor.
  osg::ref_ptr<Adapter> out = scene.event(Adapter::DOUBLECLICK, 320, 240);
  out->setModKeyMask(Adapter::MODKEY_SHIFT);
  send(out, 1.0);
  for (int i = 1; i <= 10; ++i) frame(1.0 + 0.04 * i);
  // The out factor is the reciprocal of the in factor, so five steps each way cancel except for
  // rounding.
  EXPECT_NEAR(manipulator->getFieldOfView(), 60.0, 1e-9);
}

TEST_F(OriginCentered, ZoomActionsStepOnFramesAndStop) {
  manipulator->startZoomOut(5);
  EXPECT_TRUE(manipulator->isZooming());
  frame(0.0);
  frame(0.04);
  // Unlike a double click, starting the action takes no step: two frames give two, 60 to 63.16 to
  // 66.48.
  EXPECT_NEAR(manipulator->getFieldOfView(), 60.0 / (0.95 * 0.95), 1e-9);
  // Three of the five steps are still due here and must be dropped.
  manipulator->stopZooming();
  EXPECT_FALSE(manipulator->isZooming());
  frame(0.08);
  EXPECT_NEAR(manipulator->getFieldOfView(), 60.0 / (0.95 * 0.95), 1e-9);
  manipulator->resetZoom();
  // Exact, because the default is assigned and not reached by scaling; the projection follows
  // without waiting for a frame.
  EXPECT_EQ(manipulator->getFieldOfView(), 60.0);
  EXPECT_NEAR(projectionFieldOfView(*scene.viewer().getCamera()), 60.0, 1e-9);
}

TEST_F(OriginCentered, DragKeepsTheDirectionUnderThePointer) {
  // Taken before the press, as the direction that must stay under the pointer through both drags.
  const osg::Vec3d grabbed = directionUnder(300, 200);
  send(scene.press(300, 200), 0.0);
  send(scene.drag(340, 215), 0.02);
  EXPECT_NEAR((directionUnder(340, 215) - grabbed).length(), 0.0, 1e-5);
  send(scene.drag(380, 230), 0.04);
  // Compared with the first grab and not with the previous drag, so an error that builds up from
  // drag to drag would show.
  EXPECT_NEAR((directionUnder(380, 230) - grabbed).length(), 0.0, 1e-5);
  EXPECT_FALSE(manipulator->isAnimating());
}

TEST_F(OriginCentered, DragWithAModifierRollsAboutTheViewAxis) {
  osg::ref_ptr<Adapter> press = scene.press(380, 240);
  send(press, 0.0);
  osg::ref_ptr<Adapter> drag = scene.drag(320, 300);
  // Set on the drag alone: the press needs no modifier for the drag to roll.
  drag->setModKeyMask(Adapter::MODKEY_CTRL);
  send(drag, 0.02);
  const osg::Vec3d view =
      osg::Matrixd::transform3x3(osg::Vec3d(0, 0, -1), manipulator->getMatrix());
  // An unmoved view direction tells a roll from a pan or tilt.
  EXPECT_NEAR((view - osg::Vec3d(0, 0, 1)).length(), 0.0, 1e-9);
  const osg::Vec3d up = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), manipulator->getMatrix());
  // In a 640 x 480 window the pointer goes a quarter turn around the centre, from its right to
  // above it. A difference of 0.5 already needs a roll of about 29 degrees.
  EXPECT_GT((up - osg::Vec3d(0, 1, 0)).length(), 0.5);
}

TEST_F(OriginCentered, AJumpOfMoreThanHalfTheViewDoesNotTurn) {
  const osg::Quat before = manipulator->getRotation();
  send(scene.press(100, 240), 0.0);
  send(scene.drag(500, 240), 0.02);  // 1.25 normalised units
  EXPECT_TRUE(quatNear(manipulator->getRotation(), before));
}

TEST_F(OriginCentered, AReleaseWhileMovingThrowsAndOneAfterRestStops) {
  struct Case {
    double restBeforeRelease;
    bool throws;
  };
  // The rests lie on either side of kRestBeforeRelease, 0.02 s: the last drag is at 0.02, so the
  // releases come at 0.05 and 0.025.
  for (const Case& c : {Case{0.03, false}, Case{0.005, true}}) {
    SCOPED_TRACE(c.restBeforeRelease);
    // Both cases share one manipulator, so the direction and the recorded answers are reset for
    // each.
    manipulator->home(0.0);
    scene.adapter().continuousUpdates.clear();
    send(scene.press(300, 240), 0.0);
    send(scene.drag(310, 240), 0.01);
    send(scene.drag(320, 240), 0.02);
    const osg::Quat released = manipulator->getRotation();
    osg::ref_ptr<Adapter> release = scene.release(320, 240);
    EXPECT_TRUE(send(release, 0.02 + c.restBeforeRelease));
    EXPECT_EQ(manipulator->isAnimating(), c.throws);
    EXPECT_EQ(scene.adapter().continuousUpdates.back(), c.throws ? "on" : "off");
    // Taken apart from the rotation before the release, because a throwing release already turns
    // the view once.
    const osg::Quat atRelease = manipulator->getRotation();
    frame(0.1);
    frame(0.14);
    if (!c.throws) {
      EXPECT_TRUE(quatNear(manipulator->getRotation(), released));
      EXPECT_TRUE(quatNear(atRelease, released));
      continue;
    }
    // The release itself and each frame turn by the last drag's step.
    const osg::Quat step = atRelease * released.inverse();
    // A step of no rotation would let the next check pass on a view that stands still.
    EXPECT_FALSE(quatNear(step, osg::Quat()));
    // Two frames add two steps. The tolerance is wider because the step comes from an inverse and
    // is then multiplied up.
    EXPECT_TRUE(quatNear(manipulator->getRotation(), step * step * atRelease, 1e-6));
    // A press ends the throw.
    send(scene.press(320, 240), 0.2);
    EXPECT_FALSE(manipulator->isAnimating());
    const osg::Quat held = manipulator->getRotation();
    frame(0.24);
    EXPECT_TRUE(quatNear(manipulator->getRotation(), held));
  }
}

TEST_F(OriginCentered, SpaceGoesHomeAndKeepsTheZoomShiftSpaceAlsoResetsIt) {
  const osg::Quat home = manipulator->getRotation();
  // Zoomed first, so that a Space which also reset the field of view would be noticed.
  wheel(Adapter::SCROLL_UP, 5);
  send(scene.press(300, 200), 1.0);
  send(scene.drag(340, 215), 1.02);
  // Without a real turn the check after Space would prove nothing, so the test stops here.
  ASSERT_FALSE(quatNear(manipulator->getRotation(), home));
  EXPECT_TRUE(send(scene.key(' '), 1.1));
  EXPECT_TRUE(quatNear(manipulator->getRotation(), home));
  EXPECT_NEAR(manipulator->getFieldOfView(), 46.43, 0.005);

  send(scene.press(300, 200), 2.0);
  send(scene.drag(340, 215), 2.02);
  EXPECT_TRUE(send(scene.key(' ', Adapter::MODKEY_SHIFT), 2.1));
  EXPECT_TRUE(quatNear(manipulator->getRotation(), home));
  EXPECT_EQ(manipulator->getFieldOfView(), 60.0);
  EXPECT_NEAR(projectionFieldOfView(*scene.viewer().getCamera()), 60.0, 1e-9);

  // Other keys are left to the key switch and the other handlers.
  EXPECT_FALSE(send(scene.key('1'), 3.0));
  // The usage texts name this key, yet the manipulator does not consume it.
  EXPECT_FALSE(send(scene.key('o'), 3.0));
}

TEST_F(OriginCentered, EventsAnotherHandlerTookAreLeftAlone) {
  osg::ref_ptr<Adapter> wheelStep = scene.scroll(Adapter::SCROLL_UP, 320, 240);
  wheelStep->setHandled(true);
  EXPECT_FALSE(send(wheelStep, 0.0));
  // Had the event been taken, a single wheel step would have given 57 at once.
  EXPECT_EQ(manipulator->getFieldOfView(), 60.0);
}

TEST_F(OriginCentered, APressOverAFrameTakesItsFocalLengthOnlyThroughThePicker) {
  // Differs from the initial 3.0, so a press that put the default back would be caught.
  manipulator->setFocalLength(4.5);
  // No picker: the press leaves the focal length as it was.
  send(scene.press(320, 240), 0.0);
  EXPECT_EQ(manipulator->getFocalLength(), 4.5);
  int calls = 0;
  // The picker holds a reference to the local counter while the manipulator lives on in the
  // fixture, so no event may reach it after the test body ends.
  manipulator->setFramePicker(
      [&](const osgUtil::LineSegmentIntersector::Intersections&, models::VideoClipModel*& clip,
          int&) {
        ++calls;
        clip = nullptr;
        return false;
      });
  // Empty space: nothing is hit, so the picker is not even asked.
  send(scene.press(320, 240), 1.0);
  // The picker refuses in any case, so the focal length alone could not show whether it was asked;
  // the count does.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(manipulator->getFocalLength(), 4.5);
}

TEST_F(OriginCentered, UsageNamesTheThreeKeys) {
  osg::ref_ptr<osg::ApplicationUsage> usage = new osg::ApplicationUsage;
  manipulator->getUsage(*usage);
  const osg::ApplicationUsage::UsageMap& bindings = usage->getKeyboardMouseBindings();
  // Stops the test on a missing binding, and also catches an extra one that the lookups below
  // would overlook.
  ASSERT_EQ(bindings.size(), 3u);
  EXPECT_EQ(bindings.at("OriginCentered: Space"), "Reset the camera direction to home");
  EXPECT_EQ(bindings.at("OriginCentered: Ctrl-Space"),
            "Reset the camera direction to home and default zoom");
  EXPECT_EQ(bindings.at("OriginCentered: o"),
            "Switch between orthographic and perspective cameras");
}

}  // namespace
}  // namespace marquelle::app::views
