#pragma once

// Regions combined as point sets. The geometry is Boost.Polygon's; each operand's polygons are
// first merged so that overlaps within one region count once. Results hold the library's
// polygons, each one outline without holes (a hole is cut open and joined to the outline around
// it), in the library's order, and are not corrected.
//
// The library computes on the integer grid and snaps what it finds there, so where slanted
// edges run within about a pixel of each other or of a vertex, the result may lose a sliver or
// bend an edge to the grid. Horizontal and vertical outlines are combined exactly.
//
// The functions keep no state and work on copies: any number may run at once on shared
// operands that no thread modifies.

#include "core/geometry/region/region.h"

namespace marquelle::core::geometry::region {

// Points in a or in b.
Region unionOf(const Region& a, const Region& b);
// Points in both.
Region intersectionOf(const Region& a, const Region& b);
// Points in a and not in b.
Region differenceOf(const Region& a, const Region& b);
// Points in exactly one of them.
Region symmetricDifferenceOf(const Region& a, const Region& b);

// Fills the empty list with the union of the region's polygons as non-overlapping outlines.
// Orientation and closing vertices do not matter; polygons without area add nothing.
void mergePolygons(PolygonList& list, const Region& region);

}  // namespace marquelle::core::geometry::region
