/*
 * Tests the four Boolean region functions by comparing them with a pixel count that does not go
 * through them. A table pairs each function with the truth rule it must follow, and the tests loop
 * over that table so that fixed shapes, random rectangles and changed operands are put through the
 * same operations. Small inputs are sampled over a window around both operands, where result and
 * rule must agree at each pixel. Exact expectations cover merging, holes and empty operands. The
 * last test uses coordinates too large to sample and checks only properties that hold for any
 * input.
 */
#include "core/geometry/region/boolean_operations.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "testing/polygon_reference.h"
#include "testing/random.h"

namespace marquelle::core::geometry::region {
namespace {

using D = Point2<double>;
using R = Rectangle<int>;

struct Operation {
  const char* name;
  Region (*apply)(const Region&, const Region&);
  // Applied to one pixel at a time. The order of the arguments matters for the difference, where
  // (true, false) gives true and (false, true) gives false.
  bool (*rule)(bool inA, bool inB);
};

const Operation kOperations[] = {
    {"union", unionOf, [](bool a, bool b) { return a || b; }},
    {"intersection", intersectionOf, [](bool a, bool b) { return a && b; }},
    {"difference", differenceOf, [](bool a, bool b) { return a && !b; }},
    {"symmetric difference", symmetricDifferenceOf, [](bool a, bool b) { return a != b; }},
};

// A square turned by 45 degrees. Diamonds whose centre sums cx + cy + r share a parity meet each
// other (and axis-parallel edges) at integer points, where the library computes exactly.
Polygon diamond(int cx, int cy, int r) { return Polygon{{cx - r, cy}, {cx, cy - r}, {cx + r, cy}, {cx, cy + r}}; }

// Reverses whatever order it is given, so the result is clockwise only for input that was not. The
// by-value parameter leaves the caller's polygon as it was.
Polygon clockwise(Polygon polygon) {
  std::reverse(polygon.begin(), polygon.end());
  return polygon;
}

// Works on a copy because correct() changes the region in place, so a test can use the same
// operand in both forms.
Region corrected(Region region) {
  region.correct();
  return region;
}

// The summed shoelace areas of the result's outlines (holes are cut into their outlines, so
// each outline's area already excludes them).
double area(const Region& region) {
  double total = 0;
  for (const Polygon& p : region) {
    double twice = 0;
    // The modulo joins the last vertex to the first. A repeated closing vertex adds a zero term,
    // and an empty polygon never reaches the modulo.
    for (std::size_t i = 0; i < p.size(); ++i) {
      const auto& a = p[i];
      const auto& b = p[(i + 1) % p.size()];
      // Converted before multiplying, so the products are formed in double and cannot overflow
      // int.
      twice += static_cast<double>(a.mX) * b.mY - static_cast<double>(b.mX) * a.mY;
    }
    // The absolute value is taken per outline, so outlines of opposite orientation cannot cancel
    // each other.
    total += std::abs(twice) / 2;
  }
  return total;
}

// Pixels of the window around both operands where the result's coverage differs from the rule
// applied to the operands' coverage, each sampled by the plain reference.
int mismatchedPixels(const Region& a, const Region& b, const Region& result, const Operation& op) {
  const R ba = a.getBounds();
  const R bb = b.getBounds();
  // The margin of two pixels on each side exposes a result that spills outside its operands.
  // Squares at 0...10 and 5...15 give x0 = -2 and a width of 15 + 2 + 2 = 19.
  const int x0 = std::min(ba.mX, bb.mX) - 2;
  const int y0 = std::min(ba.mY, bb.mY) - 2;
  const int width = std::max(ba.mX + ba.mWidth, bb.mX + bb.mWidth) + 2 - x0;
  const int height = std::max(ba.mY + ba.mHeight, bb.mY + bb.mHeight) + 2 - y0;
  const auto inA = testing::sampleCoverage(a, x0, y0, width, height);
  const auto inB = testing::sampleCoverage(b, x0, y0, width, height);
  const auto inResult = testing::sampleCoverage(result, x0, y0, width, height);
  int mismatches = 0;
  // All three samples use the same window, so index i is the same pixel in each; a disagreement
  // adds 1.
  for (std::size_t i = 0; i < inA.size(); ++i) mismatches += op.rule(inA[i], inB[i]) != inResult[i];
  return mismatches;
}

struct Case {
  const char* name;
  Region a;
  Region b;
};

TEST(RegionBoolean, OperationsAgreeWithAPixelCountReference) {
  // The diamonds here keep to the parity rule: "two diamonds" has the sums 0 + 0 + 8 = 8 and 6 + 2
  // + 6 = 14, both even. A new slanted case that breaks it can have crossings off the grid, and
  // then an exact count of zero mismatches is no longer a fair demand.
  const Case cases[] = {
      {"overlapping squares", Region(R(0, 0, 10, 10)), Region(R(5, 5, 10, 10))},
      {"shared edge", Region(R(0, 0, 10, 10)), Region(R(10, 0, 10, 10))},
      {"touching corners", Region(R(0, 0, 10, 10)), Region(R(10, 10, 5, 5))},
      {"disjoint", Region(R(0, 0, 4, 4)), Region(R(8, 1, 3, 6))},
      {"nested", Region(R(0, 0, 20, 20)), Region(R(5, 6, 4, 3))},
      {"identical", Region(R(2, 2, 8, 8)), Region(clockwise(Polygon{{2, 2}, {10, 2}, {10, 10}, {2, 10}}))},
      {"diamond over square", Region(R(0, 0, 10, 10)), Region(diamond(12, 5, 8))},
      {"two diamonds", Region(diamond(0, 0, 8)), Region(diamond(6, 2, 6))},
      {"diamonds touching at a corner", Region(diamond(0, 0, 4)), Region(diamond(8, 0, 4))},
      {"L shape and bar",
       Region(Polygon{{0, 0}, {12, 0}, {12, 4}, {4, 4}, {4, 12}, {0, 12}}),
       Region(R(2, 2, 12, 3))},
      {"overlapping polygons in one operand",
       Region(PolygonList{Polygon{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, clockwise(Polygon{{5, 5}, {15, 5}, {15, 15}, {5, 15}})}),
       Region(R(8, -2, 3, 20))},
      {"corrected operands", corrected(Region(diamond(4, 4, 4))), corrected(Region(R(2, 0, 10, 6)))},
      {"empty operand", Region(diamond(3, 3, 3)), Region()},
      {"degenerate operand", Region(R(0, 0, 6, 6)), Region(Polygon{{1, 1}, {9, 9}})},
  };
  for (const Case& c : cases) {
    for (const Operation& op : kOperations) {
      SCOPED_TRACE(std::string(c.name) + ", " + op.name);
      const Region result = op.apply(c.a, c.b);
      // Also holds for the case whose operands were both corrected: the flag is not carried over
      // to the result.
      EXPECT_FALSE(result.isCorrected());
      EXPECT_EQ(0, mismatchedPixels(c.a, c.b, result, op)) << result;
    }
  }
}

TEST(RegionBoolean, RandomRectanglesAgreeWithTheReference) {
  auto randomRegion = [] {
    PolygonList polygons;
    for (int n = testing::uniformInt(1, 3); n > 0; --n) {
      const int x = testing::uniformInt(0, 20), y = testing::uniformInt(0, 20);
      const R r(x, y, testing::uniformInt(1, 12), testing::uniformInt(1, 12));
      const Region rectangle(r);
      // A reference into the named region, which must outlive it; taking begin() of a temporary
      // region would leave it dangling. The push below stores a copy.
      const Polygon& corners = *rectangle.begin();
      polygons.push_back(testing::uniformInt(0, 1) ? corners : clockwise(corners));
    }
    return Region(polygons);
  };
  for (int round = 0; round < 40; ++round) {
    const Region a = randomRegion();
    const Region b = randomRegion();
    for (const Operation& op : kOperations) {
      const Region result = op.apply(a, b);
      // Stops at the first mismatch and prints both operands, since the random input is not
      // written down anywhere else.
      ASSERT_EQ(0, mismatchedPixels(a, b, result, op)) << op.name << "\n" << a << b << result;
    }
  }
}

TEST(RegionBoolean, EmptyOperands) {
  const Region empty;
  const Region a(diamond(5, 5, 5));
  for (const Operation& op : kOperations) EXPECT_EQ(0, op.apply(empty, empty).polygonCount()) << op.name;
  EXPECT_EQ(a, unionOf(a, empty));
  EXPECT_EQ(a, differenceOf(a, empty));
  EXPECT_EQ(a, symmetricDifferenceOf(a, empty));
  EXPECT_EQ(0, intersectionOf(a, empty).polygonCount());
  // The difference is the one operation here that is not symmetric: a minus nothing is a, nothing
  // minus a is nothing.
  EXPECT_EQ(0, differenceOf(empty, a).polygonCount());
}

TEST(RegionBoolean, UnionOfSquaresSharingAnEdgeIsOnePolygon) {
  const Region joined = unionOf(Region(R(0, 0, 10, 10)), Region(R(10, 0, 10, 10)));
  EXPECT_EQ(1, joined.polygonCount());
  EXPECT_EQ(R(0, 0, 20, 10), joined.getBounds());
  EXPECT_EQ(Region(R(0, 0, 20, 10)), joined);
  // The gap from x = 5 to x = 10 keeps the squares apart, so the count of 1 above comes from the
  // shared edge dissolving.
  EXPECT_EQ(2, unionOf(Region(R(0, 0, 5, 5)), Region(R(10, 0, 5, 5))).polygonCount());
}

TEST(RegionBoolean, DifferenceWithAHoleIsOneOutline) {
  const Region framed = differenceOf(Region(R(0, 0, 10, 10)), Region(R(3, 3, 4, 4)));
  ASSERT_EQ(1, framed.polygonCount());
  // 100 - 16 = 84. The cut that joins the hole to the outline is walked once in each direction and
  // adds no area.
  EXPECT_DOUBLE_EQ(84, area(framed));
  EXPECT_FALSE(framed.containsPoint(5, 5, false));
  // The point lies strictly inside the hole, which spans 3...7, so counting border points as
  // inside must not change the answer.
  EXPECT_FALSE(framed.containsPoint(5, 5, true));
  EXPECT_TRUE(framed.containsPoint(1, 1, false));
  EXPECT_FALSE(framed.contains(D(5, 5)));
  EXPECT_TRUE(framed.contains(D(1, 1)));
  // Corrected, the winding test sees the same outline.
  const Region closed = corrected(framed);
  EXPECT_FALSE(closed.containsPoint(5, 5, false));
  EXPECT_TRUE(closed.containsPoint(1, 1, false));
  // Lies between the hole and the right-hand side, so the frame is checked on more than one side
  // of the hole.
  EXPECT_TRUE(closed.containsPoint(8, 5, false));
}

TEST(RegionBoolean, IntersectionOfOverlappingSquares) {
  const Region overlap = intersectionOf(Region(R(0, 0, 10, 10)), Region(R(5, 5, 10, 10)));
  EXPECT_EQ(Region(R(5, 5, 5, 5)), overlap);
  EXPECT_EQ(R(5, 5, 5, 5), overlap.getBounds());
}

TEST(RegionBoolean, OrientationAndClosingDoNotMatter) {
  const Region square(R(0, 0, 10, 10));
  const Region other(diamond(10, 5, 4));
  // Built from the square's own corners, so only the vertex order differs.
  const Region reversed(clockwise(*square.begin()));
  for (const Operation& op : kOperations) {
    const Region expected = op.apply(square, other);
    EXPECT_EQ(expected, op.apply(reversed, other)) << op.name;
    EXPECT_EQ(expected, op.apply(corrected(square), corrected(other))) << op.name;
  }
}

TEST(RegionBoolean, OverlapWithinAnOperandCountsOnce) {
  const Region twoSquares(PolygonList{Polygon{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                      Polygon{{5, 5}, {15, 5}, {15, 15}, {5, 15}}});
  const Region united = unionOf(twoSquares, Region());
  // 100 + 100 - 25 = 175: the overlap 5...10 by 5...10 is counted once.
  EXPECT_DOUBLE_EQ(175, area(united));
  EXPECT_EQ(1, united.polygonCount());
  EXPECT_EQ(0, differenceOf(twoSquares, twoSquares).polygonCount());
  EXPECT_EQ(0, symmetricDifferenceOf(twoSquares, twoSquares).polygonCount());

  PolygonList merged;
  mergePolygons(merged, twoSquares);
  ASSERT_EQ(1u, merged.size());
  EXPECT_EQ(united, Region(merged));
  // Filling replaces what the list held; polygons without area add nothing.
  mergePolygons(merged, Region(PolygonList{Polygon{{0, 0}, {4, 4}}, Polygon{{1, 1}}, Polygon{}}));
  EXPECT_TRUE(merged.empty());
}

// Self-intersecting, degenerate and empty polygons, up to coordinates near the ends of the int
// range, are all accepted and answered (the sanitizers catch any overflow on the way).
TEST(RegionBoolean, AnyContentIsAccepted) {
  // At the largest range two vertices can be 4,000,000,000 apart, more than a 32-bit int can hold.
  for (int range : {10, 1000, 1 << 29, 2000000000}) {
    SCOPED_TRACE(range);
    auto randomRegion = [range] {
      PolygonList polygons;
      for (int n = testing::uniformInt(0, 3); n > 0; --n) {
        Polygon polygon;
        // Zero to seven vertices, so empty polygons, single points and segments turn up beside
        // self-crossing shapes.
        for (int k = testing::uniformInt(0, 7); k > 0; --k) {
          polygon.emplace_back(testing::uniformInt(-range, range), testing::uniformInt(-range, range));
        }
        polygons.push_back(polygon);
      }
      return Region(polygons);
    };
    for (int round = 0; round < 25; ++round) {
      const Region a = randomRegion();
      const Region b = randomRegion();
      for (const Operation& op : kOperations) EXPECT_FALSE(op.apply(a, b).isCorrected()) << op.name;
      // Such windows are far too large to sample, so these checks rely on identities: union does
      // not depend on operand order, and a region minus itself is empty.
      EXPECT_EQ(unionOf(a, b), unionOf(b, a)) << a << b;
      EXPECT_EQ(0, differenceOf(a, a).polygonCount()) << a;
      EXPECT_EQ(a, a);
      const Point2<int> p(testing::uniformInt(-range, range), testing::uniformInt(-range, range));
      // The library's test: a point inside without touching is inside with it.
      EXPECT_FALSE(a.containsPoint(p, false) && !a.containsPoint(p, true)) << a << p;
      for (const Region& r : {a, corrected(a)}) {
        const R bounds = r.getBounds();
        // A width that wrapped around for far-apart vertices would show up here as a negative
        // number.
        EXPECT_GE(bounds.mWidth, 0);
        EXPECT_GE(bounds.mHeight, 0);
        // The answers here and on the next call are dropped on purpose; the calls only have to
        // complete for any content.
        r.containsPoint(p, false);
        r.contains(D(p.mX + 0.5, p.mY + 0.5));
        // A not-a-number distance would fail this comparison too, and regions without any polygon
        // are included.
        EXPECT_GE(r.distanceToEdges(D(p.mX, p.mY)), 0);
      }
    }
  }
}

}  // namespace
}  // namespace marquelle::core::geometry::region
