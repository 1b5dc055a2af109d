/*
 * Converts rotations between the two quaternion types by way of an angle in radians and an axis.
 */
#include "app/models/clips/osg_rotation.h"

namespace marquelle::app::models {

void toOsgQuat(const core::geometry::Quaternion& rotation, osg::Quat& out) {
  core::geometry::Point3<double> axis;
  double angle = 0.0;
  rotation.getAxisAngle(axis, angle, false);
  out.makeRotate(angle, axis.mX, axis.mY, axis.mZ);
}

void toQuaternion(const osg::Quat& rotation, core::geometry::Quaternion& out) {
  double angle = 0.0;
  double x = 0.0;
  double y = 0.0;
  // The starting values form a unit axis, z, to go with a zero turn.
  double z = 1.0;
  rotation.getRotate(angle, x, y, z);
  out = core::geometry::Quaternion(core::geometry::Point3<double>(x, y, z), angle);
}

}  // namespace marquelle::app::models
