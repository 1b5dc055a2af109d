#pragma once

// The geometry of one frame picture in the frame plane (frame.h): plain polygons (the image
// rectangle, or the polygons of a region of it, tessellated into triangles when textured), or a
// mesh of the region's outline and a regular grid of interior points, whose every vertex a vertex
// function may move afterwards (frames bent by rolling-shutter correction). Per-vertex alphas from
// a map keyed by region vertices let parts of a frame fade out.
//
// Every vertex keeps its pixel position as its texture coordinate (px / w, py / h), from which the
// vertex correction recomputes it, so the correction can be applied again and again.
//
// GUI thread only (the views' builders and the update traversal).

#include <functional>
#include <map>

#include <osg/Geometry>
#include <osg/Image>
#include <osg/Vec3d>

#include "app/views/frames/frame.h"
#include "core/geometry/point2.h"
#include "core/geometry/region/region.h"

namespace osgUtil {
class DelaunayConstraint;
}

namespace marquelle::app::views {

// Orders pixel positions by x, then y.
struct PixelOrder {
  bool operator()(const core::geometry::Point2<int>& a,
                  const core::geometry::Point2<int>& b) const {
    return a.mX != b.mX ? a.mX < b.mX : a.mY < b.mY;
  }
};

// Alpha of region vertices, by their pixel position.
using AlphaMap = std::map<core::geometry::Point2<int>, float, PixelOrder>;

// Where a point of the frame plane is drawn when the frame is drawn as a mesh.
using VertexFunction = std::function<osg::Vec3d(FramePtr, const osg::Vec3d&)>;

// Replaces the geometry's arrays and primitives with the frame picture of the image (width and
// height above 0). A region is drawn only when textured; an untextured frame outlines the whole
// image. The mesh is made only when mesh is set and subdivisions above 0; the count is taken at
// most at the image's smaller side less one, so that grid lines stay a pixel or more apart and a
// hostile count cannot exhaust memory.
void buildFrameGeometry(osg::Geometry* geometry, bool textured, float depth, float scale,
                        const core::geometry::region::Region* region, const osg::Image* image,
                        const AlphaMap* alphas, bool mesh, int subdivisions);

// The mesh of the outline loops held by the constraint and a grid of subdivisions² interior
// points; falls back to plain polygons when the triangulation fails, and leaves the geometry as
// it was when the region covers no area.
void triangulateFrameMesh(osg::Geometry* geometry, osgUtil::DelaunayConstraint* constraint,
                          bool textured, float depth, float scale,
                          const core::geometry::region::Region& region, const osg::Image* image,
                          const AlphaMap* alphas, int subdivisions);

// Cuts the region's edges where they cross the grid lines i · (extent / n), i = 0 … n − 1 (rows
// when horizontal, columns otherwise); a cut point between two vertices with alphas gets their
// mean.
void subdivideRegionEdges(core::geometry::region::Region& region, int n, int extent,
                          AlphaMap& alphas, bool horizontal);

// Moves every vertex of the geometry to the vertex function's answer for its frame-plane point
// (recomputed from its texture coordinate and the frame's image). Nothing without a function, an
// array or an image; throws core::exception::Exception when vertices and texture coordinates
// differ in number.
void applyVertexFunction(osg::Geometry* geometry, const FramePtr& frame,
                         const VertexFunction& vertexFunction);

}  // namespace marquelle::app::views
