/*
 * Implements the integer polygon region: building and editing it, asking whether points lie
 * inside, measuring distances and bounds, comparing areas and printing. Point queries take two
 * roads: contains counts crossings of a long segment in floating point through segmentsCross,
 * while containsPoint uses an exact integer winding test or the polygon library. mCorrected
 * selects the road in containsPoint and getBounds, so correct() has to run after the last edit for
 * the faster branches to apply. Comparison, and bounds of an uncorrected region, go through a
 * temporary AreaSet.
 */
#include "core/geometry/region/region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <utility>

#include "core/geometry/region/boost_polygon_traits.h"

namespace marquelle::core::geometry::region {

namespace {

// Products of coordinate differences of full-range ints need 66 bits; the sign tests that
// decide orientation and point-on-edge must be exact, so they are formed in 128 bits.
using Wide = __int128;

// Coordinate differences fit in 64 bits; widening one factor before each multiplication makes the
// whole product 128 bits wide.
Wide cross(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  return Wide{ax} * by - Wide{ay} * bx;
}

int signOf(Wide value) { return (value > 0) - (value < 0); }

Point2<double> toDouble(const Point2<int>& p) { return Point2<double>(p.mX, p.mY); }

// The winding test on a closed polygon that never counts the boundary: 1 inside, 0 outside
// or on the boundary.
bool windingContains(const Polygon& polygon, const Point2<int>& p) {
  // A closed triangle already stores four vertices, so anything shorter encloses no area.
  if (polygon.size() < 4) return false;
  int winding = 0;
  for (std::size_t i = 1; i < polygon.size(); ++i) {
    const Point2<int>& s1 = polygon[i - 1];
    const Point2<int>& s2 = polygon[i];
    // An edge lying in the point's row either holds the point, which is then on the boundary, or
    // adds nothing: the edges before and after it carry the half counts.
    if (s1.mY == p.mY && s2.mY == p.mY) {
      if (std::min(s1.mX, s2.mX) <= p.mX && p.mX <= std::max(s1.mX, s2.mX)) return false;
      continue;
    }
    // Counts are doubled: an edge passing right through the point's row is worth 2, one that
    // starts or ends in it 1, positive when y grows. A chain passing through a vertex in the row
    // gives 1 + 1 = 2, while a tip that only touches the row gives 1 - 1 = 0.
    int c = 0;
    if (s1.mY == p.mY) {
      c = s2.mY > p.mY ? 1 : -1;
    } else if (s2.mY == p.mY) {
      c = s1.mY > p.mY ? -1 : 1;
    } else if (s1.mY < p.mY && p.mY < s2.mY) {
      c = 2;
    } else if (s2.mY < p.mY && p.mY < s1.mY) {
      c = -2;
    }
    if (c == 0) continue;
    const int side = signOf(cross(std::int64_t{s2.mX} - s1.mX, std::int64_t{s2.mY} - s1.mY,
                                  std::int64_t{p.mX} - s1.mX, std::int64_t{p.mY} - s1.mY));
    // The edge reaches the point's row, so a zero cross product puts the point on the edge itself,
    // not just on its extension.
    if (side == 0) return false;
    // Holds only for edges at larger x than the point, so the sum is taken along a ray towards
    // positive x.
    if ((side > 0) == (c > 0)) winding += c;
  }
  return winding != 0;
}

}  // namespace

Region::Region(const Rectangle<int>& r)
    : mPolygons{Polygon{{r.mX, r.mY},
                        {r.mX + r.mWidth, r.mY},
                        {r.mX + r.mWidth, r.mY + r.mHeight},
                        {r.mX, r.mY + r.mHeight}}} {}

Region::Region(const Polygon& polygon) : mPolygons{polygon} {}

Region::Region(PolygonList polygons) : mPolygons(std::move(polygons)) {}

void Region::setPolygon(const Polygon& polygon) {
  mPolygons.clear();
  mPolygons.push_back(polygon);
  mCorrected = false;
}

unsigned Region::pointCount() const {
  unsigned count = 0;
  for (const Polygon& polygon : mPolygons) count += static_cast<unsigned>(polygon.size());
  return count;
}

// The modifying begin() clears the corrected flag, even though a shift keeps closure and
// orientation; call correct() again to get it back.
void Region::translate(const Point2<int>& offset) {
  for (auto it = begin(); it != end(); ++it) {
    for (Point2<int>& vertex : *it) vertex += offset;
  }
}

void Region::scale(double factor) {
  for (auto it = begin(); it != end(); ++it) {
    for (Point2<int>& vertex : *it) {
      // Halves round upwards whatever the sign: with factor 0.5, 5 becomes 3 and -5 becomes -2.
      vertex.mX = static_cast<int>(std::floor(vertex.mX * factor + 0.5));
      vertex.mY = static_cast<int>(std::floor(vertex.mY * factor + 0.5));
    }
  }
}

void Region::correct() {
  mCorrected = false;
  for (Polygon& polygon : mPolygons) {
    if (polygon.size() < 3) continue;
    if (polygon.back() != polygon.front()) polygon.push_back(polygon.front());
    // Three vertices here mean the input was already closed, such as a, b, a, and has no area to
    // orient.
    if (polygon.size() < 4) continue;
    // Twice the signed area, with the sign opposite to the header's sum. The corners (0,0), (2,0),
    // (2,3), (0,3) give -12 and are reversed; reversal keeps the polygon closed because both ends
    // are equal.
    Wide sum = 0;
    for (std::size_t i = 0; i + 1 < polygon.size(); ++i) {
      sum += Wide{polygon[i].mY} * polygon[i + 1].mX - Wide{polygon[i].mX} * polygon[i + 1].mY;
    }
    if (sum < 0) std::reverse(polygon.begin(), polygon.end());
  }
  mCorrected = true;
}

bool Region::contains(const Point2<double>& p) const {
  const Point2<double> far(1e9, 0.5);
  for (const Polygon& polygon : mPolygons) {
    if (polygon.empty()) continue;
    int crossings = 0;
    // Starting from the last vertex includes the closing edge. If the polygon is already closed,
    // that edge has no length and segmentsCross never counts it.
    Point2<double> a = toDouble(polygon.back());
    for (const Point2<int>& vertex : polygon) {
      const Point2<double> b = toDouble(vertex);
      if (segmentsCross(p, far, a, b)) ++crossings;
      a = b;
    }
    // Parity is taken per polygon, so overlapping polygons do not cancel each other out.
    if (crossings % 2 == 1) return true;
  }
  return false;
}

bool Region::containsPoint(const Point2<int>& p, bool considerTouch) const {
  // The winding test relies on the repeated closing vertex and rejects boundary points, so it
  // serves only corrected regions asked without touch.
  const bool winding = mCorrected && !considerTouch;
  for (const Polygon& polygon : mPolygons) {
    const bool inside =
        winding ? windingContains(polygon, p) : boost::polygon::contains(polygon, p, considerTouch);
    if (inside) return true;
  }
  return false;
}

// Closing a polygon can change the result: for the open square (0,0), (10,0), (10,10), (0,10), the
// point (1,5) is 5 away, but 1 after correct() adds the left edge.
double Region::distanceToEdges(const Point2<double>& p) const {
  double distance = std::numeric_limits<double>::max();
  for (const Polygon& polygon : mPolygons) {
    for (std::size_t i = 1; i < polygon.size(); ++i) {
      // An edge of no length has no direction to project on; its end points belong to the
      // neighbouring edges.
      if (polygon[i - 1] == polygon[i]) continue;
      distance = std::min(distance, distanceToSegment(p, toDouble(polygon[i - 1]), toDouble(polygon[i])));
    }
  }
  return distance;
}

Rectangle<int> Region::getBounds() const {
  int xl = 0, yl = 0, xh = 0, yh = 0;
  if (mCorrected) {
    // The first vertex seeds all four limits; otherwise the initial zeros would pull the origin
    // into the bounds.
    bool any = false;
    for (const Polygon& polygon : mPolygons) {
      for (const Point2<int>& v : polygon) {
        xl = any ? std::min(xl, v.mX) : v.mX;
        xh = any ? std::max(xh, v.mX) : v.mX;
        yl = any ? std::min(yl, v.mY) : v.mY;
        yh = any ? std::max(yh, v.mY) : v.mY;
        any = true;
      }
    }
  } else {
    AreaSet area;
    area.insert(mPolygons.begin(), mPolygons.end());
    boost::polygon::rectangle_data<long long> extents;
    if (area.extents(extents)) {
      // The extents of int vertices are int values.
      xl = static_cast<int>(boost::polygon::xl(extents));
      yl = static_cast<int>(boost::polygon::yl(extents));
      xh = static_cast<int>(boost::polygon::xh(extents));
      yh = static_cast<int>(boost::polygon::yh(extents));
    }
  }
  // An extent beyond the int range (vertices more than 2^31 apart) cannot be told; it is held
  // at the largest int rather than wrapped to a negative one.
  auto extent = [](int low, int high) {
    return static_cast<int>(std::min<std::int64_t>(std::int64_t{high} - low, std::numeric_limits<int>::max()));
  };
  return Rectangle<int>(xl, yl, extent(xl, xh), extent(yl, yh));
}

// The library merges overlaps before comparing, so a square stored twice equals the same square
// stored once.
bool Region::operator==(const Region& other) const {
  AreaSet mine;
  AreaSet theirs;
  mine.insert(mPolygons.begin(), mPolygons.end());
  theirs.insert(other.mPolygons.begin(), other.mPolygons.end());
  return mine == theirs;
}

std::string Region::toString() const {
  std::ostringstream out;
  int number = 0;
  for (const Polygon& polygon : mPolygons) {
    if (number > 0) out << "\n";
    out << "poly " << number++ << ":";
    for (const Point2<int>& v : polygon) out << "[" << v.mX << "," << v.mY << "]";
  }
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const Polygon& polygon) {
  out << "* ";
  for (const Point2<int>& v : polygon) out << "[ x:" << v.mX << ", y:" << v.mY << "], ";
  return out;
}

std::ostream& operator<<(std::ostream& out, const PolygonList& polygons) {
  out << "** ";
  for (const Polygon& polygon : polygons) out << polygon << ", ";
  return out;
}

std::ostream& operator<<(std::ostream& out, const Region& region) {
  out << "Region: ";
  // The region is const here, so the loop takes the const begin() and printing leaves the
  // corrected flag alone.
  for (const Polygon& polygon : region) out << polygon << "\n";
  return out;
}

double sideProduct(const Point2<double>& a, const Point2<double>& b, const Point2<double>& c,
                   const Point2<double>& d) {
  auto side = [&](const Point2<double>& q) {
    return (b.mX - a.mX) * (q.mY - a.mY) - (b.mY - a.mY) * (q.mX - a.mX);
  };
  return side(c) * side(d);
}

bool segmentsCross(const Point2<double>& a, const Point2<double>& b, const Point2<double>& c,
                   const Point2<double>& d) {
  // Both tests are needed: c and d may lie on opposite sides of the line through a and b while cd
  // passes beyond the end of ab.
  return sideProduct(a, b, c, d) < 0 && sideProduct(c, d, a, b) < 0;
}

double distanceToSegment(const Point2<double>& p, const Point2<double>& a,
                         const Point2<double>& b) {
  const Point2<double> ab = b - a;
  const double lengthSquared = dot(ab, ab);
  if (lengthSquared == 0) return (p - a).length();
  // Position of the projection along ab, 0 at a and 1 at b. For p (3,4), a (0,0), b (10,0) it is
  // 0.3, giving the foot (3,0) and distance 4.
  const double t = dot(p - a, ab) / lengthSquared;
  // The projection falls outside the segment, so the nearer end point decides.
  if (t < 0 || t > 1) {
    const Point2<double> pa = p - a;
    const Point2<double> pb = p - b;
    return std::sqrt(std::min(dot(pa, pa), dot(pb, pb)));
  }
  return (a + ab * t - p).length();
}

}  // namespace marquelle::core::geometry::region
