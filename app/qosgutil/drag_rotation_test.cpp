/*
 * Checks the drag rotations by applying them to vectors and comparing where these land, mostly
 * with a camera simple enough for the expected rays and points to be worked out by hand. The
 * quaternion forms of both libraries are held to the same expected values, with looser bounds
 * where the code passes through float. Drags that do not move must give the identity.
 */
#include "app/qosgutil/drag_rotation.h"

#include <cmath>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Matrixd>
#include <osg/ref_ptr>

#include "testing/geometry_expectations.h"

namespace marquelle::app::qosgutil {
namespace {

using core::geometry::Point3;
using core::geometry::Quaternion;

// A camera with a 90° square frustum from 1 to 100, looking down -z from the origin.
osg::ref_ptr<osg::Camera> makeCamera() {
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  // The half-width equals the distance here, so the far plane reaches from -100 to 100 and
  // position (x, y) lies at (100x, 100y, -100) on it.
  camera->setProjectionMatrixAsFrustum(-1, 1, -1, 1, 1, 100);
  camera->setViewMatrix(osg::Matrixd::identity());
  return camera;
}

// The direction of the viewing ray under a normalised position, in eye coordinates.
osg::Vec3d rayInEye(double x, double y) {
  // Follows from makeCamera's 90° frustum: at distance 1 the device position is the eye position
  // itself. No matrix is used, so the expected rays do not depend on the code under test.
  osg::Vec3d ray(x, y, -1);
  ray.normalize();
  return ray;
}

osg::Vec3d rotate(const Quaternion& q, const osg::Vec3d& v) {
  const Point3<double> p = q.rotate(Point3<double>(v.x(), v.y(), v.z()));
  return osg::Vec3d(p.mX, p.mY, p.mZ);
}

void expectNear(const osg::Vec3d& expected, const osg::Vec3d& actual, double tolerance) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(expected[i], actual[i], tolerance)
        << "expected (" << expected.x() << ", " << expected.y() << ", " << expected.z()
        << ") got (" << actual.x() << ", " << actual.y() << ", " << actual.z() << ")";
  }
}

TEST(RollRotation, TurnsAboutTheViewingAxisByTheChangeOfPointerAngle) {
  // Latest (0, 1), previous (1, 0): atan2(1, 0) - atan2(0, -1) = pi/2 - pi.
  const osg::Quat osgRoll = rollQuat(0, 1, 1, 0, 1.0, nullptr);
  double angle;
  osg::Vec3d axis;
  osgRoll.getRotate(angle, axis);
  // A turn by -pi/2 about +z can come back as pi/2 about -z. The product of angle and axis is the
  // same for both.
  EXPECT_NEAR(-M_PI / 2, angle * axis.z(), 1e-6);
  EXPECT_NEAR(0, axis.x(), 1e-12);
  EXPECT_NEAR(0, axis.y(), 1e-12);

  const Quaternion roll = rollQuaternion(0, 1, 1, 0, 1.0, nullptr);
  // The components are passed with w first, while the scene graph's quaternion stores it last.
  testing::expectSameRotation(
      Quaternion(osgRoll.w(), osgRoll.x(), osgRoll.y(), osgRoll.z()), roll, 1e-6);
}

TEST(Trackball, TurnsTheRayUnderTheLatestPositionOntoTheRayUnderThePrevious) {
  const osg::ref_ptr<osg::Camera> camera = makeCamera();
  const double x1 = 0.3, y1 = -0.2, x2 = -0.1, y2 = 0.4;
  const osg::Vec3d latest = rayInEye(x1, y1);
  const osg::Vec3d previous = rayInEye(x2, y2);

  expectNear(previous, rotate(eyeTrackballQuaternion(x1, y1, x2, y2, 1.0, camera), latest), 1e-9);
  // The bound is looser than for the program's quaternion because toQuat narrows the axis to
  // float.
  expectNear(previous, eyeTrackballQuat(x1, y1, x2, y2, 1.0, camera.get()) * latest, 1e-6);
  double ax, ay, az, angle;
  eyeTrackball(x1, y1, x2, y2, 1.0, camera, ax, ay, az, angle);
  // Only the angle is compared, since the rotations above already depend on the right axis.
  EXPECT_NEAR(std::acos(latest * previous), angle, 1e-9);

  // Seen from a camera turned 90° about y, the world rays are the eye rays turned back.
  const osg::Matrixd worldFromEye = osg::Matrixd::rotate(M_PI / 2, osg::Vec3d(0, 1, 0));
  // The camera stays at the world origin, so the directions of its far-plane points in the world
  // are those of its viewing rays. A moved camera would need other expected vectors.
  camera->setViewMatrix(osg::Matrixd::inverse(worldFromEye));
  const osg::Vec3d latestInWorld = latest * worldFromEye;
  const osg::Vec3d previousInWorld = previous * worldFromEye;
  expectNear(previousInWorld,
             rotate(worldTrackballQuaternion(x1, y1, x2, y2, 1.0, camera), latestInWorld), 1e-9);
  expectNear(previousInWorld,
             worldTrackballQuat(x1, y1, x2, y2, 1.0, camera.get()) * latestInWorld, 1e-6);
}

TEST(Trackball, ADragWithoutDirectionChangeIsTheIdentityNotNotANumber) {
  // Parallel rays have no axis: the quaternion form would divide 0 by 0, and a cosine rounded
  // above 1 would give acos's not-a-number.
  const osg::ref_ptr<osg::Camera> camera = makeCamera();
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.3, -0.7}, {0.123456789, 0.987654321},
                             {-1.0, 1.0}, {0.5, 0.5}}) {
    SCOPED_TRACE(::testing::Message() << "at (" << x << ", " << y << ")");
    // The roll centre (0.1, 0.2) coincides with none of the far-plane points, so the roll gets
    // real directions: position (0, 0) gives (-0.1, -0.2) before normalising.
    for (const Quaternion& q : {eyeTrackballQuaternion(x, y, x, y, 1.0, camera),
                                worldTrackballQuaternion(x, y, x, y, 1.0, camera),
                                eyeRollQuaternion(x, y, x, y, 1.0, 0.1, 0.2, camera)}) {
      testing::expectComponents(1, 0, 0, 0, q, 1e-12);
    }
    const osg::Quat q = eyeTrackballQuat(x, y, x, y, 1.0, camera.get());
    // zeroRotation compares exactly, without a tolerance. That holds because makeRotate assigns
    // the identity outright when the axis has almost no length.
    EXPECT_TRUE(q.zeroRotation()) << q.x() << " " << q.y() << " " << q.z() << " " << q.w();
  }
}

TEST(FarPlane, UnprojectsThePositionsOntoTheFarPlaneDividedByScale) {
  const osg::ref_ptr<osg::Camera> camera = makeCamera();
  osg::Vec3 p1;
  osg::Vec3 p2;
  unprojectToEyeFar(0, 0, 1, -1, 2.0, camera, p1, p2);
  // The middle of the far plane, (0, 0, -100), and its lower right corner, (100, -100, -100), are
  // both halved by the scale of 2.
  expectNear(osg::Vec3d(0, 0, -50), p1, 1e-3);
  expectNear(osg::Vec3d(50, -50, -50), p2, 1e-3);

  // The world points of a camera moved to (0, 0, 10).
  camera->setViewMatrix(osg::Matrixd::translate(0, 0, -10));
  unprojectToWorldFar(0, 0, 1, -1, 1.0, camera, p1, p2);
  // With scale 1 the eye depth of -100 becomes -100 + 10 = -90 in the world, while x and y stay as
  // they were.
  expectNear(osg::Vec3d(0, 0, -90), p1, 1e-3);
  expectNear(osg::Vec3d(100, -100, -90), p2, 1e-3);
}

TEST(EyeRoll, TurnsAboutTheCentreInThePlaneAcrossTheViewingAxis) {
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  // An orthographic view of this size leaves x and y equal in device and eye coordinates at every
  // depth, so with scale 1 the centre can be read in the same units as the positions.
  camera->setProjectionMatrixAsOrtho(-1, 1, -1, 1, 1, 10);
  // About the centre (0.5, 0): latest (0.5, 1) lies above it, previous (1, 0) to its right.
  const Quaternion roll = eyeRollQuaternion(0.5, 1, 1, 0, 1.0, 0.5, 0, camera);
  Point3<double> axis;
  double angle;
  roll.getAxisAngle(axis, angle, true);
  EXPECT_NEAR(-M_PI / 2, angle * axis.mZ, 1e-6) << roll;
  // Up, the latest direction from the centre, must land on right, the previous one; this fixes the
  // sense of the turn.
  expectNear(osg::Vec3d(1, 0, 0), rotate(roll, osg::Vec3d(0, 1, 0)), 1e-6);
}

}  // namespace
}  // namespace marquelle::app::qosgutil
