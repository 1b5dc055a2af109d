#include "app/views/imagesequenceviewer/film_reel_manipulator.h"

#include <cmath>
#include <utility>

namespace marquelle::app::views {

namespace {

// A drag of more than this (normalised units, a quarter of the window) between two events is a
// jump of the pointer (it left the window and came back), not a slide of the reel.
constexpr double kLargestMove = 0.5;
// A release later than this after the last drag means the pointer had stopped: no throw.
constexpr double kThrowDelay = 0.02;
constexpr int kSpaceKey = 32;

}  // namespace

FilmReelManipulator::FilmReelManipulator(ScrollLimits scrollLimits, bool vertical)
    : mVertical(vertical), mScrollLimits(std::move(scrollLimits)) {}

FilmReelManipulator::~FilmReelManipulator() = default;

void FilmReelManipulator::setScrollLimits(ScrollLimits scrollLimits) {
  mScrollLimits = std::move(scrollLimits);
}

double FilmReelManipulator::refreshLimits() {
  mVisibleLength = mScrollLimits ? mScrollLimits(mMinimum, mMaximum, mStep) : 2.0;
  return mVisibleLength;
}

void FilmReelManipulator::clampToLimits(osg::Vec3d& point) {
  const double half = refreshLimits() * 0.5;
  double& v = mVertical ? point.y() : point.x();
  if (v > mMaximum - half) v = mMaximum - half;
  // The lower end last: a strip shorter than the view is pinned to it.
  if (v < mMinimum + half) v = mMinimum + half;
}

bool FilmReelManipulator::snapToStep(const osg::Vec3d& roll, osg::Vec3d& centre) const {
  const double step = std::fabs(mStep);
  const int axis = mVertical ? 1 : 0;
  if (step == 0.0 || std::fabs(roll[axis] - centre[axis]) <= step) return false;
  centre[axis] = std::trunc(roll[axis] / step) * step;
  return true;
}

bool FilmReelManipulator::moveReel() {
  if (!_ga_t0.valid() || !_ga_t1.valid()) return false;
  // getX/Ynormalized map the window to [-1, 1], +1 at the right and the top.
  const double dx = _ga_t0->getXnormalized() - _ga_t1->getXnormalized();
  const double dy = _ga_t0->getYnormalized() - _ga_t1->getYnormalized();
  const double d = mVertical ? dy : dx;
  const double length = refreshLimits();
  const bool leftHeld =
      (_ga_t1->getButtonMask() & osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) != 0;
  if (!(d != 0.0 && std::fabs(d) <= kLargestMove && leftHeld)) return false;
  // A drag across the whole window (2 normalised units) moves the camera by the visible length.
  osg::Vec3d delta = mVertical ? osg::Vec3d(0.0, -0.5 * dy * length, 0.0)
                               : osg::Vec3d(-0.5 * dx * length, 0.0, 0.0);
  delta = _rotation * delta;
  if (!_thrown) {
    _center += delta;
    clampToLimits(_center);
    return true;
  }
  mRollPosition += delta;
  if (!snapToStep(mRollPosition, _center)) return false;
  clampToLimits(_center);
  return true;
}

bool FilmReelManipulator::drag(const osgGA::GUIEventAdapter& event,
                               osgGA::GUIActionAdapter& adapter) {
  addMouseEvent(event);
  if (moveReel()) adapter.requestRedraw();
  adapter.requestContinuousUpdate(false);
  _thrown = false;
  return true;
}

bool FilmReelManipulator::restartDrag(const osgGA::GUIEventAdapter& event,
                                      osgGA::GUIActionAdapter& adapter) {
  flushMouseEventStack();
  return drag(event, adapter);
}

bool FilmReelManipulator::release(const osgGA::GUIEventAdapter& event,
                                  osgGA::GUIActionAdapter& adapter) {
  if (event.getButtonMask() != 0) return restartDrag(event, adapter);
  if (!_ga_t0.valid() || event.getTime() - _ga_t0->getTime() > kThrowDelay) {
    flushMouseEventStack();
  }
  if (!isMouseMoving()) return restartDrag(event, adapter);
  if (moveReel()) {
    adapter.requestRedraw();
    adapter.requestContinuousUpdate(true);
    _thrown = true;
    mRollPosition = _center;
  }
  return true;
}

bool FilmReelManipulator::handle(const osgGA::GUIEventAdapter& event,
                                 osgGA::GUIActionAdapter& adapter) {
  using Event = osgGA::GUIEventAdapter;
  switch (event.getEventType()) {
    case Event::FRAME:
    case Event::RESIZE:
      if (_thrown && moveReel()) adapter.requestRedraw();
      return false;
    default:
      break;
  }
  if (event.getHandled()) return false;
  switch (event.getEventType()) {
    case Event::PUSH:
      return restartDrag(event, adapter);
    case Event::DRAG:
      return drag(event, adapter);
    case Event::RELEASE:
      return release(event, adapter);
    case Event::KEYDOWN:
      if (event.getKey() != kSpaceKey) return false;
      flushMouseEventStack();
      _thrown = false;
      home(event, adapter);
      return true;
    default:
      return false;
  }
}

void FilmReelManipulator::setHomePosition(const osg::Vec3d& eye, const osg::Vec3d& centre,
                                          const osg::Vec3d& up, bool autoComputeHomePosition) {
  osgGA::TrackballManipulator::setHomePosition(eye, centre, up, autoComputeHomePosition);
  clampToLimits(_homeEye);
  clampToLimits(_homeCenter);
}

void FilmReelManipulator::home(const osgGA::GUIEventAdapter& event,
                               osgGA::GUIActionAdapter& adapter) {
  osgGA::TrackballManipulator::home(event, adapter);
}

}  // namespace marquelle::app::views
