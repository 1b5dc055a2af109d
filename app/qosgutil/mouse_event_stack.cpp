/*
 * Keeps the two latest pointer events and turns them into answers about a drag. push() moves the
 * latest event into the previous slot, so after construction or flush() it takes two pushes before
 * the queries on a pair have an answer. getPositions() reads the raw coordinates; the other pair
 * queries start from getNormalisedPositions() and give up when it returns false. From there
 * getMotion() feeds the two threshold tests, the far-point and rotation getters hand the positions
 * to the helpers of drag_rotation.h, and getRotationOnPlane() pulls the world far points back onto
 * a nearer plane.
 */
#include "app/qosgutil/mouse_event_stack.h"

#include <cfloat>
#include <cmath>
#include <osg/Camera>

#include "app/qosgutil/drag_rotation.h"

namespace marquelle::app::qosgutil {
namespace {

constexpr double kSmallestMove = 0.0001;
constexpr double kLargestSmallMove = 0.5;
constexpr double kMovingSpeed = 0.1;  // normalised units per second

// The rotation of the drag from the previous to the latest position; the identity while an
// event is missing.
template <typename Rotation>
Rotation dragRotation(const MouseEventStack& stack,
                      Rotation (*rotation)(double, double, double, double, double,
                                           const osg::Camera*),
                      double scale, const osg::Camera* camera) {
  // x1, y1 are the latest position and x2, y2 the previous one, the order in which the rotation
  // helpers take them.
  double x1, y1, x2, y2;
  // Relies on a default-constructed Rotation being the identity, as osg::Quat's (0, 0, 0, 1) is;
  // another type used here must keep to that.
  if (!stack.getNormalisedPositions(x1, y1, x2, y2)) return Rotation();
  return rotation(x1, y1, x2, y2, scale, camera);
}

}  // namespace

MouseEventStack::~MouseEventStack() {
  mLatest = nullptr;
  mPrevious = nullptr;
}

void MouseEventStack::push(const osgGA::GUIEventAdapter& event) {
  // The order matters: the other way round, both slots would hold the new event and every motion
  // would be zero. References move here, not copies of the event.
  mPrevious = mLatest;
  mLatest = &event;
}

void MouseEventStack::flush() {
  mPrevious = nullptr;
  mLatest = nullptr;
}

double MouseEventStack::getTimeSincePrevious(const osgGA::GUIEventAdapter& event) const {
  // DBL_MAX makes the first event after a flush look like one after an endless pause in a
  // comparison with a time limit.
  if (!mLatest) return DBL_MAX;
  return event.getTime() - mLatest->getTime();
}

int MouseEventStack::getModKeyMask() const { return mLatest ? mLatest->getModKeyMask() : 0; }

bool MouseEventStack::getPositions(double& latestX, double& latestY, double& previousX,
                                   double& previousY) const {
  if (!mLatest || !mPrevious) return false;
  // These stay in the event's own units and orientation, so y may grow downwards here, while the
  // normalised y grows upwards.
  latestX = mLatest->getX();
  latestY = mLatest->getY();
  previousX = mPrevious->getX();
  previousY = mPrevious->getY();
  return true;
}

bool MouseEventStack::getNormalisedPositions(double& latestX, double& latestY, double& previousX,
                                             double& previousY) const {
  if (!mLatest || !mPrevious) return false;
  latestX = mLatest->getXnormalized();
  latestY = mLatest->getYnormalized();
  previousX = mPrevious->getXnormalized();
  previousY = mPrevious->getYnormalized();
  return true;
}

bool MouseEventStack::getMotion(double& dx, double& dy, double& distance, double& dt) const {
  double x1, y1, x2, y2;
  if (!getNormalisedPositions(x1, y1, x2, y2)) return false;
  // Latest minus previous: from (-0.2, 0.1) to (0.1, 0.1) gives dx 0.3, dy 0 and distance 0.3.
  dx = x1 - x2;
  dy = y1 - y2;
  distance = std::sqrt(dx * dx + dy * dy);
  dt = mLatest->getTime() - mPrevious->getTime();
  return true;
}

bool MouseEventStack::isSmallMove() const {
  double dx, dy, distance, dt;
  if (!getMotion(dx, dy, distance, dt)) return false;
  // Both bounds are exclusive, so a pointer at rest (distance 0) and a jump of exactly 0.5 are
  // both refused.
  return distance > kSmallestMove && distance < kLargestSmallMove;
}

bool MouseEventStack::isMoving() const {
  double dx, dy, distance, dt;
  if (!getMotion(dx, dy, distance, dt)) return false;
  // Multiplying by dt avoids a division by zero for two events with the same time. A distance of
  // 0.05 in one second is held against 0.1 and fails; in a tenth of a second it is held against
  // 0.01 and passes.
  return distance > kMovingSpeed * dt;
}

bool MouseEventStack::getFarPointsInWorld(double scale, const osg::Camera* camera,
                                          osg::Vec3& latest, osg::Vec3& previous) const {
  double x1, y1, x2, y2;
  if (!getNormalisedPositions(x1, y1, x2, y2)) return false;
  unprojectToWorldFar(x1, y1, x2, y2, scale, camera, latest, previous);
  return true;
}

bool MouseEventStack::getFarPointsInEye(double scale, const osg::Camera* camera, osg::Vec3& latest,
                                        osg::Vec3& previous) const {
  double x1, y1, x2, y2;
  if (!getNormalisedPositions(x1, y1, x2, y2)) return false;
  unprojectToEyeFar(x1, y1, x2, y2, scale, camera, latest, previous);
  return true;
}

bool MouseEventStack::getRotationOnPlane(double focalLength, const osg::Camera* camera,
                                         osg::Vec3& latest, osg::Vec3& previous) const {
  if (camera == nullptr) return false;
  osg::Vec3 farLatest, farPrevious;
  // Scale 1.0 leaves the far points undivided, as true world positions from which the eye's
  // position can be subtracted.
  if (!getFarPointsInWorld(1.0, camera, farLatest, farPrevious)) return false;
  const osg::Matrixd eyeToWorld = camera->getInverseViewMatrix();
  const osg::Vec3 eye = eyeToWorld.getTrans();
  // An OpenGL eye looks along its own -z. transform3x3 leaves out the translation, so the result
  // is a direction in world axes.
  osg::Vec3 axis = osg::Matrixd::transform3x3(osg::Vec3(0.0f, 0.0f, -1.0f), eyeToWorld);
  axis.normalize();
  const float f = static_cast<float>(focalLength);
  osg::Vec3 onPlane[2];
  const osg::Vec3 far[2] = {farLatest - eye, farPrevious - eye};
  for (int i = 0; i < 2; ++i) {
    const float along = far[i] * axis;
    // along is the far point's depth on the view axis. Written as a negated comparison, the test
    // also turns away a NaN, which along <= 0 would let through.
    if (!(along > 0.0f) || !std::isfinite(f)) return false;
    // Similar triangles bring the depth on the axis to f. With f 2 and the far point (-50, 0, 50)
    // seen along +z, along is 50, the factor 0.04 and the result (-2, 0, 2).
    onPlane[i] = far[i] * (f / along);
  }
  // Written only after both rays have passed, so a failure on the second leaves the caller's
  // vectors untouched.
  latest = onPlane[0];
  previous = onPlane[1];
  return true;
}

core::geometry::Quaternion MouseEventStack::getRollQuaternion(double scale,
                                                              const osg::Camera* camera) const {
  return dragRotation(*this, &rollQuaternion, scale, camera);
}

osg::Quat MouseEventStack::getRollQuat(double scale, const osg::Camera* camera) const {
  return dragRotation(*this, &rollQuat, scale, camera);
}

core::geometry::Quaternion MouseEventStack::getWorldTrackballQuaternion(
    double scale, const osg::Camera* camera) const {
  return dragRotation(*this, &worldTrackballQuaternion, scale, camera);
}

osg::Quat MouseEventStack::getWorldTrackballQuat(double scale, const osg::Camera* camera) const {
  return dragRotation(*this, &worldTrackballQuat, scale, camera);
}

core::geometry::Quaternion MouseEventStack::getEyeTrackballQuaternion(
    double scale, const osg::Camera* camera) const {
  return dragRotation(*this, &eyeTrackballQuaternion, scale, camera);
}

osg::Quat MouseEventStack::getEyeTrackballQuat(double scale, const osg::Camera* camera) const {
  return dragRotation(*this, &eyeTrackballQuat, scale, camera);
}

}  // namespace marquelle::app::qosgutil
