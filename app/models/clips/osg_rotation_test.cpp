#include "app/models/clips/osg_rotation.h"

#include <cmath>

#include <gtest/gtest.h>
#include <osg/Vec3d>

#include "app/models/nodes/meta_types.h"
#include "testing/geometry_expectations.h"
#include "testing/random_rotation.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point3;
using core::geometry::Quaternion;

constexpr double kTolerance = 1e-12;
const double kPi = std::acos(-1.0);

void expectQuat(const osg::Quat& expected, const osg::Quat& actual) {
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(expected[i], actual[i], kTolerance) << "component " << i;
}

osg::Quat converted(const Quaternion& q) {
  osg::Quat out;
  toOsgQuat(q, out);
  return out;
}

Quaternion converted(const osg::Quat& q) {
  Quaternion out;
  toQuaternion(q, out);
  return out;
}

TEST(OsgRotation, IdentityMapsToIdentityBothWays) {
  expectQuat(osg::Quat(0, 0, 0, 1), converted(Quaternion()));
  testing::expectComponents(1, 0, 0, 0, converted(osg::Quat()), kTolerance);
}

TEST(OsgRotation, QuarterTurnAboutYKeepsItsComponents) {
  const double h = std::sin(kPi / 4);
  expectQuat(osg::Quat(0, h, 0, h), converted(Quaternion(Point3<double>(0, 1, 0), kPi / 2)));
  testing::expectComponents(h, 0, h, 0, converted(osg::Quat(0, h, 0, h)), kTolerance);
}

// The angle is not wrapped, so a quaternion whose scalar part is negative keeps its sign: the
// conversions change no component, in either direction.
TEST(OsgRotation, ComponentsSurviveARoundTripWithEitherSign) {
  for (int i = 0; i < 200; ++i) {
    const Quaternion q = testing::randomQuaternion();
    for (const Quaternion& sample : {q, -q}) {
      const osg::Quat o = converted(sample);
      EXPECT_NEAR(sample.getS(), o.w(), kTolerance) << sample;
      EXPECT_NEAR(sample.getV().mX, o.x(), kTolerance) << sample;
      EXPECT_NEAR(sample.getV().mY, o.y(), kTolerance) << sample;
      EXPECT_NEAR(sample.getV().mZ, o.z(), kTolerance) << sample;
      const Quaternion back = converted(o);
      testing::expectComponents(sample.getS(), sample.getV().mX, sample.getV().mY,
                                sample.getV().mZ, back, kTolerance);
    }
  }
}

// Both types turn a vector the same way and compose in the same order (a * b is a followed by
// b), so products and rotated vectors may be taken on either side of the conversion.
TEST(OsgRotation, RotatesAndComposesAsTheProgramsQuaternion) {
  for (int i = 0; i < 100; ++i) {
    const Quaternion a = testing::randomQuaternion();
    const Quaternion b = testing::randomQuaternion();
    const Point3<double> p(0.3, -1.2, 2.0);
    const osg::Vec3d turned = converted(a) * osg::Vec3d(p.mX, p.mY, p.mZ);
    testing::expectNear(a.rotate(p), Point3<double>(turned.x(), turned.y(), turned.z()), 1e-12);
    testing::expectSameRotation(a * b, converted(converted(a) * converted(b)), 1e-12);
  }
}

TEST(MetaTypes, RegistrationIsIdempotent) {
  registerMetaTypes();
  const int id = QMetaType::fromName("std::vector<int>").id();
  EXPECT_NE(QMetaType::UnknownType, id);
  registerMetaTypes();
  EXPECT_EQ(id, QMetaType::fromName("std::vector<int>").id());
}

}  // namespace
}  // namespace marquelle::app::models
