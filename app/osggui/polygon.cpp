/*
 * Draws a vertex shape as three geometries under one switch, with the child index equal to the
 * Part value. The constructors build the parts once; a vertex change goes through rebuildGeometry,
 * which empties each geometry and refills it with buildPart, while showing or hiding a part only
 * sets the switch. Blending, depth and lighting come from one state set shared by all shapes; line
 * width and point size belong to each shape.
 */
#include "app/osggui/polygon.h"

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Hint>
#include <osg/LineWidth>
#include <osg/Point>
#include <osg/PrimitiveSet>
#include <osg/StateSet>
#include <osgUtil/Tessellator>

namespace marquelle::app::osggui {

osg::StateSet* getVertexShapeStateSet() {
  // Held by a plain pointer that is never released: every vertex shape shares it.
  static osg::StateSet* const stateSet = [] {
    auto* set = new osg::StateSet;
    // This reference is never given back, so the set outlives every shape that uses it.
    set->ref();
    set->setMode(GL_BLEND, osg::StateAttribute::ON);
    set->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
    set->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    set->setAttributeAndModes(new osg::Hint(GL_LINE_SMOOTH_HINT, GL_NICEST),
                              osg::StateAttribute::ON);
    set->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                              osg::StateAttribute::ON);
    set->setAttributeAndModes(new osg::Depth(osg::Depth::LEQUAL, 0.0, 1.0, true),
                              osg::StateAttribute::ON);
    // Transparent geometry is drawn after the opaque and sorted by depth, which blending needs.
    set->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    return set;
  }();
  return stateSet;
}

Polygon::Polygon(float x, float y, const std::vector<osg::Vec2>& points, const ShapeStyle& style)
    : VertexShape(x, y, points, style) {
  buildParts();
}

Polygon::Polygon(double x, double y, const std::vector<osg::Vec2>& points,
                 const ShapeStyle& style)
    : VertexShape(static_cast<float>(x), static_cast<float>(y), points, style) {
  buildParts();
}

Polygon::~Polygon() = default;

void Polygon::buildParts() {
  mPartSwitch = new osg::Switch;
  // In the order of Part, which indexes it below.
  const bool shown[] = {getStyle().fillShown, getStyle().outlineShown, getStyle().pointsShown};
  for (Part part : {FILL, OUTLINE, POINTS}) {
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseDisplayList(false);
    buildPart(geometry.get(), part);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    mPartSwitch->addChild(geode.get(), shown[part]);
  }
  setStateSet(getVertexShapeStateSet());
  // Line width and point size go here, not into the state set above, which would change them for
  // every shape.
  osg::StateSet* partState = mPartSwitch->getOrCreateStateSet();
  partState->setAttribute(new osg::LineWidth(getStyle().lineWidth));
  partState->setAttribute(new osg::Point(getStyle().pointSize));
  getShapeTransform()->addChild(mPartSwitch.get());
}

void Polygon::buildPart(osg::Geometry* geometry, Part part) {
  static const GLenum modes[] = {GL_POLYGON, GL_LINE_LOOP, GL_POINTS};
  const osg::Vec4 colours[] = {getStyle().fillColour, getStyle().outlineColour,
                               getStyle().pointColour};
  const osg::Vec3Array* source = getVertexArray();
  // A copy for each part, because the tessellator may add vertices where the outline crosses
  // itself, and those must not reach the shape's own array or the other parts.
  geometry->setVertexArray(new osg::Vec3Array(source->begin(), source->end()));
  auto* colour = new osg::Vec4Array;
  colour->push_back(colours[part]);
  geometry->setColorArray(colour, osg::Array::BIND_OVERALL);
  geometry->addPrimitiveSet(
      new osg::DrawArrays(modes[part], 0, static_cast<GLsizei>(source->size())));
  if (part != FILL) return;
  // Without a normal of its own the tessellator finds the outline's orientation itself, so a
  // clockwise outline fills as well as a counter-clockwise one.
  osg::ref_ptr<osgUtil::Tessellator> tessellator = new osgUtil::Tessellator;
  tessellator->setWindingType(osgUtil::Tessellator::TESS_WINDING_POSITIVE);
  tessellator->setTessellationType(osgUtil::Tessellator::TESS_TYPE_DRAWABLE);
  // Replaces the GL_POLYGON set, which OpenGL draws correctly only for convex outlines, with the
  // sets of the tessellated fill.
  tessellator->retessellatePolygons(*geometry);
}

osg::Geometry* Polygon::getPartGeometry(Part part) {
  return mPartSwitch->getChild(part)->asGeode()->getDrawable(0)->asGeometry();
}

void Polygon::rebuildGeometry() {
  for (Part part : {FILL, OUTLINE, POINTS}) {
    osg::Geometry* geometry = getPartGeometry(part);
    // All sets go, since tessellating may have left several and buildPart appends: an old one
    // would be drawn along with the new.
    geometry->removePrimitiveSet(0, geometry->getNumPrimitiveSets());
    // The bound is cached; a stale one would let culling drop a shape that has moved or grown.
    geometry->dirtyBound();
    buildPart(geometry, part);
  }
}

// The flag refers into the style, so the style and the switch change together.
void Polygon::setPartShown(Part part, bool& flag, bool shown) {
  if (flag == shown) return;
  flag = shown;
  mPartSwitch->setValue(part, shown);
}

void Polygon::setFillShown(bool shown) { setPartShown(FILL, style().fillShown, shown); }
void Polygon::setOutlineShown(bool shown) { setPartShown(OUTLINE, style().outlineShown, shown); }
void Polygon::setPointsShown(bool shown) { setPartShown(POINTS, style().pointsShown, shown); }

}  // namespace marquelle::app::osggui
