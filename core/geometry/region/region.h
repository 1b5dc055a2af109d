#pragma once

// An area of a frame as integer polygons in pixel coordinates: sample areas of the camera
// analysis, action regions of the renderers, inclusion regions of frame conditioning, shapes and
// scenes of the project. Polygons may overlap and have any orientation or vertex count; nothing
// is validated.
//
// The corrected flag says that every polygon of three or more vertices is closed (last vertex
// repeats the first) and oriented as correct() leaves it. It picks the branch of containsPoint
// and getBounds and nothing else; everything that can change vertices clears it, including the
// modifying begin(), so read through a const region where the flag matters.
//
// A plain value without locks: any number of threads may query one region at once; a thread
// that modifies a region must own it.

#include <iterator>
#include <ostream>
#include <string>
#include <type_traits>

#include "core/geometry/point2.h"
#include "core/geometry/rectangle.h"
#include "core/geometry/region/polygon.h"

namespace marquelle::core::geometry::region {

class Region {
 public:
  using const_iterator = PolygonList::const_iterator;
  using iterator = PolygonList::iterator;

  Region() = default;
  // The four corners (x, y), (x + w, y), (x + w, y + h), (x, y + h), not closed.
  explicit Region(const Rectangle<int>& rectangle);
  explicit Region(const Polygon& polygon);
  // Holds the given polygons as they are (the Boolean operations build their results so).
  explicit Region(PolygonList polygons);
  // One polygon made of the points first ... last.
  template <typename PointIterator,
            typename = decltype(Point2<int>(*std::declval<PointIterator>()))>
  Region(PointIterator first, PointIterator last) : mPolygons{Polygon(first, last)} {}

  void setPolygon(const Polygon& polygon);
  template <typename PointIterator,
            typename = decltype(Point2<int>(*std::declval<PointIterator>()))>
  void setPolygon(PointIterator first, PointIterator last) {
    setPolygon(Polygon(first, last));
  }

  const_iterator begin() const { return mPolygons.begin(); }
  const_iterator end() const { return mPolygons.end(); }
  // The caller may change vertices through this iterator, so it clears the corrected flag.
  iterator begin() {
    mCorrected = false;
    return mPolygons.begin();
  }
  iterator end() { return mPolygons.end(); }

  int polygonCount() const { return static_cast<int>(mPolygons.size()); }
  // All vertices of all polygons; a closed polygon's repeated vertex counts.
  unsigned pointCount() const;
  bool isCorrected() const { return mCorrected; }

  void translate(const Point2<int>& offset);
  // Every coordinate c becomes floor(c * factor + 0.5).
  void scale(double factor);
  // Closes every polygon of three or more vertices and orients it so that
  // sum(x[i] * y[i+1] - x[i+1] * y[i]) is zero or negative; sets the corrected flag.
  void correct();

  // Even-odd rule against a far point, over the edges including the closing ones.
  bool contains(const Point2<double>& point) const;
  // Inside some polygon; with considerTouch a point on a boundary counts as inside.
  bool containsPoint(const Point2<int>& point, bool considerTouch) const;
  bool containsPoint(int x, int y, bool considerTouch) const {
    return containsPoint(Point2<int>(x, y), considerTouch);
  }
  // The smallest distance to an edge between consecutive vertices (no closing edges); the
  // largest double when there is no edge.
  double distanceToEdges(const Point2<double>& point) const;
  // Corrected: around all vertices. Not corrected: the extents of the covered area.
  // (0, 0, 0, 0) when there is nothing to bound.
  Rectangle<int> getBounds() const;

  // Both cover the same area; order, orientation, closing vertices and the flags do not count.
  bool operator==(const Region& other) const;
  bool operator!=(const Region& other) const { return !(*this == other); }

  // "poly 0:[1,2][3,4]" per polygon, lines separated by "\n".
  std::string toString() const;

 private:
  PolygonList mPolygons;
  bool mCorrected = false;
};

// "Region: " and each polygon's form followed by "\n".
std::ostream& operator<<(std::ostream& out, const Region& region);

// s(c) * s(d), where s(q) is the side value of q against the line through a and b: negative
// exactly when c and d lie strictly on opposite sides.
double sideProduct(const Point2<double>& a, const Point2<double>& b, const Point2<double>& c,
                   const Point2<double>& d);
// The segments ab and cd cross properly; touching, collinear and end-point contacts do not.
bool segmentsCross(const Point2<double>& a, const Point2<double>& b, const Point2<double>& c,
                   const Point2<double>& d);
// The distance from p to the segment ab; for a segment of no length, the distance to a.
double distanceToSegment(const Point2<double>& p, const Point2<double>& a,
                         const Point2<double>& b);

}  // namespace marquelle::core::geometry::region
