/*
 * Keeps the sampled part of a frame as a region and reshapes it with set operations; both
 * reshaping methods replace the stored region.
 */
#include "core/analyser/sample_area.h"

#include "core/geometry/region/boolean_operations.h"

namespace marquelle::core::analyser {

SampleArea::SampleArea() : SampleArea(geometry::Rectangle<int>(0, 0, 0, 0)) {}

SampleArea::SampleArea(const geometry::Rectangle<int>& rectangle) : mRegion(rectangle) {}

void SampleArea::clipToRectangle(const geometry::Rectangle<int>& r) {
  mRegion = geometry::region::intersectionOf(geometry::region::Region(r), mRegion);
}

void SampleArea::complementInRectangle(const geometry::Rectangle<int>& r) {
  const geometry::region::Region rectangle(r);
  // Parts outside r are dropped: an area that misses r becomes all of r, and one covering r
  // becomes empty.
  mRegion = geometry::region::differenceOf(
      rectangle, geometry::region::intersectionOf(rectangle, mRegion));
}

std::ostream& operator<<(std::ostream& out, const SampleArea& area) {
  return out << "SampleArea " << area.getRegion();
}

}  // namespace marquelle::core::analyser
