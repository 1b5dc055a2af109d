#pragma once

// The vertex lists of regions: a polygon is an ordered vector of integer vertices whose edges
// join consecutive vertices (whether the closing edge back to the first vertex counts is up to
// each query of Region); a polygon list keeps polygons in insertion order.
//
// Both are thin named containers, so that their text forms and their registration with the
// polygon library belong to them rather than to every vector of points.

#include <deque>
#include <ostream>
#include <vector>

#include "core/geometry/point2.h"

namespace marquelle::core::geometry::region {

class Polygon : public std::vector<Point2<int>> {
 public:
  using std::vector<Point2<int>>::vector;
};

class PolygonList : public std::deque<Polygon> {
 public:
  using std::deque<Polygon>::deque;
};

// "* [ x:1, y:2], [ x:3, y:4], ".
std::ostream& operator<<(std::ostream& out, const Polygon& polygon);
// "** " and each polygon's form followed by ", ".
std::ostream& operator<<(std::ostream& out, const PolygonList& polygons);

}  // namespace marquelle::core::geometry::region
