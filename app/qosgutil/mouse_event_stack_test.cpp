/*
 * Exercises the two-event record with made-up drag events of a 640 x 480 window. Positions are
 * given in pixels or as normalised values that are converted back to pixels, so the event class's
 * own normalisation takes part in each test. The cases go from the empty and one-event answers
 * through the corner convention and the move thresholds to the argument order of the rotations and
 * the points on the focal plane. The camera of the last two has a half-width of 1 and a
 * half-height of 0.75 at distance 1, so expected values follow by scaling with the depth.
 */
#include "app/qosgutil/mouse_event_stack.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <osg/Camera>
#include <osg/ref_ptr>

#include "app/qosgutil/drag_rotation.h"
#include "testing/geometry_expectations.h"

namespace marquelle::app::qosgutil {
namespace {

// A pointer event of a 640 x 480 window at pixel (x, y), y downwards as the scenes queue them.
osg::ref_ptr<osgGA::GUIEventAdapter> pointerAt(double x, double y, double time) {
  // On the heap and reference counted, because the record keeps references: an event pushed from a
  // temporary pointer stays alive as long as the record holds it.
  osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter;
  event->setEventType(osgGA::GUIEventAdapter::DRAG);
  // The orientation sets the sign of the normalised y: pixel 0 becomes +1 and pixel 480 becomes
  // -1.
  event->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS);
  event->setInputRange(0, 0, 640, 480);
  event->setX(x);
  event->setY(y);
  event->setTime(time);
  return event;
}

// An event at the normalised position (xn, yn).
osg::ref_ptr<osgGA::GUIEventAdapter> pointerAtNormalised(double xn, double yn, double time) {
  // Undoes the normalisation: (0.5, 0.5) becomes pixel (480, 120).
  return pointerAt((xn + 1) * 320, (1 - yn) * 240, time);
}

TEST(MouseEventStack, AnswersNothingBeforeTwoEvents) {
  MouseEventStack stack;
  const auto event = pointerAt(10, 20, 1.0);
  EXPECT_EQ(DBL_MAX, stack.getTimeSincePrevious(*event));
  EXPECT_EQ(0, stack.getModKeyMask());
  // With one event stored, the time and modifier queries have something to answer from, but the
  // pair queries still have not.
  stack.push(*event);
  // The sevens are markers: a still being 7 after the refused queries shows that it was not
  // written.
  double a = 7, b = 7, c = 7, d = 7;
  EXPECT_FALSE(stack.getPositions(a, b, c, d));
  EXPECT_FALSE(stack.getNormalisedPositions(a, b, c, d));
  EXPECT_FALSE(stack.getMotion(a, b, c, d));
  EXPECT_EQ(7, a);
  EXPECT_FALSE(stack.isSmallMove());
  EXPECT_FALSE(stack.isMoving());
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  osg::Vec3 p1, p2;
  EXPECT_FALSE(stack.getFarPointsInEye(1.0, camera, p1, p2));
  // 1, 0, 0, 0 is the identity with the real part first.
  testing::expectComponents(1, 0, 0, 0, stack.getRollQuaternion(1.0, camera), 0);
  testing::expectComponents(1, 0, 0, 0, stack.getWorldTrackballQuaternion(1.0, camera), 0);
  EXPECT_TRUE(stack.getEyeTrackballQuat(1.0, camera).zeroRotation());
  // 1.5 - 1.0: the event passed in is only compared with the stored one, not stored itself.
  EXPECT_DOUBLE_EQ(0.5, stack.getTimeSincePrevious(*pointerAt(0, 0, 1.5)));
  stack.flush();
  EXPECT_EQ(DBL_MAX, stack.getTimeSincePrevious(*event));
}

TEST(MouseEventStack, NormalisesPositionsWithTheTopLeftCornerAtMinusOnePlusOne) {
  MouseEventStack stack;
  // Pushed first, the corner comes back as the previous position (x2, y2); the right edge at
  // mid-height is the latest.
  stack.push(*pointerAt(0, 0, 0));
  stack.push(*pointerAt(640, 240, 0.1));
  double x1, y1, x2, y2;
  ASSERT_TRUE(stack.getNormalisedPositions(x1, y1, x2, y2));
  EXPECT_DOUBLE_EQ(1, x1);
  EXPECT_DOUBLE_EQ(0, y1);
  EXPECT_DOUBLE_EQ(-1, x2);
  EXPECT_DOUBLE_EQ(1, y2);
  ASSERT_TRUE(stack.getPositions(x1, y1, x2, y2));
  EXPECT_DOUBLE_EQ(640, x1);
  EXPECT_DOUBLE_EQ(0, x2);
}

TEST(MouseEventStack, TellsASmallMoveAndAMovingPointer) {
  struct Case {
    const char* what;
    double distance;  // normalised, along x
    double seconds;
    bool small;
    bool moving;
  };
  // The two rows of 0.05 differ only in time: the limit for moving is 0.1 in the first and 0.01 in
  // the second. The row of 0.6 is too long for a small move, yet fast enough to be moving.
  const Case cases[] = {
      {"0.3 in a second", 0.3, 1.0, true, true},  {"0.6 in a second", 0.6, 1.0, false, true},
      {"no move", 0.0, 1.0, false, false},        {"0.05 in a second", 0.05, 1.0, true, false},
      {"0.05 in a tenth", 0.05, 0.1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MouseEventStack stack;
    // A start away from the centre and from time 0 shows that differences are used, not absolute
    // values.
    stack.push(*pointerAtNormalised(-0.2, 0.1, 3.0));
    stack.push(*pointerAtNormalised(-0.2 + c.distance, 0.1, 3.0 + c.seconds));
    double dx, dy, distance, dt;
    ASSERT_TRUE(stack.getMotion(dx, dy, distance, dt));
    // Pixel positions are stored as floats and times as doubles, hence the wider tolerance for the
    // distance.
    EXPECT_NEAR(c.distance, distance, 1e-6);
    EXPECT_NEAR(c.seconds, dt, 1e-12);
    EXPECT_EQ(c.small, stack.isSmallMove());
    EXPECT_EQ(c.moving, stack.isMoving());
  }
}

TEST(MouseEventStack, AsksForTheRotationsWithTheLatestPositionFirst) {
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  camera->setProjectionMatrixAsFrustum(-1, 1, -0.75, 0.75, 1, 50);
  MouseEventStack stack;
  stack.push(*pointerAtNormalised(0.5, 0, 0));
  stack.push(*pointerAtNormalised(0, 0.5, 0.1));
  // The latest position (0, 0.5) goes first. The two points lie on different axes, so that swapped
  // arguments would show.
  testing::expectSameRotation(rollQuaternion(0, 0.5, 0.5, 0, 1, camera),
                              stack.getRollQuaternion(1.0, camera), 1e-6);
  testing::expectSameRotation(eyeTrackballQuaternion(0, 0.5, 0.5, 0, 2.0, camera),
                              stack.getEyeTrackballQuaternion(2.0, camera), 1e-6);
  osg::Vec3 latest, previous;
  ASSERT_TRUE(stack.getFarPointsInEye(2.0, camera, latest, previous));
  EXPECT_NEAR(0, latest.x(), 1e-4);
  // The far plane at 50 divided by scale 2 lies 25 deep. The half-height there is 18.75, so y 0.5
  // gives 9.375, and the previous x 0.5 gives 12.5.
  EXPECT_NEAR(0.5 * 0.75 * 25, latest.y(), 1e-3);
  EXPECT_NEAR(-25, latest.z(), 1e-3);
  EXPECT_NEAR(0.5 * 25, previous.x(), 1e-3);
}

// The panel's eye sits at the origin; the frame at focal length F across the view axis shows
// the point under the pointer. The right edge of the view lies towards world -x when the
// camera looks along +z with +y up, as a frame's column 0 lies at +x.
TEST(MouseEventStack, PutsThePositionsOnThePlaneAtTheFocalLength) {
  struct Case {
    const char* what;
    osg::Vec3 centre;
    double xn, yn;
    osg::Vec3 expected;
  };
  // At focal length 2 the half-width is 2 and the half-height 1.5. Looking along +x with +y up,
  // the right edge lies towards +z, hence (2, 0, 2).
  const Case cases[] = {
      {"middle, along +z", {0, 0, 1}, 0.0, 0.0, {0, 0, 2}},
      {"right edge, along +z", {0, 0, 1}, 1.0, 0.0, {-2, 0, 2}},
      {"top, along +z", {0, 0, 1}, 0.0, 1.0, {0, 1.5, 2}},
      {"right edge, along +x", {1, 0, 0}, 1.0, 0.0, {2, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setProjectionMatrixAsFrustum(-1, 1, -0.75, 0.75, 1, 50);
    camera->setViewMatrixAsLookAt(osg::Vec3(), c.centre, osg::Vec3(0, 1, 0));
    MouseEventStack stack;
    // The previous event is the middle of the view in each case, so its point lies straight ahead
    // and its length is the focal length.
    stack.push(*pointerAtNormalised(0.0, 0.0, 0));
    stack.push(*pointerAtNormalised(c.xn, c.yn, 0.1));
    osg::Vec3 latest, previous;
    ASSERT_TRUE(stack.getRotationOnPlane(2.0, camera, latest, previous));
    EXPECT_NEAR(c.expected.x(), latest.x(), 1e-4);
    EXPECT_NEAR(c.expected.y(), latest.y(), 1e-4);
    EXPECT_NEAR(c.expected.z(), latest.z(), 1e-4);
    EXPECT_NEAR(2.0, previous.length(), 1e-4);
  }
  // The camera given below is a real one, so the refusal comes from the missing second event.
  MouseEventStack one;
  one.push(*pointerAtNormalised(0.0, 0.0, 0));
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  osg::Vec3 latest, previous;
  EXPECT_FALSE(one.getRotationOnPlane(2.0, camera, latest, previous));
}

}  // namespace
}  // namespace marquelle::app::qosgutil
