/*
 * Checks the point types and Rectangle with exact comparisons where the numbers are representable
 * in binary, and with tolerances where square roots or random input bring in rounding. Fixed cases
 * pin down signs and conventions, while the random loops test identities that hold for whatever
 * vector is drawn. The stream operators compared in the print test also produce the vectors shown
 * in the failure messages of the orthogonal() tests.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "core/geometry/point2.h"
#include "core/geometry/point3.h"
#include "core/geometry/point4.h"
#include "core/geometry/rectangle.h"
#include "testing/random.h"

namespace marquelle::core::geometry {
namespace {

using P3 = Point3<double>;

// Each call uses a fresh stream, so the text has the default number format whatever an earlier
// check has set.
template <typename T>
std::string text(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The zeros come from the explicit mX() style initialisers in the constructors; without them the
// float components of a local object would be indeterminate.
TEST(Points, DefaultsAreZeroThroughEveryBase) {
  const Point4<float> p;
  EXPECT_EQ(0.0f, p.mX);
  EXPECT_EQ(0.0f, p.mY);
  EXPECT_EQ(0.0f, p.mZ);
  EXPECT_EQ(0.0f, p.mW);
  EXPECT_EQ(P3(0, 0, 0), P3());
  EXPECT_EQ(Point2<int>(0, 0), Point2<int>());
  EXPECT_EQ(Rectangle<int>(0, 0, 0, 0), Rectangle<int>());
}

TEST(Points, ComponentsKeepFieldOrder) {
  const Point4<float> p(1, 2, 3, 4);
  EXPECT_EQ(1.0f, p.mX);
  EXPECT_EQ(2.0f, p.mY);
  EXPECT_EQ(3.0f, p.mZ);
  EXPECT_EQ(4.0f, p.mW);
  const Rectangle<int> r(5, 6, 7, 8);
  EXPECT_EQ(5, r.mX);
  EXPECT_EQ(6, r.mY);
  EXPECT_EQ(7, r.mWidth);
  EXPECT_EQ(8, r.mHeight);
  // The planar part of a spatial point is its base.
  const Point2<double>& planar = P3(1, 2, 3);
  // Binding the base reference to the temporary keeps the whole P3 alive until the end of the
  // test.
  EXPECT_EQ(Point2<double>(1, 2), planar);
}

TEST(Points, ArithmeticIsComponentWise) {
  const P3 a(1, 2, 3);
  const P3 b(-4, 0.5, 2);
  EXPECT_EQ(P3(-3, 2.5, 5), a + b);
  EXPECT_EQ(P3(5, 1.5, 1), a - b);
  // The factor has to be 2.0: with a plain 2 the template would deduce T as both double and int
  // and not compile.
  EXPECT_EQ(P3(2, 4, 6), a * 2.0);
  EXPECT_EQ(P3(2, 4, 6), 2.0 * a);
  EXPECT_EQ(P3(0.5, 1, 1.5), a / 2.0);
  EXPECT_EQ(P3(-1, -2, -3), -a);
  EXPECT_DOUBLE_EQ(-4 + 1 + 6, dot(a, b));
  P3 c = a;
  c += b;
  c -= a;
  EXPECT_EQ(b, c);
  c *= 4.0;
  c /= 2.0;
  EXPECT_EQ(b * 2.0, c);

  const Point2<int> p(3, -4);
  EXPECT_EQ(Point2<int>(4, -2), p + Point2<int>(1, 2));
  EXPECT_EQ(Point2<int>(2, -6), p - Point2<int>(1, 2));
  // Integer points divide as integers, truncating towards zero: 3 / 2 gives 1.
  EXPECT_EQ(Point2<int>(1, -2), p / 2);
  EXPECT_EQ(25, dot(p, p));
  EXPECT_DOUBLE_EQ(5.0, p.length());
}

TEST(Points, CrossProductIsRightHanded) {
  EXPECT_EQ(P3(0, 0, 1), cross(P3(1, 0, 0), P3(0, 1, 0)));
  EXPECT_EQ(P3(1, 0, 0), cross(P3(0, 1, 0), P3(0, 0, 1)));
  EXPECT_EQ(P3(0, 1, 0), cross(P3(0, 0, 1), P3(1, 0, 0)));
  // Against the determinant identity |a x b|^2 = |a|^2 |b|^2 - (a.b)^2 and orthogonality.
  for (int i = 0; i < 100; ++i) {
    const P3 a(testing::uniform(-2, 2), testing::uniform(-2, 2), testing::uniform(-2, 2));
    const P3 b(testing::uniform(-2, 2), testing::uniform(-2, 2), testing::uniform(-2, 2));
    const P3 c = cross(a, b);
    EXPECT_NEAR(0, dot(c, a), 1e-12);
    EXPECT_NEAR(0, dot(c, b), 1e-12);
    // This tolerance is wider than the two above because the compared products are larger: with
    // components up to 2 they can reach 12 * 12 = 144.
    EXPECT_NEAR(dot(a, a) * dot(b, b) - dot(a, b) * dot(a, b), dot(c, c), 1e-10);
  }
}

TEST(Points, LengthsAndNormalisation) {
  const P3 v(2, 3, 6);
  EXPECT_DOUBLE_EQ(7.0, v.length());
  EXPECT_DOUBLE_EQ(std::sqrt(13.0), v.planarLength());
  const P3 u = v.normalised();
  EXPECT_NEAR(1.0, u.length(), 1e-15);
  EXPECT_NEAR(2.0 / 7, u.mX, 1e-15);
  EXPECT_NEAR(6.0 / 7, u.mZ, 1e-15);
  EXPECT_EQ(P3(2, 3, 6), v);  // normalised() leaves its source alone
  P3 w = v;
  w.normalise();
  // Exact equality holds because normalised() runs normalise() on a copy, so both do the same
  // arithmetic.
  EXPECT_EQ(u, w);
  EXPECT_NEAR(1.0, Point2<double>(3, 4).normalised().length(), 1e-15);
  // Callers guard zero vectors; unguarded, the result is not a number.
  EXPECT_TRUE(std::isnan(P3().normalised().mX));
}

struct OrthogonalCase {
  P3 v;
  P3 expected;
};

// A vector has endlessly many unit perpendiculars, so these cases fix which one the rules pick.
// For (1,1,1) the bound is 0.6 * 1.732 = 1.039; x is within it, and (0,1,-1) / sqrt(2) results.
// For (0.7,0.7,0.1) the bound is 0.597, which x and y both exceed, so the last rule gives
// (h,-h,0).
TEST(Orthogonal, KnownResultsIncludingRuleBounds) {
  const double h = std::sqrt(0.5);
  const OrthogonalCase cases[] = {
      {{1, 0, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, -1}},
      {{0, 0, 1}, {0, 1, 0}},
      {{1, 1, 1}, {0, h, -h}},
      {{0.7, 0.7, 0.1}, {h, -h, 0}},
      // x is exactly 0.6 of the length: the first rule, bound included.
      {{0.6, 0.8, 0}, {0, 0, -1}},
      // x above, y below 0.6 of the length: the second rule.
      {{0.8, 0.6, 0}, {0, 0, 1}},
      {{-3, 0, 0}, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    const P3 o = c.v.orthogonal();
    EXPECT_NEAR(c.expected.mX, o.mX, 1e-8) << c.v;
    EXPECT_NEAR(c.expected.mY, o.mY, 1e-8) << c.v;
    EXPECT_NEAR(c.expected.mZ, o.mZ, 1e-8) << c.v;
  }
}

TEST(Orthogonal, RandomVectorsGiveUnitPerpendiculars) {
  for (int i = 0; i < 1000; ++i) {
    // Drawing the exponent rather than the scale gives tiny vectors as much weight as huge ones.
    const double scale = std::pow(10.0, testing::uniform(-6, 6));
    const P3 v = P3(testing::uniform(-1, 1), testing::uniform(-1, 1), testing::uniform(-1, 1)) * scale;
    // orthogonal() throws for a zero vector, which would end the test.
    if (v.length() == 0) continue;
    const P3 o = v.orthogonal();
    EXPECT_NEAR(1.0, o.length(), 1e-14) << v;
    // Dividing by the length makes this the cosine of the angle, so one tolerance serves all
    // scales.
    EXPECT_NEAR(0.0, dot(o, v) / v.length(), 1e-14) << v;
  }
}

TEST(Orthogonal, RefusesVectorsWithoutLength) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const P3& v : {P3(0, 0, 0), P3(nan, 1, 0), P3(0, 0, nan)}) {
    try {
      v.orthogonal();
      // FAIL() returns from the test, so the vectors after the first one accepted are not tried.
      FAIL() << "no throw for " << v;
    } catch (const exception::Exception& e) {
      EXPECT_STREQ("zero length vector given to Point3.orthogonal", e.what());
    }
  }
}

TEST(Points, PrintForms) {
  EXPECT_EQ("[x:1, y:0.5, z:-2]", text(P3(1, 0.5, -2)));
  // Six significant digits by default, the stream's settings otherwise.
  EXPECT_EQ("[x:3.14159, y:0, z:1e-07]", text(P3(3.14159265, 0, 1e-7)));
  std::ostringstream fixed;
  // With std::fixed the precision counts digits after the point, and both settings persist across
  // all three components.
  fixed.precision(2);
  fixed << std::fixed << P3(1, 2, 3);
  EXPECT_EQ("[x:1.00, y:2.00, z:3.00]", fixed.str());
  EXPECT_EQ("[x:3, y:-4]", text(Point2<int>(3, -4)));
  EXPECT_EQ("[x:1, y:2, z:3, w:4]", text(Point4<float>(1, 2, 3, 4)));
  EXPECT_EQ("[x:1, y:2, width:3, height:4]", text(Rectangle<int>(1, 2, 3, 4)));
}

}  // namespace
}  // namespace marquelle::core::geometry
