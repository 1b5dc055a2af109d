/*
 * Reads rotations out of camera matrices as the scene graph's quaternions; the forms that fill the
 * program's quaternion call those and convert the result.
 */
#include "app/qosgutil/camera_rotation.h"

#include <osg/Camera>

#include "app/models/clips/osg_rotation.h"

namespace marquelle::app::qosgutil {

osg::Quat getCameraOrientationQuat(const osg::Camera* camera) {
  osg::Quat orientation;
  // Only the rotation part of the matrix is read, so the camera's position has no effect.
  orientation.set(camera->getInverseViewMatrix());
  return orientation;
}

void getCameraOrientation(const osg::Camera* camera, core::geometry::Quaternion& orientation) {
  models::toQuaternion(getCameraOrientationQuat(camera), orientation);
}

osg::Quat getViewRotationQuat(const osg::Camera* camera) {
  osg::Quat rotation;
  rotation.set(camera->getViewMatrix());
  return rotation;
}

void getViewRotation(const osg::Camera* camera, core::geometry::Quaternion& rotation) {
  models::toQuaternion(getViewRotationQuat(camera), rotation);
}

core::geometry::Quaternion getRelativeRotation(const osg::Quat& a, const osg::Quat& b) {
  core::geometry::Quaternion relative;
  // The inverse stands on the right to cancel a: b = r * a gives r * a * a.inverse() = r.
  models::toQuaternion(b * a.inverse(), relative);
  return relative;
}

core::geometry::Quaternion getRelativeRotation(const osg::Matrixd& a, const osg::Matrixd& b) {
  return getRelativeRotation(a.getRotate(), b.getRotate());
}

}  // namespace marquelle::app::qosgutil
