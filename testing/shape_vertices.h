#pragma once

// A shape's vertex list as one comparable value, for the tests of shapes, control frames, streams
// and their archived forms. Header-only.

#include <vector>

#include "app/models/nodes/shape_subject.h"
#include "core/geometry/point2.h"

namespace marquelle::testing {

using Points = std::vector<core::geometry::Point2<int>>;

inline Points verticesOf(const app::models::ShapeSubject& shape) {
  Points points;
  for (int v = 0; v < shape.getVertexCount(); ++v) points.push_back(shape.getVertex(v));
  return points;
}

}  // namespace marquelle::testing
