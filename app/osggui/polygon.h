#pragma once

// A vertex shape (vertex_shape.h) drawn as a filled polygon, an outline and point markers, each
// part a child of the part switch, shown as the style says. Every vertex change rebuilds all
// three parts from a fresh copy of the vertices, and retessellates the fill, so that concave and
// self-crossing outlines fill what they enclose (the regions of positive winding) and nothing of
// their hull; the parts draw without display lists, so a drag shows at once. Any number of
// vertices is drawn as it is, none included.
//
// Ownership: the shape owns its parts. Threads: GUI thread only.

#include <osg/Geometry>
#include <osg/Switch>

#include "app/osggui/vertex_shape.h"

namespace osg {
class StateSet;
}

namespace marquelle::app::osggui {

class Polygon : public VertexShape {
 public:
  enum Part : unsigned int { FILL = 0, OUTLINE = 1, POINTS = 2 };

  Polygon(float x, float y, const std::vector<osg::Vec2>& points, const ShapeStyle& style);
  Polygon(double x, double y, const std::vector<osg::Vec2>& points, const ShapeStyle& style);

  void rebuildGeometry() override;

  // Each changes nothing when the part already has the value.
  void setFillShown(bool shown);
  void setOutlineShown(bool shown);
  void setPointsShown(bool shown);

  osg::Switch* getPartSwitch() { return mPartSwitch.get(); }
  osg::Geometry* getPartGeometry(Part part);

 protected:
  ~Polygon() override;

 private:
  void buildParts();
  void buildPart(osg::Geometry* geometry, Part part);
  void setPartShown(Part part, bool& flag, bool shown);

  osg::ref_ptr<osg::Switch> mPartSwitch;
};

// The state of every vertex shape: blending, smooth lines, no lighting, depth test LEQUAL over 0
// to 1 with depth writes, transparent bin. Made on first use, kept until the program ends.
osg::StateSet* getVertexShapeStateSet();

}  // namespace marquelle::app::osggui
