#include "app/views/imagesequenceviewer/film_reel_manipulator.h"

#include <cmath>

#include <gtest/gtest.h>

#include <osg/ref_ptr>

#include "testing/toolkit_scene.h"

namespace marquelle::app::views {
namespace {

using Adapter = osgGA::GUIEventAdapter;

// The limits the frame selector reports for a strip of frameCount miniatures 2 units wide,
// 0.3 apart (single precision, as the selector keeps its spacing), seen over visibleLength.
FilmReelManipulator::ScrollLimits stripOf(int frameCount, double visibleLength) {
  return [frameCount, visibleLength](double& minimum, double& maximum, double& step) {
    const double spacing = 0.3f;
    step = -(2.0 + spacing);
    const double h = 1.0 + spacing;
    const double l = step * (frameCount - 1) - h;
    minimum = std::min(h, l);
    maximum = std::max(h, l);
    return visibleLength;
  };
}

// A reel on a 640 x 480 window, at home looking along +z from the strip's first miniature; the
// events carry times in seconds so that throws can be told from stops.
class ReelTest : public ::testing::Test {
 protected:
  void makeReel(FilmReelManipulator::ScrollLimits limits, bool vertical = false) {
    reel = new FilmReelManipulator(std::move(limits), vertical);
    reel->setHomePosition(osg::Vec3d(0, 0, -1), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0));
    reel->home(0.0);
  }
  double along() const { return reel->isVertical() ? reel->getCenter().y() : reel->getCenter().x(); }
  // Normalised window coordinates to pixels (y upwards).
  float px(double xn) const { return static_cast<float>((xn + 1) * 320); }
  float py(double yn) const { return static_cast<float>((yn + 1) * 240); }

  bool press(double xn, double yn, double time) {
    return send(scene.press(px(xn), py(yn)), time);
  }
  bool drag(double xn, double yn, double time) { return send(scene.drag(px(xn), py(yn)), time); }
  bool release(double xn, double yn, double time) {
    return send(scene.release(px(xn), py(yn)), time);
  }
  bool frame(double time) { return send(scene.event(Adapter::FRAME, 0, 0), time); }
  bool send(const osg::ref_ptr<Adapter>& event, double time) {
    event->setTime(time);
    return reel->handle(*event, scene.adapter());
  }
  // A slide of the pointer from x0 by steps of dx, 0.01 s apart, starting at time t.
  double slide(double x0, double dx, int steps, double t) {
    press(x0, 0, t);
    for (int i = 1; i <= steps; ++i) drag(x0 + i * dx, 0, t + 0.01 * i);
    return t + 0.01 * steps;
  }

  testing::ToolkitScene scene;
  osg::ref_ptr<FilmReelManipulator> reel;
};

TEST_F(ReelTest, DraggingSlidesAlongTheStripAndStopsAtItsEnds) {
  // 100 frames: minimum = −2.3·99 − 1.3 = −229.0, maximum 1.3; the centre stays within
  // [−224.0, −3.7], whichever way and however far the pointer goes.
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    makeReel(stripOf(100, 10.0), vertical);
    EXPECT_NEAR(-3.7, along(), 1e-5) << "home is clamped into the strip";
    EXPECT_NEAR(-229.0, reel->getMinimum(), 1e-4);
    EXPECT_NEAR(1.3, reel->getMaximum(), 1e-6);
    EXPECT_DOUBLE_EQ(10.0, reel->getVisibleLength());

    // One small step: a drag of 0.1 normalised units moves the centre by 0.05 · L = 0.5. The
    // camera looks along +z, so the pointer going left (or up) moves it into the strip.
    const double before = along();
    scene.adapter().redraws = 0;
    press(0, 0, 1.0);
    EXPECT_TRUE(vertical ? drag(0, 0.1, 1.01) : drag(-0.1, 0, 1.01));
    EXPECT_NEAR(-0.5, along() - before, 1e-6);
    EXPECT_EQ(1, scene.adapter().redraws);
    const osg::Vec3d c = reel->getCenter();
    EXPECT_DOUBLE_EQ(0.0, vertical ? c.x() : c.y()) << "no move across the strip";
    EXPECT_DOUBLE_EQ(0.0, c.z()) << "no zoom";

    double lowest = along(), highest = along();
    double t = 2.0;
    for (const double dx : {0.3, -0.3, 0.3}) {
      press(0, 0, t);
      for (int i = 1; i <= 200; ++i) {
        t += 0.01;
        if (vertical) drag(0, i * dx, t); else drag(i * dx, 0, t);
        lowest = std::min(lowest, along());
        highest = std::max(highest, along());
      }
      release(vertical ? 0 : 200 * dx, vertical ? 200 * dx : 0, t + 1.0);
      t += 2.0;
    }
    EXPECT_NEAR(-224.0, lowest, 1e-4);
    EXPECT_NEAR(-3.7, highest, 1e-5);
    EXPECT_FALSE(reel->isThrown());
  }
}

TEST_F(ReelTest, AStripShorterThanTheViewIsPinnedToItsLowerLimit) {
  // 3 frames: minimum −2.3·2 − 1.3 = −5.9, maximum 1.3; a view of 20 shows all of it.
  makeReel(stripOf(3, 20.0));
  EXPECT_NEAR(-5.9 + 10.0, along(), 1e-5);
  osg::Vec3d eye, centre, up;
  reel->getHomePosition(eye, centre, up);
  EXPECT_NEAR(-5.9 + 10.0, centre.x(), 1e-5);
  EXPECT_NEAR(-5.9 + 10.0, eye.x(), 1e-5);
  const double end = slide(0, 0.2, 5, 1.0);
  EXPECT_NEAR(-5.9 + 10.0, along(), 1e-5);
  release(1.0, 0, end + 1.0);
  slide(0, -0.2, 5, end + 2.0);
  EXPECT_NEAR(-5.9 + 10.0, along(), 1e-5);
}

TEST_F(ReelTest, WithoutLimitsTheCentreIsHeldAtZero) {
  makeReel({});
  EXPECT_DOUBLE_EQ(0.0, along());
  slide(0, 0.2, 5, 1.0);
  EXPECT_DOUBLE_EQ(0.0, along());
  EXPECT_DOUBLE_EQ(2.0, reel->getVisibleLength());
}

TEST_F(ReelTest, AJumpOfThePointerOrADragWithoutTheLeftButtonMovesNothing) {
  makeReel(stripOf(100, 10.0));
  press(0.5, 0, 1.0);
  drag(0.4, 0, 1.01);
  const double start = along();
  scene.adapter().redraws = 0;
  EXPECT_TRUE(drag(-0.2, 0, 1.02)) << "a drag is used even when it moves nothing";
  EXPECT_DOUBLE_EQ(start, along());
  EXPECT_EQ(0, scene.adapter().redraws);
  // Just within the limit, it moves.
  drag(-0.7, 0, 1.03);
  EXPECT_NEAR(0.25 * 10.0, std::fabs(along() - start), 1e-6);

  // The middle button drags nothing.
  const double now = along();
  send(scene.press(px(0), py(0), Adapter::MIDDLE_MOUSE_BUTTON), 2.0);
  send(scene.drag(px(-0.1), py(0), Adapter::MIDDLE_MOUSE_BUTTON), 2.01);
  send(scene.drag(px(-0.2), py(0), Adapter::MIDDLE_MOUSE_BUTTON), 2.02);
  EXPECT_DOUBLE_EQ(now, along());
}

TEST_F(ReelTest, AThrowRollsInWholeStepsUntilTheNextPress) {
  makeReel(stripOf(100, 10.0));
  const double end = slide(0.5, -0.1, 4, 1.0);
  scene.adapter().continuousUpdates.clear();
  EXPECT_TRUE(release(0.1, 0, end + 0.01));
  ASSERT_TRUE(reel->isThrown());
  EXPECT_EQ(std::vector<std::string>{"on"}, scene.adapter().continuousUpdates);

  // Each frame adds the last drag (0.5 along the strip) to the roll position; once the roll
  // has gone a step beyond the centre, the centre follows in whole steps of 2.3 (truncated
  // towards zero), never leaving the strip.
  const double step = 2.0 + static_cast<double>(0.3f);
  const double thrownFrom = along();
  std::vector<double> centres;
  for (int i = 0; i < 500; ++i) {
    EXPECT_FALSE(frame(end + 0.02 * (i + 1))) << "frames go on to other handlers";
    centres.push_back(along());
    EXPECT_LE(-224.0 - 1e-4, along());
    EXPECT_GE(-3.7 + 1e-5, along());
    if (along() == thrownFrom || along() < -224.0 + 1e-4) continue;
    const double steps = along() / step;
    EXPECT_NEAR(std::round(steps), steps, 1e-9) << "frame " << i << " at " << along();
  }
  EXPECT_NEAR(-224.0, centres.back(), 1e-4) << "rolled to the end of the strip";
  EXPECT_LT(std::fabs(centres[20] - centres[0]), 5 * step) << "about 0.5 a frame, not faster";
  EXPECT_GT(std::fabs(centres[20] - centres[0]), 3 * step);

  // A press stops the roll where it stands.
  scene.adapter().continuousUpdates.clear();
  press(0, 0, end + 3.0);
  EXPECT_FALSE(reel->isThrown());
  EXPECT_EQ(std::vector<std::string>{"off"}, scene.adapter().continuousUpdates);
  const double stopped = along();
  frame(end + 3.1);
  EXPECT_DOUBLE_EQ(stopped, along());
}

TEST_F(ReelTest, TheSpaceKeyStopsAThrowAndGoesHome) {
  makeReel(stripOf(100, 10.0));
  const double home = along();
  const double end = slide(0.5, -0.1, 4, 1.0);
  release(0.1, 0, end + 0.01);
  for (int i = 0; i < 20; ++i) frame(end + 0.02 * (i + 1));
  ASSERT_NE(home, along());
  EXPECT_FALSE(reel->handle(*scene.key('a'), scene.adapter()));
  EXPECT_TRUE(reel->isThrown());
  EXPECT_TRUE(reel->handle(*scene.key(' '), scene.adapter()));
  EXPECT_FALSE(reel->isThrown());
  EXPECT_DOUBLE_EQ(home, along());
  frame(end + 1.0);
  EXPECT_DOUBLE_EQ(home, along());
}

TEST_F(ReelTest, AReleaseAfterThePointerStoppedDoesNotThrow) {
  makeReel(stripOf(100, 10.0));
  const double end = slide(0.5, -0.1, 4, 1.0);
  const double dropped = along();
  scene.adapter().continuousUpdates.clear();
  EXPECT_TRUE(release(0.1, 0, end + 0.03));
  EXPECT_FALSE(reel->isThrown());
  EXPECT_EQ(std::vector<std::string>{"off"}, scene.adapter().continuousUpdates);
  for (int i = 0; i < 10; ++i) frame(end + 0.1 * (i + 1));
  EXPECT_DOUBLE_EQ(dropped, along());

  // A release without any drag recorded does not throw either.
  makeReel(stripOf(100, 10.0));
  EXPECT_TRUE(release(0.1, 0, 5.0));
  EXPECT_FALSE(reel->isThrown());
}

TEST_F(ReelTest, AnEventAlreadyHandledIsLeftAlone) {
  makeReel(stripOf(100, 10.0));
  osg::ref_ptr<Adapter> event = scene.press(px(0), py(0));
  event->setHandled(true);
  EXPECT_FALSE(send(event, 1.0));
  osg::ref_ptr<Adapter> space = scene.key(' ');
  space->setHandled(true);
  EXPECT_FALSE(reel->handle(*space, scene.adapter()));
}

}  // namespace
}  // namespace marquelle::app::views
