#include "core/geometry/region/region.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "core/geometry/region/boost_polygon_traits.h"
#include "core/geometry/region/region_rows.h"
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

// Regions of every shape the rows must answer for: random polygons (self-crossing ones too),
// rectangles, closed (corrected) and open outlines, overlapping polygons, polygons of one or two
// vertices and none.
Region randomRegion(int extent) {
  PolygonList polygons;
  const int count = testing::uniformInt(1, 3);
  for (int k = 0; k < count; ++k) {
    Polygon polygon;
    switch (testing::uniformInt(0, 5)) {
      case 0: {
        const int x = testing::uniformInt(0, extent - 2);
        const int y = testing::uniformInt(0, extent - 2);
        polygon = *Region(Rectangle<int>(x, y, testing::uniformInt(1, extent - x),
                                         testing::uniformInt(1, extent - y)))
                       .begin();
        break;
      }
      case 1:
        polygon.emplace_back(testing::uniformInt(0, extent), testing::uniformInt(0, extent));
        if (testing::uniformInt(0, 1) == 1) polygon.push_back(polygon.back());
        break;
      case 2:
        break;
      default: {
        const int corners = testing::uniformInt(3, 9);
        for (int i = 0; i < corners; ++i)
          polygon.emplace_back(testing::uniformInt(0, extent), testing::uniformInt(0, extent));
        break;
      }
    }
    polygons.push_back(polygon);
  }
  Region region(polygons);
  if (testing::uniformInt(0, 2) == 0) region.correct();
  return region;
}

// Points where the rows could go wrong: every whole point (vertices and points on edges among
// them), points on edges between whole points, points a hair off vertices and off whole rows,
// points whose slanted test ray of contains runs exactly through a vertex, and random ones.
std::vector<D> awkwardPoints(const Region& region, int low, int high) {
  std::vector<D> points;
  for (int y = low; y <= high; ++y) {
    for (int x = low; x <= high; ++x) {
      points.emplace_back(x, y);
      points.emplace_back(x + 0.5, y + 0.37);
      points.emplace_back(x + testing::uniform(0, 1), y);
      points.emplace_back(x + testing::uniform(0, 1), y + 1e-12);
      points.emplace_back(x + testing::uniform(0, 1), y - 1e-9);
    }
  }
  for (const Polygon& polygon : region) {
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Point2<int>& a = polygon[i];
      const Point2<int>& b = polygon[(i + 1) % polygon.size()];
      points.emplace_back((a.mX + b.mX) / 2.0, (a.mY + b.mY) / 2.0);
      const double t = testing::uniform(0, 1);
      points.emplace_back(a.mX + t * (b.mX - a.mX), a.mY + t * (b.mY - a.mY));
      for (const double hair : {-1e-9, 1e-9}) {
        points.emplace_back(a.mX + hair, a.mY);
        points.emplace_back(a.mX, a.mY + hair);
      }
      // Points whose ray towards (1e9, 0.5) runs through the vertex a, as nearly as doubles
      // tell, and those a few units in the last place away for which the side value of a
      // against the ray comes out exactly 0.
      const D far(1e9, 0.5);
      const D vertex(a.mX, a.mY);
      for (const double x : {static_cast<double>(low), a.mX - 3.0, a.mX - 1.0, a.mX - 2.75,
                             a.mX - testing::uniform(0.5, 9)}) {
        const double through = ((1e9 - x) * a.mY - 0.5 * (a.mX - x)) / (1e9 - a.mX);
        points.emplace_back(x, through);
        double below = through;
        double above = through;
        for (int step = 0; step < 40; ++step) {
          below = std::nextafter(below, -1e300);
          above = std::nextafter(above, 1e300);
          for (const double y : {below, above})
            if (sideProduct(D(x, y), far, vertex, vertex) == 0) points.emplace_back(x, y);
        }
      }
    }
  }
  for (int i = 0; i < 2000; ++i)
    points.emplace_back(testing::uniform(low, high), testing::uniform(low, high));
  return points;
}

TEST(RegionRows, AnswerAsContainsDoes) {
  int asked = 0;
  int answered = 0;
  for (int round = 0; round < 300; ++round) {
    const Region region = randomRegion(30);
    const Rectangle<int> cells(testing::uniformInt(-4, 2), testing::uniformInt(-4, 2),
                               testing::uniformInt(20, 36), testing::uniformInt(20, 36));
    const RegionRows rows(region, cells);
    for (const D& point : awkwardPoints(region, -6, 36)) {
      ASSERT_EQ(region.contains(point), rows.contains(point)) << region << point << cells;
      const int x = static_cast<int>(std::floor(point.mX));
      const int y = static_cast<int>(std::floor(point.mY));
      if (rows.cell(x, y) == RegionRows::Cell::kNearEdge) {
        ++asked;
      } else {
        ++answered;
      }
    }
  }
  // Both kinds of cell occur, so both ways of answering were compared (a point in a cell away
  // from edges whose row lies within the ray's fall of a whole number is still asked).
  EXPECT_GT(asked, 1000);
  EXPECT_GT(answered, 1000);
}

TEST(RegionRows, RowWalksAnswerAsContainsDoes) {
  // Every whole point of rows within, above and below the cells, walked from left of them to
  // right of them, vertices and points on edges among them; random shapes (self-crossing too)
  // and regions beyond the limit, whose rows are not usable.
  const int limit = RegionRows::kCoordinateLimit;
  for (int round = 0; round < 300; ++round) {
    Region region = randomRegion(30);
    if (round % 50 == 0) region = Region(Rectangle<int>(-limit - 1, 3, limit, 20));
    const Rectangle<int> cells(testing::uniformInt(-4, 2), testing::uniformInt(-4, 2),
                               testing::uniformInt(1, 36), testing::uniformInt(1, 36));
    const RegionRows rows(region, cells);
    for (int y = -6; y <= 40; ++y) {
      RegionRows::RowWalk walk(rows, y);
      for (int x = -6; x <= 40; x += testing::uniformInt(1, 9)) {
        ASSERT_EQ(region.contains(D(x, y)), walk.contains(x)) << region << x << "," << y << cells;
      }
    }
  }
}

TEST(RegionRows, AnswerAwayFromEdgesThemselves) {
  // A frame's whole area: only the cells within a few pixels of its edges are asked.
  const Region frame(Rectangle<int>(0, 0, 1920, 1080));
  const RegionRows rows(frame, Rectangle<int>(0, 0, 1920, 1080));
  int near = 0;
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1920; ++x) {
      const RegionRows::Cell cell = rows.cell(x, y);
      if (cell == RegionRows::Cell::kNearEdge) {
        ++near;
        ASSERT_TRUE(x < 4 || y < 4 || x >= 1916 || y >= 1076) << x << "," << y;
      } else {
        ASSERT_EQ(RegionRows::Cell::kInside, cell) << x << "," << y;
      }
    }
  }
  EXPECT_LT(near, 4 * (1920 + 1080) * 4);
  for (int i = 0; i < 20000; ++i) {
    const D point(testing::uniform(-10, 1930), testing::uniform(-10, 1090));
    ASSERT_EQ(frame.contains(point), rows.contains(point)) << point;
  }
  // Outside the rectangle and for coordinates that are no number the region is asked.
  EXPECT_EQ(RegionRows::Cell::kNearEdge, rows.cell(-1, 5));
  EXPECT_EQ(RegionRows::Cell::kNearEdge, rows.cell(5, 1080));
  EXPECT_FALSE(rows.contains(D(std::nan(""), 5)));
  EXPECT_TRUE(RegionRows(Region(), Rectangle<int>(0, 0, 0, 0)).cell(0, 0) ==
              RegionRows::Cell::kNearEdge);
}

TEST(RegionRows, RegionsBeyondTheLimitAreAskedEverywhere) {
  const int limit = RegionRows::kCoordinateLimit;
  // Inside the limit a large frame still answers for itself; vertices or cells beyond it make
  // every cell ask.
  const Region large(Rectangle<int>(-limit, -limit, 2 * limit, 2 * limit));
  const RegionRows within(large, Rectangle<int>(-limit, -limit, 2 * limit, 64));
  EXPECT_EQ(RegionRows::Cell::kInside, within.cell(0, -limit + 32));
  const Region beyond(Rectangle<int>(-limit - 1, 0, 100, 100));
  const RegionRows far(beyond, Rectangle<int>(0, 0, 50, 50));
  EXPECT_EQ(RegionRows::Cell::kNearEdge, far.cell(20, 20));
  const RegionRows wide(Region(Rectangle<int>(0, 0, 100, 100)),
                        Rectangle<int>(0, 0, limit + 1, 50));
  EXPECT_EQ(RegionRows::Cell::kNearEdge, wide.cell(20, 20));
  for (int i = 0; i < 20000; ++i) {
    const D a(testing::uniform(-limit, limit), testing::uniform(-limit, -limit + 64));
    ASSERT_EQ(large.contains(a), within.contains(a)) << a;
    const D b(testing::uniform(-limit - 5, 60), testing::uniform(-5, 60));
    ASSERT_EQ(beyond.contains(b), far.contains(b)) << b;
  }
  // A many-sided outline over a large frame, at random points and at every whole point of a
  // band of rows.
  Polygon star;
  for (int i = 0; i < 40; ++i) {
    const double angle = 2 * M_PI * i / 40;
    const double radius = i % 2 == 0 ? 16000 : testing::uniform(2000, 15000);
    star.emplace_back(static_cast<int>(std::lround(radius * std::cos(angle))),
                      static_cast<int>(std::lround(radius * std::sin(angle))));
  }
  const Region starRegion(star);
  const RegionRows starRows(starRegion, Rectangle<int>(-16000, -200, 32000, 400));
  for (int i = 0; i < 50000; ++i) {
    const D point(testing::uniform(-16000, 16000), testing::uniform(-200, 200));
    ASSERT_EQ(starRegion.contains(point), starRows.contains(point)) << point;
  }
  for (int y = -3; y <= 3; ++y) {
    for (int x = -16000; x < 16000; x += 7) {
      ASSERT_EQ(starRegion.contains(D(x, y)), starRows.contains(D(x, y))) << x << "," << y;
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
