/*
 * Turns sizes or point lists into vertices and hands them to a geometry. The shape builders differ
 * only in how they compute positions; all finish in one shared step that attaches the array and
 * adds the draw call.
 */
#include "app/osggui/geometry_builders.h"

#include <cmath>

#include <osg/Geometry>
#include <osg/PrimitiveSet>

namespace marquelle::app::osggui {
namespace {

constexpr int kCircleVertices = 16;

// The vertex count is read here once, so the array must be complete before the call.
void setVertices(osg::Geometry* geometry, osg::Vec3Array* vertices, int mode) {
  geometry->setVertexArray(vertices);
  geometry->addPrimitiveSet(
      new osg::DrawArrays(static_cast<GLenum>(mode), 0, static_cast<GLsizei>(vertices->size())));
}

}  // namespace

// Returned without a reference held: the caller has to take ownership.
osg::Vec3Array* createVertexArray(const std::vector<osg::Vec2>& points, double z) {
  auto* vertices = new osg::Vec3Array;
  vertices->reserve(points.size());
  for (const osg::Vec2& p : points) vertices->push_back(osg::Vec3(p.x(), p.y(), z));
  return vertices;
}

void buildPolygonGeometry(osg::Geometry* geometry, const std::vector<osg::Vec2>& points,
                          double z, int mode) {
  setVertices(geometry, createVertexArray(points, z), mode);
}

void buildCircleGeometry(osg::Geometry* geometry, double diameter, double z, int mode) {
  const double r = diameter * 0.5;
  auto* vertices = new osg::Vec3Array;
  vertices->reserve(kCircleVertices);
  for (int k = 0; k < kCircleVertices; ++k) {
    // The end angle is left out, so the first vertex is not repeated. For diameter 1, k = 0 gives
    // (1, 0.5) and k = 4 gives (0.5, 1).
    const double angle = 2.0 * M_PI * k / kCircleVertices;
    vertices->push_back(osg::Vec3(r + r * std::cos(angle), r + r * std::sin(angle), z));
  }
  setVertices(geometry, vertices, mode);
}

void buildRectangleGeometry(osg::Geometry* geometry, double width, double height, double z,
                            int mode, double x, double y) {
  auto* vertices = new osg::Vec3Array;
  // The corners follow the outline, so quads and line loops do not cross themselves.
  vertices->push_back(osg::Vec3(x, y + height, z));
  vertices->push_back(osg::Vec3(x, y, z));
  vertices->push_back(osg::Vec3(x + width, y, z));
  vertices->push_back(osg::Vec3(x + width, y + height, z));
  setVertices(geometry, vertices, mode);
}

}  // namespace marquelle::app::osggui
