#include "core/geometry/region/region.h"

#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "core/geometry/region/boost_polygon_traits.h"
#include "testing/polygon_reference.h"
#include "testing/random.h"

namespace marquelle::core::geometry::region {
namespace {

using P = Point2<int>;
using D = Point2<double>;

const Polygon kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
constexpr double kNoEdge = 1.7976931348623157e308;

Polygon firstPolygon(const Region& region) { return *region.begin(); }

Region corrected(Region region) {
  region.correct();
  return region;
}

TEST(Region, EmptyRegion) {
  const Region empty;
  EXPECT_EQ(0, empty.polygonCount());
  EXPECT_EQ(0u, empty.pointCount());
  EXPECT_FALSE(empty.isCorrected());
  EXPECT_EQ(Rectangle<int>(0, 0, 0, 0), empty.getBounds());
  EXPECT_EQ(Rectangle<int>(0, 0, 0, 0), corrected(empty).getBounds());
  EXPECT_EQ("", empty.toString());
  std::ostringstream out;
  out << empty;
  EXPECT_EQ("Region: ", out.str());
  EXPECT_FALSE(empty.contains(D(0, 0)));
  EXPECT_FALSE(empty.containsPoint(0, 0, true));
  EXPECT_EQ(kNoEdge, empty.distanceToEdges(D(1, 2)));
  EXPECT_EQ(std::numeric_limits<double>::max(), kNoEdge);
}

TEST(Region, ConstructionAndCounts) {
  const Region rectangle(Rectangle<int>(1, 2, 3, 4));
  EXPECT_EQ((Polygon{{1, 2}, {4, 2}, {4, 6}, {1, 6}}), firstPolygon(rectangle));
  EXPECT_EQ(1, rectangle.polygonCount());
  EXPECT_EQ(4u, rectangle.pointCount());

  const std::vector<P> points{{1, 1}, {2, 2}, {3, 1}};
  const Region fromRange(points.begin(), points.end());
  EXPECT_EQ(Polygon(points.begin(), points.end()), firstPolygon(fromRange));

  Region region(kSquare);
  region.correct();
  ASSERT_TRUE(region.isCorrected());
  Region copy = region;
  EXPECT_TRUE(copy.isCorrected());
  copy.setPolygon(points.begin(), points.end());
  EXPECT_FALSE(copy.isCorrected());
  EXPECT_EQ(1, copy.polygonCount());

  // Reading through a const region keeps the flag; the modifying begin clears it.
  const Region& constRegion = region;
  EXPECT_EQ(5u, constRegion.begin()->size());
  EXPECT_TRUE(region.isCorrected());
  region.begin()->front() = P(-1, -1);
  EXPECT_FALSE(region.isCorrected());
}

TEST(Region, RectangleQueries) {
  Region region(Rectangle<int>(0, 0, 10, 10));
  EXPECT_TRUE(region.contains(D(5, 5)));
  EXPECT_FALSE(region.contains(D(15, 5)));
  EXPECT_TRUE(region.containsPoint(0, 5, true));
  EXPECT_FALSE(region.containsPoint(0, 5, false));
  EXPECT_TRUE(region.containsPoint(P(5, 5), false));
  EXPECT_FALSE(region.containsPoint(P(11, 5), true));
  EXPECT_DOUBLE_EQ(5, region.distanceToEdges(D(5, 5)));
  // The open polygon has no edge at x = 0: the nearest points are its ends there.
  EXPECT_DOUBLE_EQ(std::sqrt(34.0), region.distanceToEdges(D(-3, 5)));

  region.correct();
  EXPECT_EQ(5u, region.pointCount());
  EXPECT_FALSE(region.containsPoint(0, 5, false));
  EXPECT_TRUE(region.containsPoint(0, 5, true));
  EXPECT_TRUE(region.containsPoint(5, 5, false));
  EXPECT_DOUBLE_EQ(3, region.distanceToEdges(D(-3, 5)));
  // Vertices: never inside without touching, always with it.
  for (const P& corner : {P(0, 0), P(10, 0), P(10, 10), P(0, 10)}) {
    EXPECT_FALSE(region.containsPoint(corner, false)) << corner;
    EXPECT_TRUE(region.containsPoint(corner, true)) << corner;
  }
}

TEST(Region, CorrectClosesAndOrients) {
  Region rectangle(kSquare);
  rectangle.correct();
  EXPECT_EQ((Polygon{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}), firstPolygon(rectangle));

  Region kept(Polygon{{0, 0}, {0, 10}, {10, 0}});
  kept.correct();
  EXPECT_EQ((Polygon{{0, 0}, {0, 10}, {10, 0}, {0, 0}}), firstPolygon(kept));
  Region reversed(Polygon{{0, 0}, {10, 0}, {0, 10}});
  reversed.correct();
  EXPECT_EQ((Polygon{{0, 0}, {0, 10}, {10, 0}, {0, 0}}), firstPolygon(reversed));

  // Correcting again changes nothing.
  Region twice = rectangle;
  twice.correct();
  EXPECT_EQ(firstPolygon(rectangle), firstPolygon(twice));

  Region small(PolygonList{Polygon{{1, 1}, {2, 2}}, Polygon{}});
  small.correct();
  EXPECT_TRUE(small.isCorrected());
  EXPECT_EQ((PolygonList{Polygon{{1, 1}, {2, 2}}, Polygon{}}),
            PolygonList(small.begin(), small.end()));
}

// Orientation sums and edge sides of large coordinates overflow 32-bit terms; a square given
// counter-clockwise must still be reversed and its inside still found.
TEST(Region, CorrectAndWindingStayExactForLargeCoordinates) {
  for (int size : {40000, 1000000, 1 << 30}) {
    SCOPED_TRACE(size);
    const int lo = -size;
    const int hi = size;
    Region region(Polygon{{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}});
    region.correct();
    EXPECT_EQ((Polygon{{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}, {lo, lo}}), firstPolygon(region));
    EXPECT_TRUE(region.containsPoint(0, 0, false));
    EXPECT_TRUE(region.containsPoint(hi - 1, lo + 1, false));
    EXPECT_FALSE(region.containsPoint(lo, 0, false));
    EXPECT_FALSE(region.containsPoint(hi, hi - 1, false));
  }
  // A thin sliver far from the origin: the side of a point next to the long edge needs more
  // than 32 bits.
  Region sliver(Polygon{{-2000000000, 0}, {2000000000, 1}, {2000000000, 3}, {-2000000000, 2}});
  sliver.correct();
  EXPECT_TRUE(sliver.containsPoint(0, 1, false));
  EXPECT_FALSE(sliver.containsPoint(0, 0, false));
  EXPECT_FALSE(sliver.containsPoint(0, 3, false));
}

// Both branches of containsPoint and the even-odd contains, on random star-shaped polygons,
// against the plain reference rules.
TEST(Region, PointTestsAgreeWithTheReference) {
  for (int round = 0; round < 30; ++round) {
    Polygon polygon;
    // Corners far enough apart in angle and radius that rounding keeps the polygon simple.
    const int corners = testing::uniformInt(3, 7);
    for (int i = 0; i < corners; ++i) {
      const double angle = 2 * M_PI * (i + testing::uniform(0.25, 0.75)) / corners;
      const double radius = testing::uniform(5, 14);
      polygon.emplace_back(static_cast<int>(std::lround(radius * std::cos(angle))),
                           static_cast<int>(std::lround(radius * std::sin(angle))));
    }
    if (testing::uniformInt(0, 1) == 1) std::reverse(polygon.begin(), polygon.end());
    const testing::ReferencePolygon reference(polygon.begin(), polygon.end());
    const Region open(polygon);
    const Region closed = corrected(open);
    for (int y = -16; y <= 16; ++y) {
      for (int x = -16; x <= 16; ++x) {
        const bool boundary = testing::onBoundary(reference, x, y);
        // Off the boundary, integer points cannot lie on a ray through another vertex in a way
        // that confuses the reference, since it tests strictly above or below.
        const bool inside = !boundary && testing::insideEvenOdd(reference, x, y);
        ASSERT_EQ(inside || boundary, open.containsPoint(x, y, true)) << open << x << "," << y;
        ASSERT_EQ(inside, open.containsPoint(x, y, false)) << open << x << "," << y;
        ASSERT_EQ(inside || boundary, closed.containsPoint(x, y, true)) << closed << x << "," << y;
        ASSERT_EQ(inside, closed.containsPoint(x, y, false)) << closed << x << "," << y;
        const D sample(testing::sampleX(x), testing::sampleY(y));
        ASSERT_EQ(testing::insideEvenOdd(reference, sample.mX, sample.mY), open.contains(sample))
            << open << sample;
      }
    }
  }
}

TEST(Region, OverlappingPolygonsContainTheirOverlap) {
  const Region region(PolygonList{Polygon{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                  Polygon{{5, 5}, {15, 5}, {15, 15}, {5, 15}}});
  for (const Region& r : {region, corrected(region)}) {
    EXPECT_TRUE(r.contains(D(7, 7)));
    EXPECT_TRUE(r.containsPoint(7, 7, false));
    EXPECT_TRUE(r.containsPoint(12, 12, false));
    EXPECT_FALSE(r.containsPoint(12, 2, true));
  }
}

TEST(Region, DistanceToEdges) {
  const Region triangle(Polygon{{0, 0}, {10, 0}, {0, 10}});
  EXPECT_DOUBLE_EQ(2, triangle.distanceToEdges(D(4, 2)));
  EXPECT_DOUBLE_EQ(5, triangle.distanceToEdges(D(15, 0)));
  // A zero-length edge is passed over; a polygon made only of it has no edge.
  EXPECT_EQ(kNoEdge, Region(Polygon{{3, 3}, {3, 3}}).distanceToEdges(D(0, 0)));
  EXPECT_EQ(kNoEdge, Region(Polygon{{3, 3}}).distanceToEdges(D(0, 0)));
  EXPECT_DOUBLE_EQ(1, Region(Polygon{{0, 0}, {0, 0}, {4, 0}}).distanceToEdges(D(2, 1)));
}

TEST(Region, SegmentFunctions) {
  EXPECT_LT(sideProduct(D(0, 0), D(10, 0), D(5, 1), D(5, -1)), 0);
  EXPECT_GT(sideProduct(D(0, 0), D(10, 0), D(5, 1), D(6, 2)), 0);
  EXPECT_EQ(0, sideProduct(D(0, 0), D(10, 0), D(5, 0), D(6, 2)));
  EXPECT_TRUE(segmentsCross(D(0, 0), D(10, 10), D(0, 10), D(10, 0)));
  EXPECT_FALSE(segmentsCross(D(0, 0), D(10, 10), D(5, 5), D(10, 0)));   // end point on ab
  EXPECT_FALSE(segmentsCross(D(0, 0), D(10, 0), D(5, 0), D(20, 0)));    // collinear
  EXPECT_FALSE(segmentsCross(D(0, 0), D(10, 0), D(11, 1), D(11, -1)));  // beyond the end
  EXPECT_DOUBLE_EQ(1, distanceToSegment(D(5, 1), D(0, 0), D(10, 0)));
  EXPECT_DOUBLE_EQ(5, distanceToSegment(D(13, 4), D(0, 0), D(10, 0)));
  EXPECT_DOUBLE_EQ(5, distanceToSegment(D(3, 4), D(0, 0), D(0, 0)));
}

TEST(Region, TranslateAndScale) {
  Region region = corrected(Region(Polygon{{1, 2}, {3, -3}, {-3, 4}}));
  region.translate(P(2, 3));
  EXPECT_FALSE(region.isCorrected());
  EXPECT_EQ((Polygon{{3, 5}, {5, 0}, {-1, 7}, {3, 5}}), firstPolygon(region));

  Region scaled(Polygon{{3, -3}, {1, -1}, {10, 7}});
  scaled.correct();
  scaled.scale(0.5);
  EXPECT_FALSE(scaled.isCorrected());
  EXPECT_EQ((Polygon{{2, -1}, {1, 0}, {5, 4}, {2, -1}}), firstPolygon(scaled));
}

TEST(Region, Bounds) {
  const Region rectangle(Rectangle<int>(10, 20, 30, 40));
  EXPECT_EQ(Rectangle<int>(10, 20, 30, 40), rectangle.getBounds());
  EXPECT_EQ(Rectangle<int>(10, 20, 30, 40), corrected(rectangle).getBounds());

  const Region segment(Polygon{{1, 5}, {7, 2}});
  EXPECT_EQ(Rectangle<int>(0, 0, 0, 0), segment.getBounds());
  EXPECT_EQ(Rectangle<int>(1, 2, 6, 3), corrected(segment).getBounds());

  // Not corrected, the covered area counts: a zero-area polygon adds nothing.
  const Region withSpike(PolygonList{kSquare, Polygon{{20, 20}, {30, 30}, {40, 40}}});
  EXPECT_EQ(Rectangle<int>(0, 0, 10, 10), withSpike.getBounds());
  EXPECT_EQ(Rectangle<int>(0, 0, 40, 40), corrected(withSpike).getBounds());

  EXPECT_EQ(Rectangle<int>(0, 0, 0, 0), corrected(Region(PolygonList{Polygon{}})).getBounds());

  // An extent wider than an int can hold is held at the largest int, not wrapped.
  const Region huge(Rectangle<int>(-2000000000, -5, 2000000000, 10));
  const Region wider(Polygon{{-2000000000, -5}, {2000000000, -5}, {2000000000, 5}, {-2000000000, 5}});
  EXPECT_EQ(Rectangle<int>(-2000000000, -5, 2000000000, 10), huge.getBounds());
  EXPECT_EQ(Rectangle<int>(-2000000000, -5, std::numeric_limits<int>::max(), 10), wider.getBounds());
  EXPECT_EQ(Rectangle<int>(-2000000000, -5, std::numeric_limits<int>::max(), 10), corrected(wider).getBounds());
}

TEST(Region, EqualityComparesTheCoveredArea) {
  const Region rectangle(Rectangle<int>(0, 0, 10, 10));
  const Region clockwise(Polygon{{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  EXPECT_EQ(rectangle, clockwise);
  EXPECT_EQ(rectangle, corrected(clockwise));
  EXPECT_EQ(corrected(rectangle), clockwise);
  EXPECT_EQ(Region(Polygon{{1, 1}, {5, 5}}), Region());
  EXPECT_NE(rectangle, Region());
  EXPECT_NE(rectangle, Region(Rectangle<int>(0, 0, 10, 11)));
  // Two halves in either order cover the same area as the whole.
  EXPECT_EQ(rectangle, Region(PolygonList{Polygon{{5, 0}, {10, 0}, {10, 10}, {5, 10}},
                                          Polygon{{0, 0}, {5, 0}, {5, 10}, {0, 10}}}));
}

// The registration lets the polygon library read regions and polygon lists as polygon sets and
// write polygon lists.
TEST(Region, PolygonLibraryReadsAndWritesTheRegionTypes) {
  const Region twoSquares(PolygonList{kSquare, Polygon{{5, 5}, {15, 5}, {15, 15}, {5, 15}}});
  EXPECT_DOUBLE_EQ(175, boost::polygon::area(twoSquares));
  PolygonList merged;
  boost::polygon::assign(merged, twoSquares);
  EXPECT_EQ(1u, merged.size());
  EXPECT_TRUE(boost::polygon::equivalence(merged, twoSquares));
  EXPECT_TRUE(boost::polygon::contains(kSquare, P(3, 4), false));
  boost::polygon::rectangle_data<int> extents;
  ASSERT_TRUE(boost::polygon::extents(extents, twoSquares));
  EXPECT_EQ(15, boost::polygon::xh(extents));
}

TEST(Region, TextForms) {
  const Region region(PolygonList{Polygon{{1, 2}, {3, 4}}, Polygon{{5, 6}}});
  EXPECT_EQ("poly 0:[1,2][3,4]\npoly 1:[5,6]", region.toString());
  std::ostringstream out;
  out << Region(Polygon{{1, 2}, {3, 4}});
  EXPECT_EQ("Region: * [ x:1, y:2], [ x:3, y:4], \n", out.str());
  std::ostringstream list;
  list << PolygonList{Polygon{{1, -2}}, Polygon{}};
  EXPECT_EQ("** * [ x:1, y:-2], , * , ", list.str());
}

}  // namespace
}  // namespace marquelle::core::geometry::region
