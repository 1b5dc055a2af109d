#pragma once

// The geometry of the simple renditions, in units of the element's size (the rendition scales x
// by the element's width and y by its height). Each builder gives the geometry a new vertex array
// and appends one osg::DrawArrays of the mode over all its vertices; primitive sets added before
// stay. GUI thread only.

#include <vector>

#include <osg/Vec2>
#include <osg/Array>

namespace osg {
class Geometry;
}

namespace marquelle::app::osggui {

// One vertex (x, y, z) per point, in order.
void buildPolygonGeometry(osg::Geometry* geometry, const std::vector<osg::Vec2>& points,
                          double z, int mode);
// 16 vertices counter-clockwise from angle 0 on the circle that touches the square from (0, 0)
// to (diameter, diameter).
void buildCircleGeometry(osg::Geometry* geometry, double diameter, double z, int mode);
// (x, y + height), (x, y), (x + width, y), (x + width, y + height).
void buildRectangleGeometry(osg::Geometry* geometry, double width, double height, double z,
                            int mode, double x, double y);
// A new array of (x, y, z) per point, touching no geometry.
osg::Vec3Array* createVertexArray(const std::vector<osg::Vec2>& points, double z);

}  // namespace marquelle::app::osggui
