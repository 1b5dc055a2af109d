#pragma once

// The part of a frame in which sample points may be taken: a region of integer polygons in pixel
// coordinates. The frame-pair analysis takes one per frame; the clip pipeline builds them from
// the frames' masks. A plain value.

#include <ostream>
#include <vector>

#include "core/geometry/point2.h"
#include "core/geometry/rectangle.h"
#include "core/geometry/region/region.h"

namespace marquelle::core::analyser {

class SampleArea {
 public:
  // The rectangle (0, 0, 0, 0): no area.
  SampleArea();
  explicit SampleArea(const geometry::Rectangle<int>& rectangle);

  geometry::region::Region& getRegion() { return mRegion; }
  const geometry::region::Region& getRegion() const { return mRegion; }

  // The area becomes its intersection with r.
  void clipToRectangle(const geometry::Rectangle<int>& r);
  // The area becomes the part of r that it did not cover.
  void complementInRectangle(const geometry::Rectangle<int>& r);

 private:
  geometry::region::Region mRegion;
};

std::ostream& operator<<(std::ostream& out, const SampleArea& area);

// The points that a distribution produced and the area they were drawn from, kept for the user
// interface. A plain value.
struct SampleDiagnostics {
  std::vector<geometry::Point2<int>> mPoints;
  SampleArea mArea;
};

}  // namespace marquelle::core::analyser
