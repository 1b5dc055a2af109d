/*
 * Turns two pointer positions into the rotation that leads from the latest to the previous one. A
 * trackball takes both back through an inverse camera matrix to the far plane and forms axis and
 * angle from the cross and dot product of their directions; world and eye forms differ in the
 * matrix, and their variants in how the result is handed out. A roll compares the positions'
 * angles, either straight from the device coordinates or about a given point in eye space.
 */
#include "app/qosgutil/drag_rotation.h"

#include <algorithm>
#include <cmath>

#include <osg/Camera>
#include <osg/Matrixd>
#include <osg/Vec3d>

namespace marquelle::app::qosgutil {
namespace {

using core::geometry::Point3;
using core::geometry::Quaternion;

// The matrix that takes normalised device coordinates back to world (view x projection) or eye
// (projection) coordinates.
osg::Matrixd deviceToWorld(const osg::Camera* camera) {
  // The scene graph multiplies row vectors from the left, so view * projection applies the view
  // first. The inverse undoes both in one step.
  return osg::Matrixd::inverse(camera->getViewMatrix() * camera->getProjectionMatrix());
}

osg::Matrixd deviceToEye(const osg::Camera* camera) {
  return osg::Matrixd::inverse(camera->getProjectionMatrix());
}

void unprojectFar(const osg::Matrixd& fromDevice, double x1, double y1, double x2, double y2,
                  double scale, osg::Vec3d& p1, osg::Vec3d& p2) {
  // Depth 1 is the far plane in device coordinates. The product with the matrix includes the
  // division by w, so the result is a true point before scale divides it.
  p1 = osg::Vec3d(x1, y1, 1.0) * fromDevice / scale;
  p2 = osg::Vec3d(x2, y2, 1.0) * fromDevice / scale;
}

template <typename Vec>
Vec unitOrSame(const Vec& v) {
  // A zero vector is returned unchanged instead of being divided by 0; its cross product is then
  // zero too, which toQuaternion turns into the identity.
  const double length = v.length();
  return length > 0 ? v / length : v;
}

// acos of a cosine that rounding may have put just outside [-1, 1].
double angleOfCosine(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)); }

// The rotation by angle about axis; the identity when the axis has no length (parallel drag
// directions), for which the quaternion's own constructor would divide 0 by 0.
struct AxisAngle {
  osg::Vec3d axis;
  double angle;
};

// The rotation by angle about axis; the identity when the axis has no length (parallel drag
// directions), for which the quaternion's own constructor would divide 0 by 0.
Quaternion toQuaternion(const AxisAngle& turn) {
  // Written as a negated comparison so that a not-a-number length also gives the identity.
  if (!(turn.axis.length2() > 0)) return Quaternion();
  return Quaternion(Point3<double>(turn.axis.x(), turn.axis.y(), turn.axis.z()), turn.angle);
}

osg::Quat toQuat(const AxisAngle& turn) {
  osg::Quat q;
  // makeRotate normalises the axis and gives the identity when its length is almost 0, so no test
  // is needed here. The axis is narrowed to float, which makes this form less exact than
  // toQuaternion.
  q.makeRotate(turn.angle, osg::Vec3(turn.axis));
  return q;
}

AxisAngle trackball(const osg::Matrixd& fromDevice, double x1, double y1, double x2, double y2,
                    double scale) {
  osg::Vec3d p1;
  osg::Vec3d p2;
  unprojectFar(fromDevice, x1, y1, x2, y2, scale, p1, p2);
  // The directions run from the origin of the space that fromDevice leads to. Normalising removes
  // the effect of scale, so any finite scale other than 0 gives the same turn apart from rounding.
  const osg::Vec3d r1 = unitOrSame(p1);
  const osg::Vec3d r2 = unitOrSame(p2);
  // Both vectors have unit length, so the dot product is the cosine and the axis has length
  // sin(angle). For example, (1, 0, 0) and (0, 1, 0) give the axis (0, 0, 1) and the angle pi/2.
  return {r1 ^ r2, angleOfCosine(r1 * r2)};
}

void writeAxisAngle(const AxisAngle& turn, double& axisX, double& axisY, double& axisZ,
                    double& angle) {
  // The axis goes out as computed, so parallel directions reach the caller as a zero axis and not
  // as an identity.
  axisX = turn.axis.x();
  axisY = turn.axis.y();
  axisZ = turn.axis.z();
  angle = turn.angle;
}

double rollAngle(double x1, double y1, double x2, double y2) {
  // Negating x mirrors the angle, so the difference is the previous angle minus the latest. The
  // result can be a full turn off when the drag crosses the positive x axis, which is still the
  // same rotation.
  const float theta1 = static_cast<float>(std::atan2(y1, -x1));
  const float theta2 = static_cast<float>(std::atan2(y2, -x2));
  return theta1 - theta2;
}

}  // namespace

Quaternion rollQuaternion(double x1, double y1, double x2, double y2, double, const osg::Camera*) {
  return Quaternion(Point3<double>(0, 0, 1), rollAngle(x1, y1, x2, y2));
}

osg::Quat rollQuat(double x1, double y1, double x2, double y2, double, const osg::Camera*) {
  osg::Quat q;
  q.makeRotate(rollAngle(x1, y1, x2, y2), osg::Vec3(0, 0, 1));
  return q;
}

void unprojectToWorldFar(double x1, double y1, double x2, double y2, double scale,
                         const osg::Camera* camera, osg::Vec3& p1, osg::Vec3& p2) {
  osg::Vec3d d1;
  osg::Vec3d d2;
  unprojectFar(deviceToWorld(camera), x1, y1, x2, y2, scale, d1, d2);
  // The points are narrowed to float only here; the trackball functions call unprojectFar directly
  // and keep double precision.
  p1 = d1;
  p2 = d2;
}

void unprojectToEyeFar(double x1, double y1, double x2, double y2, double scale,
                       const osg::Camera* camera, osg::Vec3& p1, osg::Vec3& p2) {
  osg::Vec3d d1;
  osg::Vec3d d2;
  unprojectFar(deviceToEye(camera), x1, y1, x2, y2, scale, d1, d2);
  p1 = d1;
  p2 = d2;
}

void worldTrackball(double x1, double y1, double x2, double y2, double scale,
                    const osg::Camera* camera, double& axisX, double& axisY, double& axisZ,
                    double& angle) {
  writeAxisAngle(trackball(deviceToWorld(camera), x1, y1, x2, y2, scale), axisX, axisY, axisZ,
                 angle);
}

Quaternion worldTrackballQuaternion(double x1, double y1, double x2, double y2, double scale,
                                    const osg::Camera* camera) {
  return toQuaternion(trackball(deviceToWorld(camera), x1, y1, x2, y2, scale));
}

osg::Quat worldTrackballQuat(double x1, double y1, double x2, double y2, double scale,
                             const osg::Camera* camera) {
  return toQuat(trackball(deviceToWorld(camera), x1, y1, x2, y2, scale));
}

void eyeTrackball(double x1, double y1, double x2, double y2, double scale,
                  const osg::Camera* camera, double& axisX, double& axisY, double& axisZ,
                  double& angle) {
  writeAxisAngle(trackball(deviceToEye(camera), x1, y1, x2, y2, scale), axisX, axisY, axisZ,
                 angle);
}

Quaternion eyeTrackballQuaternion(double x1, double y1, double x2, double y2, double scale,
                                  const osg::Camera* camera) {
  return toQuaternion(trackball(deviceToEye(camera), x1, y1, x2, y2, scale));
}

osg::Quat eyeTrackballQuat(double x1, double y1, double x2, double y2, double scale,
                           const osg::Camera* camera) {
  return toQuat(trackball(deviceToEye(camera), x1, y1, x2, y2, scale));
}

Quaternion eyeRollQuaternion(double x1, double y1, double x2, double y2, double scale,
                             double centreX, double centreY, const osg::Camera* camera) {
  osg::Vec3 p1;
  osg::Vec3 p2;
  unprojectToEyeFar(x1, y1, x2, y2, scale, camera, p1, p2);
  // The centre is subtracted after the division by scale, so it must be given in the same scaled
  // eye units, and unlike in the trackball scale affects the angle. Dropping z keeps the axis
  // parallel to the viewing axis.
  const osg::Vec3 u1 = unitOrSame(osg::Vec3(p1.x() - centreX, p1.y() - centreY, 0));
  const osg::Vec3 u2 = unitOrSame(osg::Vec3(p2.x() - centreX, p2.y() - centreY, 0));
  // Turns u1, the latest direction, onto u2. With u1 = (0, 1, 0) and u2 = (1, 0, 0) the axis is
  // (0, 0, -1) and the angle pi/2. A point exactly on the centre gives a zero axis and so the
  // identity.
  return toQuaternion({osg::Vec3d(u1 ^ u2), angleOfCosine(u1 * u2)});
}

}  // namespace marquelle::app::qosgutil
