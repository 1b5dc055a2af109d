#include "core/geometry/region/boolean_operations.h"

#include "core/geometry/region/boost_polygon_traits.h"

namespace marquelle::core::geometry::region {

namespace {

// The library's operation codes of its Boolean polygon-set views.
enum Operation { Or = 0, And = 1, Xor = 2, Not = 3 };

template <int operation>
Region combine(const Region& a, const Region& b) {
  PolygonList mergedA;
  PolygonList mergedB;
  mergePolygons(mergedA, a);
  mergePolygons(mergedB, b);
  AreaSet left;
  AreaSet right;
  left.insert(mergedA.begin(), mergedA.end());
  right.insert(mergedB.begin(), mergedB.end());
  const AreaSet result(boost::polygon::polygon_set_view<AreaSet, AreaSet, operation>(left, right));
  PolygonList outlines;
  result.get(outlines);
  return Region(std::move(outlines));
}

}  // namespace

void mergePolygons(PolygonList& list, const Region& region) {
  // One pass over all polygons covers the same area as adding them one at a time, without
  // re-merging the growing list for every polygon.
  AreaSet area;
  area.insert(region.begin(), region.end());
  list.clear();
  area.get(list);
}

Region unionOf(const Region& a, const Region& b) { return combine<Or>(a, b); }

Region intersectionOf(const Region& a, const Region& b) { return combine<And>(a, b); }

Region differenceOf(const Region& a, const Region& b) { return combine<Not>(a, b); }

Region symmetricDifferenceOf(const Region& a, const Region& b) { return combine<Xor>(a, b); }

}  // namespace marquelle::core::geometry::region
