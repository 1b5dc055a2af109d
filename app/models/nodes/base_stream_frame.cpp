/*
 * Shape list and region of a frame, both built on the virtual getShapeCount and getShape.
 */
#include "app/models/nodes/base_stream_frame.h"

#include "core/geometry/region/boolean_operations.h"

namespace marquelle::app::models {

BaseStreamFrame::~BaseStreamFrame() = default;

void BaseStreamFrame::getShapes(std::vector<ShapeSubjectPtr>& shapes) {
  const int count = getShapeCount();
  for (int i = 0; i < count; ++i) shapes.push_back(getShape(i));
}

// The union starts from an empty region, so a frame without shapes gives an empty region.
core::geometry::region::Region BaseStreamFrame::getRegion() {
  core::geometry::region::Region region;
  const int count = getShapeCount();
  for (int i = 0; i < count; ++i)
    region = core::geometry::region::unionOf(region, getShape(i)->getRegion());
  return region;
}

}  // namespace marquelle::app::models
