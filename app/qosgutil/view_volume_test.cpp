/*
 * Checks line clipping from the bottom up: first the crossing with one plane, then the narrowing
 * of a range by a list of planes, last the extent a camera shows. Inputs are chosen so that the
 * expected ends follow by hand from the planes. The clipping functions work in place, so points
 * are set anew before another call.
 */
#include "app/qosgutil/view_volume.h"

#include <cfloat>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Matrixd>
#include <osg/ref_ptr>

namespace marquelle::app::qosgutil {
namespace {

void expectPoint(const osg::Vec3d& expected, const osg::Vec3d& actual, double tolerance = 1e-9) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(expected[i], actual[i], tolerance)
        << "expected (" << expected.x() << ", " << expected.y() << ", " << expected.z()
        << ") got (" << actual.x() << ", " << actual.y() << ", " << actual.z() << ")";
  }
}

TEST(IntersectPlane, FindsTheCrossingUnlessTheLineIsParallelOrStartsOnThePlane) {
  const osg::Vec4d zIsOne(0, 0, 1, -1);
  // The odd start value shows whether a failed call writes to t.
  double t = -7;
  ASSERT_TRUE(intersectPlane(zIsOne, osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 2), t));
  EXPECT_DOUBLE_EQ(0.5, t);
  t = -7;
  // Here p1 has z = 1 and so lies on the plane; in the next call the direction (5, 1, 0) has no z
  // part and never meets it.
  EXPECT_FALSE(intersectPlane(zIsOne, osg::Vec3d(3, 4, 1), osg::Vec3d(0, 0, 2), t));
  EXPECT_FALSE(intersectPlane(zIsOne, osg::Vec3d(0, 0, 0), osg::Vec3d(5, 1, 0), t));
  EXPECT_EQ(-7, t);
}

TEST(ClipLine, WithoutPlanesMovesThePointsToTheEndsOfTheRangeAndFails) {
  osg::Vec3d p1(1, 0, 0);
  osg::Vec3d p2(3, 0, 0);
  double tmin = -1;
  double tmax = 2;
  EXPECT_FALSE(clipLine(p1, p2, {}, tmin, tmax));
  // The direction is (2, 0, 0), so t = -1 gives x = 1 - 2 = -1 and t = 2 gives x = 1 + 4 = 5.
  expectPoint(osg::Vec3d(-1, 0, 0), p1);
  expectPoint(osg::Vec3d(5, 0, 0), p2);
}

TEST(ClipLine, ASegmentWhollyOutsideAPlaneCollapsesOntoItsCrossing) {
  // Outside z = 1 means z > 1; the segment runs from z = 2 to 3.
  osg::Vec3d p1(0, 0, 2);
  osg::Vec3d p2(0, 0, 3);
  double tmin = -FLT_MAX;
  double tmax = FLT_MAX;
  EXPECT_TRUE(clipLine(p1, p2, {osg::Vec4d(0, 0, 1, -1)}, tmin, tmax));
  // From z = 2 with direction (0, 0, 1), the plane z = 1 is met at t = -1, behind p1.
  EXPECT_DOUBLE_EQ(-1, tmin);
  EXPECT_DOUBLE_EQ(-1, tmax);
  expectPoint(osg::Vec3d(0, 0, 1), p1);
  expectPoint(osg::Vec3d(0, 0, 1), p2);
}

TEST(VisibleExtent, OfAnOrthographicCameraIsItsWidthAlongTheLine) {
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  camera->setProjectionMatrixAsOrtho(-10, 10, -10, 10, 1, 100);
  camera->setViewMatrix(osg::Matrixd::identity());
  osg::Vec3d p1(0, 0, -5);
  osg::Vec3d p2(1, 0, -5);
  ASSERT_TRUE(getVisibleExtent(p1, p2, camera, false));
  expectPoint(osg::Vec3d(-10, 0, -5), p1);
  expectPoint(osg::Vec3d(10, 0, -5), p2);
}

TEST(VisibleExtent, OfAFrustumWithNearAndFarEndsAtBothPlanesInWorldCoordinates) {
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  camera->setProjectionMatrixAsFrustum(-1, 1, -1, 1, 1, 10);
  // The camera stands at z = 5 in the world, looking down -z.
  camera->setViewMatrix(osg::Matrixd::translate(0, 0, -5));
  osg::Vec3d p1(0, 0, 3);
  osg::Vec3d p2(0, 0, 2);
  ASSERT_TRUE(getVisibleExtent(p1, p2, camera, true));
  // Near distance 1 and far distance 10 from z = 5 give the ends z = 4 and z = -5.
  expectPoint(osg::Vec3d(0, 0, 4), p1, 1e-6);
  expectPoint(osg::Vec3d(0, 0, -5), p2, 1e-6);

  // Across the view at the far plane's depth: the far rectangle's width, 20.
  p1 = osg::Vec3d(0, 0, -5);
  p2 = osg::Vec3d(1, 0, -5);
  ASSERT_TRUE(getVisibleExtent(p1, p2, camera, false));
  expectPoint(osg::Vec3d(-10, 0, -5), p1, 1e-6);
  expectPoint(osg::Vec3d(10, 0, -5), p2, 1e-6);
}

TEST(VisibleExtent, OfAProjectionThatIsNeitherFrustumNorOrthographicLeavesThePoints) {
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  osg::Matrixd odd;
  // A frustum has -1 and 0 in these two places, an orthographic matrix 0 and 1; the halves match
  // neither.
  odd(2, 3) = -0.5;
  odd(3, 3) = 0.5;
  camera->setProjectionMatrix(odd);
  osg::Vec3d p1(1, 2, 3);
  osg::Vec3d p2(4, 5, 6);
  EXPECT_FALSE(getVisibleExtent(p1, p2, camera, true));
  // Tolerance 0 demands that the points come back exactly as given.
  expectPoint(osg::Vec3d(1, 2, 3), p1, 0);
  expectPoint(osg::Vec3d(4, 5, 6), p2, 0);
}

}  // namespace
}  // namespace marquelle::app::qosgutil
