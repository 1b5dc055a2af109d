/*
 * Checks the rotations against turns whose axis and angle are known beforehand. A camera with a
 * given turn must report that turn as its orientation and the opposite one for its view, in both
 * quaternion types. The relative rotation is checked by building the second orientation from the
 * first.
 */
#include "app/qosgutil/camera_rotation.h"

#include <cmath>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/ref_ptr>

#include "app/models/clips/osg_rotation.h"
#include "testing/geometry_expectations.h"

namespace marquelle::app::qosgutil {
namespace {

using core::geometry::Point3;
using core::geometry::Quaternion;

Quaternion converted(const osg::Quat& q) {
  Quaternion out;
  models::toQuaternion(q, out);
  return out;
}

TEST(CameraRotation, OfACameraTurnedAboutYIsItsTurnAndTheViewsIsTheInverse) {
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  const osg::Quat turn(0.6, osg::Vec3d(0, 1, 0));
  // A camera at (1, 2, 3), turned by 0.6 rad about y: eye from world is the inverse.
  camera->setViewMatrix(osg::Matrixd::inverse(osg::Matrixd::rotate(turn) *
                                              osg::Matrixd::translate(1, 2, 3)));
  Quaternion orientation;
  getCameraOrientation(camera, orientation);
  // The position (1, 2, 3) must leave no trace: just the turn of 0.6 comes back.
  testing::expectSameRotation(Quaternion(Point3<double>(0, 1, 0), 0.6), orientation, 1e-12);
  testing::expectSameRotation(converted(getCameraOrientationQuat(camera)), orientation, 1e-12);
  Quaternion view;
  getViewRotation(camera, view);
  testing::expectSameRotation(Quaternion(Point3<double>(0, 1, 0), -0.6), view, 1e-12);
  testing::expectSameRotation(converted(getViewRotationQuat(camera)), view, 1e-12);
}

TEST(RelativeRotation, FollowsTheFirstToGiveTheSecond) {
  const osg::Quat a(0.4, osg::Vec3d(1, 0, 0));
  // The added turn is the left factor, because getRelativeRotation takes a away on the right.
  const osg::Quat b = osg::Quat(0.3, osg::Vec3d(0, 0, 1)) * a;
  const Quaternion relative = getRelativeRotation(a, b);
  // b = r x a with the scene graph's product, so r is the turn about z.
  testing::expectSameRotation(Quaternion(Point3<double>(0, 0, 1), 0.3), relative, 1e-12);
  testing::expectSameRotation(
      relative, getRelativeRotation(osg::Matrixd::rotate(a), osg::Matrixd::rotate(b)), 1e-12);
  // a * a.inverse() leaves w = 1 and no vector part.
  testing::expectComponents(1, 0, 0, 0, getRelativeRotation(a, a), 1e-12);
}

}  // namespace
}  // namespace marquelle::app::qosgutil
