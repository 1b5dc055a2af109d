#pragma once

// Registers the region types with Boost.Polygon: Point2<int> as its point, Polygon as its
// polygon, PolygonList (mutable) and Region (read-only, its polygons in order) as polygon sets.
// The library then works on the stored vertices directly, without copying them into its own
// types. Kept apart from region.h so that users of regions do not compile the library.

#include <boost/polygon/polygon.hpp>

#include "core/geometry/region/region.h"

namespace marquelle::core::geometry::region::detail {

// Both region containers read as polygon sets the same way: their polygons in order.
template <typename Polygons>
struct RegionPolygonSetTraits {
  using coordinate_type = int;
  using iterator_type = typename Polygons::const_iterator;
  using operator_arg_type = Polygons;

  static iterator_type begin(const Polygons& polygons) { return polygons.begin(); }
  static iterator_type end(const Polygons& polygons) { return polygons.end(); }
  static bool clean(const Polygons&) { return false; }
  static bool sorted(const Polygons&) { return false; }
};

}  // namespace marquelle::core::geometry::region::detail

namespace boost::polygon {

template <>
struct geometry_concept<marquelle::core::geometry::Point2<int>> {
  using type = point_concept;
};

template <>
struct point_traits<marquelle::core::geometry::Point2<int>> {
  using coordinate_type = int;
  static coordinate_type get(const marquelle::core::geometry::Point2<int>& point,
                             orientation_2d orient) {
    return orient == HORIZONTAL ? point.mX : point.mY;
  }
};

template <>
struct point_mutable_traits<marquelle::core::geometry::Point2<int>> {
  using coordinate_type = int;
  static void set(marquelle::core::geometry::Point2<int>& point, orientation_2d orient,
                  coordinate_type value) {
    (orient == HORIZONTAL ? point.mX : point.mY) = value;
  }
  static marquelle::core::geometry::Point2<int> construct(coordinate_type x, coordinate_type y) {
    return marquelle::core::geometry::Point2<int>(x, y);
  }
};

template <>
struct geometry_concept<marquelle::core::geometry::region::Polygon> {
  using type = polygon_concept;
};

template <>
struct polygon_traits<marquelle::core::geometry::region::Polygon> {
  using Polygon = marquelle::core::geometry::region::Polygon;
  using coordinate_type = int;
  using iterator_type = Polygon::const_iterator;
  using point_type = marquelle::core::geometry::Point2<int>;

  static iterator_type begin_points(const Polygon& polygon) { return polygon.begin(); }
  static iterator_type end_points(const Polygon& polygon) { return polygon.end(); }
  static std::size_t size(const Polygon& polygon) { return polygon.size(); }
  // Polygons come in either orientation; the library works it out from the area's sign.
  static winding_direction winding(const Polygon&) { return unknown_winding; }
};

template <>
struct polygon_mutable_traits<marquelle::core::geometry::region::Polygon> {
  using Polygon = marquelle::core::geometry::region::Polygon;
  template <typename PointIterator>
  static Polygon& set_points(Polygon& polygon, PointIterator first, PointIterator last) {
    polygon.clear();
    // The library's points may be wider than int (see AreaSet); they come from int vertices.
    for (; first != last; ++first) {
      polygon.emplace_back(static_cast<int>(x(*first)), static_cast<int>(y(*first)));
    }
    return polygon;
  }
};

template <>
struct geometry_concept<marquelle::core::geometry::region::PolygonList> {
  using type = polygon_set_concept;
};

template <>
struct polygon_set_traits<marquelle::core::geometry::region::PolygonList>
    : marquelle::core::geometry::region::detail::RegionPolygonSetTraits<marquelle::core::geometry::region::PolygonList> {};

template <>
struct polygon_set_mutable_traits<marquelle::core::geometry::region::PolygonList> {
  using PolygonList = marquelle::core::geometry::region::PolygonList;
  template <typename PolygonIterator>
  static void set(PolygonList& polygons, PolygonIterator first, PolygonIterator last) {
    polygon_set_data<int> set;
    set.insert(first, last);
    polygons.clear();
    set.get(polygons);
  }
};

template <>
struct geometry_concept<marquelle::core::geometry::region::Region> {
  using type = polygon_set_concept;
};

template <>
struct polygon_set_traits<marquelle::core::geometry::region::Region>
    : marquelle::core::geometry::region::detail::RegionPolygonSetTraits<marquelle::core::geometry::region::Region> {};

}  // namespace boost::polygon

namespace marquelle::core::geometry::region {

// The polygon set in which regions are measured and combined. Its coordinates are wider than
// the vertices' because the library forms differences of coordinates in the coordinate type,
// which overflows for int vertices more than 2^31 apart.
using AreaSet = boost::polygon::polygon_set_data<long long>;

}  // namespace marquelle::core::geometry::region
