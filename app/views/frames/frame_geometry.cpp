/*
 * Turns an image, or a region of it, into drawable geometry in the frame plane. buildFrameGeometry
 * chooses the outline and writes it as polygons, which become a fan or tessellated triangles when
 * textured. For a mesh it first cuts the outline at grid lines, writes it as loops into a Delaunay
 * constraint and lets triangulateFrameMesh fill the inside with grid points. applyVertexFunction
 * can later move the finished vertices; it starts from the texture coordinates, which keep their
 * unmoved places.
 */
#include "app/views/frames/frame_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <osg/PrimitiveSet>
#include <osgUtil/DelaunayTriangulator>
#include <osgUtil/Tessellator>

#include "core/exception/exception.h"

namespace marquelle::app::views {

using core::geometry::Point2;
using core::geometry::region::Polygon;
using core::geometry::region::Region;

namespace {

// Fresh per-vertex arrays on the target, without primitives.
void resetArrays(osg::Geometry& target) {
  // addOutline casts to exactly these array types without a check and appends to them, so this
  // must run on the same target first.
  target.setVertexArray(new osg::Vec3Array);
  target.setTexCoordArray(0, new osg::Vec2Array, osg::Array::BIND_PER_VERTEX);
  target.setColorArray(new osg::Vec4Array, osg::Array::BIND_PER_VERTEX);
  target.removePrimitiveSet(0, target.getNumPrimitiveSets());
  target.dirtyDisplayList();
  target.dirtyBound();
}

void addOutline(osg::Geometry& target, const Region& outline, const osg::Image& image,
                float depth, float scale, const AlphaMap& alphas, bool asLoops) {
  auto* vertices = static_cast<osg::Vec3Array*>(target.getVertexArray());
  auto* texCoords = static_cast<osg::Vec2Array*>(target.getTexCoordArray(0));
  auto* colours = static_cast<osg::Vec4Array*>(target.getColorArray());
  const int w = image.s();
  const int h = image.t();
  for (const Polygon& polygon : outline) {
    // Polygons share the arrays, so each one's primitive set needs the index where its own
    // vertices begin.
    const auto first = static_cast<GLint>(vertices->size());
    for (const Point2<int>& vertex : polygon) {
      // Vertices are placed at pixel centres, and a vertex on the far border is pulled back to the
      // last pixel: with w = 200, both 199 and 200 give 199.5. The alpha below is still looked up
      // under the unclamped vertex.
      const float px = static_cast<float>(std::min(vertex.mX, w - 1)) + 0.5f;
      const float py = static_cast<float>(std::min(vertex.mY, h - 1)) + 0.5f;
      const osg::Vec2f plane = pixelToPlane(px, py, image, scale);
      vertices->push_back(osg::Vec3(plane.x(), plane.y(), depth));
      texCoords->push_back(osg::Vec2(px / static_cast<float>(w), py / static_cast<float>(h)));
      const auto alpha = alphas.find(vertex);
      colours->push_back(osg::Vec4(1.0f, 1.0f, 1.0f, alpha != alphas.end() ? alpha->second : 1.0f));
    }
    const auto count = static_cast<GLsizei>(vertices->size()) - first;
    // An empty polygon adds no vertices and gets no primitive set.
    if (count > 0) {
      target.addPrimitiveSet(new osg::DrawArrays(
          asLoops ? osg::PrimitiveSet::LINE_LOOP : osg::PrimitiveSet::POLYGON, first, count));
    }
  }
}

// The alpha of a triangulation vertex at pixel position (ix, iy): its own value, else a fade from
// the nearest vertex with a value towards 1.0 as unvalued vertices come nearer.
float meshAlpha(const Point2<int>& at, const Region& outline, const AlphaMap* alphas) {
  if (!alphas || alphas->empty()) return 1.0f;
  const auto own = alphas->find(at);
  if (own != alphas->end()) return own->second;
  double nearestValued = std::numeric_limits<double>::infinity();
  double nearestUnvalued = std::numeric_limits<double>::infinity();
  float value = 1.0f;
  for (const Polygon& polygon : outline) {
    for (const Point2<int>& vertex : polygon) {
      // An outline vertex without a value of its own is fully opaque and does not take part in the
      // fade.
      if (vertex == at) return 1.0f;
      const double distance = std::hypot(static_cast<double>(vertex.mX - at.mX),
                                         static_cast<double>(vertex.mY - at.mY));
      const auto found = alphas->find(vertex);
      if (found != alphas->end()) {
        if (distance < nearestValued) {
          nearestValued = distance;
          value = found->second;
        }
      } else if (distance < nearestUnvalued) {
        nearestUnvalued = distance;
      }
    }
  }
  // The fade needs a vertex of both kinds; with one kind missing there is nothing to blend between
  // and the point is opaque.
  if (std::isinf(nearestValued) || std::isinf(nearestUnvalued)) return 1.0f;
  // With value 0.2 at distance 3 and an unvalued vertex at distance 1, this is 0.2 + 0.8 · 3 / 4 =
  // 0.8. The sum of distances is not zero, because a point lying on a vertex has returned above.
  return static_cast<float>(value + (1.0 - value) * nearestValued / (nearestValued + nearestUnvalued));
}

// The cut of the edge a → b by grid line g, when it crosses strictly between its ends.
bool cutEdge(const Point2<int>& a, const Point2<int>& b, int g, bool horizontal,
             Point2<int>& cut) {
  const int a0 = horizontal ? a.mY : a.mX;
  const int b0 = horizontal ? b.mY : b.mX;
  // Strict on both sides: an edge that touches the line or runs along it gets no cut, so no vertex
  // is doubled, and the division below has a non-zero divisor.
  if (!((a0 < g && g < b0) || (b0 < g && g < a0))) return false;
  const double t = static_cast<double>(g - a0) / (b0 - a0);
  if (horizontal) {
    // Rounds to the nearest pixel, halves upwards: from (0, 0) to (10, 4) at g = 1, t is 0.25 and
    // x is 2.5, so the cut is (3, 1).
    cut = Point2<int>(static_cast<int>(std::floor(a.mX + (b.mX - a.mX) * t + 0.5)), g);
  } else {
    cut = Point2<int>(g, static_cast<int>(std::floor(a.mY + (b.mY - a.mY) * t + 0.5)));
  }
  return true;
}

}  // namespace

void buildFrameGeometry(osg::Geometry* geometry, bool textured, float depth, float scale,
                        const Region* region, const osg::Image* image, const AlphaMap* alphas,
                        bool mesh, int subdivisions) {
  // Cutting the edges adds alphas for the new vertices; the copy keeps the caller's map unchanged.
  AlphaMap working;
  if (alphas) working = *alphas;
  const int w = image->s();
  const int h = image->t();
  // Keeps the grid step at one pixel or more: for a 100 × 3 image, 5 subdivisions become 2, and 3
  // / (2 + 1) = 1. An image one pixel wide or high comes out at 0 and is built without a mesh.
  subdivisions = std::min(subdivisions, std::min(w, h) - 1);
  const bool asMesh = mesh && subdivisions > 0;
  osg::ref_ptr<osgUtil::DelaunayConstraint> constraint = new osgUtil::DelaunayConstraint;
  osg::Geometry& target = asMesh ? *constraint : *geometry;

  Region outline;
  // A region shapes the textured picture only; untextured geometry takes the whole image's
  // rectangle.
  if (region && textured) {
    outline = *region;
  } else {
    const Point2<int> corners[] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
    outline = Region(std::begin(corners), std::end(corners));
  }
  if (asMesh) {
    // Uses the same steps as the inner grid of triangulateFrameMesh. It has to come before
    // addOutline, which copies the outline and its alphas into the arrays.
    subdivideRegionEdges(outline, subdivisions + 1, h, working, true);
    subdivideRegionEdges(outline, subdivisions + 1, w, working, false);
  }
  resetArrays(target);
  addOutline(target, outline, *image, depth, scale, working, asMesh);

  if (asMesh) {
    triangulateFrameMesh(geometry, constraint.get(), textured, depth, scale, outline, image,
                         alphas ? &working : nullptr, subdivisions);
  } else if (textured && !region) {
    // The whole image is one convex quad: its two triangles are a fan, without the tessellator's
    // cost (a view builds hundreds of frames at once).
    geometry->setPrimitiveSet(0, new osg::DrawArrays(osg::PrimitiveSet::TRIANGLE_FAN, 0, 4));
  } else if (textured) {
    osg::ref_ptr<osgUtil::Tessellator> tessellator = new osgUtil::Tessellator;
    // The region's polygons are treated as contours of one shape. With the non-zero rule,
    // overlapping polygons wound the same way merge, and an inner one wound the other way leaves a
    // hole.
    tessellator->setTessellationType(osgUtil::Tessellator::TESS_TYPE_GEOMETRY);
    tessellator->setWindingType(osgUtil::Tessellator::TESS_WINDING_NONZERO);
    tessellator->setBoundaryOnly(false);
    tessellator->setTessellationNormal(osg::Vec3(0.0f, 0.0f, 1.0f));
    tessellator->retessellatePolygons(*geometry);
  }
  geometry->dirtyBound();
  geometry->dirtyDisplayList();
}

void triangulateFrameMesh(osg::Geometry* geometry, osgUtil::DelaunayConstraint* constraint,
                          bool textured, float depth, float scale, const Region& region,
                          const osg::Image* image, const AlphaMap* alphas, int subdivisions) {
  if (region == Region()) return;
  const int w = image->s();
  const int h = image->t();
  // Three subdivisions of a width of 640 give a step of 160 and columns at 160, 320 and 480. The
  // loops start at 1 because the border is supplied by the constraint.
  const int stepX = w / (subdivisions + 1);
  const int stepY = h / (subdivisions + 1);
  osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
  points->reserve(static_cast<std::size_t>(subdivisions) * subdivisions);
  for (int i = 1; i <= subdivisions; ++i) {
    for (int j = 1; j <= subdivisions; ++j) {
      const osg::Vec2f plane = pixelToPlane(static_cast<float>(i * stepX),
                                            static_cast<float>(j * stepY), *image, scale);
      points->push_back(osg::Vec3(plane.x(), plane.y(), depth));
    }
  }
  osg::ref_ptr<osgUtil::DelaunayTriangulator> triangulator =
      new osgUtil::DelaunayTriangulator(points.get());
  // The constraint must be added before triangulate, or the outline's edges would not be forced
  // into the triangulation.
  triangulator->addInputConstraint(constraint);
  if (!triangulator->triangulate()) {
    // Falls back to the plain build. mesh = false keeps that call from coming back here.
    buildFrameGeometry(geometry, textured, depth, scale, &region, image, alphas, false, 0);
    return;
  }
  // The triangles inside the outline are taken out of the triangulation and handed to the
  // constraint, and makeDrawable below returns just these.
  triangulator->removeInternalTriangles(constraint);
  osg::ref_ptr<osg::Vec3Array> vertices = constraint->getPoints(triangulator->getInputPointArray());
  geometry->setVertexArray(vertices.get());
  geometry->removePrimitiveSet(0, geometry->getNumPrimitiveSets());
  geometry->addPrimitiveSet(constraint->makeDrawable());
  geometry->dirtyDisplayList();
  geometry->dirtyBound();
  osg::ref_ptr<osg::Vec2Array> texCoords = new osg::Vec2Array;
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  texCoords->reserve(vertices->size());
  colours->reserve(vertices->size());
  for (const osg::Vec3& vertex : *vertices) {
    const osg::Vec2f pixel = planeToPixel(vertex.x(), vertex.y(), *image, scale);
    texCoords->push_back(osg::Vec2(pixel.x() / static_cast<float>(w), pixel.y() / static_cast<float>(h)));
    // Outline vertices lie at pixel centres, so cutting off the fraction recovers their
    // whole-number position: (3.5, 1.5) gives (3, 1), the key meshAlpha looks for. The half pixel
    // also absorbs small rounding errors from the trip through the plane.
    const Point2<int> at(static_cast<int>(pixel.x()), static_cast<int>(pixel.y()));
    colours->push_back(osg::Vec4(1.0f, 1.0f, 1.0f, meshAlpha(at, region, alphas)));
  }
  geometry->setTexCoordArray(0, texCoords.get(), osg::Array::BIND_PER_VERTEX);
  geometry->setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
}

void subdivideRegionEdges(Region& region, int n, int extent, AlphaMap& alphas, bool horizontal) {
  // Also guards the division below against n = 0.
  if (n <= 0) return;
  const int step = extent / n;
  for (int i = 0; i < n; ++i) {
    // An extent of 100 with n = 4 gives lines at 0, 25, 50 and 75.
    const int g = i * step;
    for (Polygon& polygon : region) {
      for (std::size_t k = 0; k < polygon.size(); ++k) {
        // Copies, not references, because the insert below can move the polygon's vertices.
        const Point2<int> a = polygon[k];
        // The index wraps, so the closing edge from the last vertex to the first is cut as well.
        const Point2<int> b = polygon[(k + 1) % polygon.size()];
        Point2<int> cut;
        if (!cutEdge(a, b, g, horizontal, cut)) continue;
        polygon.insert(polygon.begin() + static_cast<std::ptrdiff_t>(k) + 1, cut);
        const auto alphaA = alphas.find(a);
        const auto alphaB = alphas.find(b);
        if (alphaA != alphas.end() && alphaB != alphas.end()) {
          // The cut takes the plain mean of both ends wherever it lies on the edge: 0.2 and 0.6
          // give 0.4. With a value missing at either end it gets none.
          alphas[cut] = 0.5f * (alphaA->second + alphaB->second);
        }
        // The edge from the cut on to b cannot cross the same line again.
        ++k;
      }
    }
  }
}

void applyVertexFunction(osg::Geometry* geometry, const FramePtr& frame,
                         const VertexFunction& vertexFunction) {
  if (!vertexFunction) return;
  auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
  auto* texCoords = dynamic_cast<osg::Vec2Array*>(geometry->getTexCoordArray(0));
  if (!vertices || !texCoords || !frame->getImage()) return;
  // The loop reads both arrays at one index, so their lengths must agree.
  if (vertices->size() != texCoords->size()) {
    throw core::exception::Exception("Vertex doesn't have a matching set of texture coordinates ");
  }
  for (std::size_t i = 0; i < vertices->size(); ++i) {
    osg::ref_ptr<osg::Image> image;
    float scale = 1.0f;
    bool keyFrame = false;
    int number = 0;
    frame->getImageState(image, scale, keyFrame, number);
    if (!image || image->s() <= 0 || image->t() <= 0) return;
    const osg::Vec2& st = (*texCoords)[i];
    // The unmoved place is worked out again from the texture coordinates and not read from the
    // vertex, so corrections do not pile up when this runs at every traversal.
    const osg::Vec2f plane =
        pixelToPlane(st.x() * image->s(), st.y() * image->t(), *image, scale);
    // The function is given z = 0, and the z it returns becomes the vertex's depth.
    const osg::Vec3d moved = vertexFunction(frame, osg::Vec3d(plane.x(), plane.y(), 0.0));
    (*vertices)[i] = osg::Vec3(moved);
  }
  // The vertices were overwritten in place, so the array, the bound and the display list must all
  // be told, or the old shape could go on being drawn or culled.
  vertices->dirty();
  geometry->dirtyBound();
  geometry->dirtyDisplayList();
}

}  // namespace marquelle::app::views
