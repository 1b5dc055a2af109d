/*
 * Keeps a shape's vertices and carries edits through to what is drawn. Dragging a handle calls
 * moveVertexBy() on its owner, which changes the array, has the concrete shape rebuild its
 * geometry and then updates the renditions; setVertex() takes the same path. The shape transform
 * and the vertex array are made in the constructor. Creating handles and putting them back on
 * their vertices is left to the shapes that have them.
 */
#include "app/osggui/vertex_shape.h"

#include <algorithm>
#include <stdexcept>

#include <osg/Quat>

#include "app/osggui/event_sinks.h"
#include "app/osggui/geometry_builders.h"
#include "app/osggui/simple_rendition.h"
#include "app/osggui/texture_info.h"
#include "core/exception/exception.h"

namespace marquelle::app::osggui {
namespace {

constexpr double kHandleSize = 13.0;
// Indices into the renditions in the order the look methods add them: 0 normal, 1 selected, 2
// hover. Changing that order means changing these lists.
const std::vector<unsigned int> kNormalRendition = {0};
const std::vector<unsigned int> kHoverRendition = {2};

}  // namespace

double getHandleSize() { return kHandleSize; }

// Opposite corners are two indices apart. For (10, 20, 30, 40) the result is (10, 20), (10, 60),
// (40, 60), (40, 20).
std::vector<osg::Vec2> makeRectangleCorners(float x, float y, float w, float h) {
  return {osg::Vec2(x, y), osg::Vec2(x, y + h), osg::Vec2(x + w, y + h), osg::Vec2(x + w, y)};
}

// Starts at the origin; placeVertexHandle() brings it to its vertex.
VertexShape::Vertex::Vertex(VertexShape* owner, int index)
    : Active(0.0f, 0.0f), mOwner(owner), mIndex(index) {}

VertexShape::Vertex::~Vertex() = default;

// Changes the owner's vertex, not the handle's own position. The call is virtual, so a shape can
// constrain the move.
void VertexShape::Vertex::moveBy(const osg::Vec2& offset) {
  mOwner->moveVertexBy(mIndex, offset.x(), offset.y());
}

void VertexShape::Vertex::setIcons(osg::Image* normal, osg::Image* selected, osg::Image* hover,
                                   int size) {
  core::exception::throwUnless(normal && selected && hover, "Textures: no image");
  setSize(size, size);
  const osg::Vec4 white(1, 1, 1, 1);
  addRendition(new RectangleRendition(white, TextureInfo(normal), 0, 0, 1, 1), true);
  addRendition(new RectangleRendition(white, TextureInfo(selected), 0, 0, 1, 1), false);
  addRendition(new RectangleRendition(white, TextureInfo(hover), 0, 0, 1, 1), false);
  finishLook(size);
}

void VertexShape::Vertex::setSquareLook(double size, const osg::Vec4& normal,
                                        const osg::Vec4& selected, const osg::Vec4& hover) {
  setSize(size, size);
  addRendition(new RectangleRendition(normal, GL_POLYGON, 1.5f, 0, 0, 1, 1), true);
  addRendition(new RectangleRendition(selected, GL_POLYGON, 1.5f, 0, 0, 1, 1), false);
  addRendition(new RectangleRendition(hover, GL_POLYGON, 1.0f, 0, 0, 1, 1), false);
  finishLook(static_cast<int>(size));
}

void VertexShape::Vertex::setDiscLook(double size, const osg::Vec4& normal,
                                      const osg::Vec4& selected, const osg::Vec4& hover) {
  setSize(size, size);
  addRendition(new CircleRendition(1.0, normal, GL_POLYGON, 1.5f), true);
  addRendition(new CircleRendition(1.0, selected, GL_POLYGON, 1.5f), false);
  addRendition(new CircleRendition(1.0, hover, GL_POLYGON, 1.5f), false);
  finishLook(static_cast<int>(size));
}

void VertexShape::Vertex::finishLook(int size) {
  setEventSink(new PointerVisitEventSink(nullptr, kHoverRendition, kNormalRendition), true);
  // Shifts the look back by half its size: at 13 the offset is -6.5, and the unit square scaled to
  // 13 covers -6.5 to 6.5 around the handle's position.
  setRenditionOffset(-0.5f * size, -0.5f * size);
  setAutoScaleToScreen(true);
}

// Does not build any geometry: rebuildGeometry() is pure virtual here, so a derived class has to
// call it once it is constructed far enough.
VertexShape::VertexShape(float x, float y, const std::vector<osg::Vec2>& points,
                         const ShapeStyle& style)
    : Active(x, y),
      mStyle(style),
      mShapeTransform(new osg::MatrixTransform),
      mVertices(createVertexArray(points, getDefaultDepth())) {
  addChild(mShapeTransform.get());
}

VertexShape::~VertexShape() = default;

void VertexShape::moveVertexBy(int index, float dx, float dy) {
  if (index < 0 || index >= getNumVertices()) return;
  (*mVertices)[index] += osg::Vec3(dx, dy, 0);
  rebuildGeometry();
  updateRenditions();
}

// Forwards to the float overload, so an override of that one also receives these calls.
void VertexShape::moveVertexBy(int index, double dx, double dy) {
  moveVertexBy(index, static_cast<float>(dx), static_cast<float>(dy));
}

void VertexShape::setVertex(int index, float x, float y) {
  if (index < 0 || index >= getNumVertices()) return;
  // Only x and y are written; z keeps the depth given at construction.
  osg::Vec3& vertex = (*mVertices)[index];
  vertex.x() = x;
  vertex.y() = y;
  rebuildGeometry();
  updateRenditions();
}

void VertexShape::placeVertexHandle(Vertex* handle) {
  const osg::Vec3& vertex = mVertices->at(handle->getIndex());
  handle->setPosition(osg::Vec2(vertex.x(), vertex.y()));
}

VertexShape::Vertex* VertexShape::getVertexHandle(int) { return nullptr; }

// Asks the non-const virtual, so a shape with handles needs to override only that one.
const VertexShape::Vertex* VertexShape::getVertexHandle(int index) const {
  return const_cast<VertexShape*>(this)->getVertexHandle(index);
}

void VertexShape::moveBy(const osg::Vec2& offset) {
  if (mStyle.moveAsWhole) {
    Element::moveBy(offset);
    return;
  }
  // Each step goes through moveVertexBy(), so four vertices mean four rebuilds, and overrides see
  // every move. The element's own position stays unchanged.
  for (int i = 0; i < getNumVertices(); ++i) moveVertexBy(i, offset.x(), offset.y());
}

void VertexShape::getVertices(std::vector<osg::Vec2>& vertices) const {
  for (const osg::Vec3& vertex : *mVertices) vertices.emplace_back(vertex.x(), vertex.y());
}

float VertexShape::extreme(int axis, bool largest) const {
  if (mVertices->empty()) return 0;
  // Starting from the first vertex instead of 0 keeps the result right when all values have one
  // sign: for -10, -6, -8 the extremes are -10 and -6.
  float value = (*mVertices)[0][axis];
  for (const osg::Vec3& vertex : *mVertices) {
    value = largest ? std::max(value, vertex[axis]) : std::min(value, vertex[axis]);
  }
  return value;
}

// The four bounds are taken from the stored vertices and take no account of the shape's rotation
// or the element's position.
float VertexShape::getMinX() const { return extreme(0, false); }
float VertexShape::getMaxX() const { return extreme(0, true); }
float VertexShape::getMinY() const { return extreme(1, false); }
float VertexShape::getMaxY() const { return extreme(1, true); }

// Replaces the whole matrix, so the angle is absolute and does not add to an earlier one.
void VertexShape::setRotation(double angle) {
  mShapeTransform->setMatrix(osg::Matrixd::rotate(angle, osg::Vec3d(0, 0, 1)));
}

double VertexShape::getRotation() const {
  double angle = 0;
  osg::Vec3d axis;
  mShapeTransform->getMatrix().getRotate().getRotate(angle, axis);
  // The matrix yields an angle with an axis, and a turn of -0.5 can come back as 0.5 about (0, 0,
  // -1); the sign of the axis restores -0.5. Whole turns are lost in the matrix.
  return axis.z() < 0 ? -angle : angle;
}

void VertexShape::getPartsShown(bool& fillShown, bool& outlineShown, bool& pointsShown) const {
  fillShown = mStyle.fillShown;
  outlineShown = mStyle.outlineShown;
  pointsShown = mStyle.pointsShown;
}

}  // namespace marquelle::app::osggui
