/*
 * Assembles the scene nodes of the simple renditions. Each constructor runs construct(), which
 * hangs a geometry without vertices under a geode that carries the drawing state. The build() of
 * each kind then fills that geometry, using the mode kept at construction and, except for the
 * point, the element's depth. A change of size needs no new vertices, since update() puts the
 * element's width and height into the node's matrix.
 */
#include "app/osggui/simple_rendition.h"

#include <osg/Hint>
#include <osg/Matrixd>
#include <osg/Point>
#include <osg/PrimitiveSet>
#include <osg/StateSet>

#include "app/osggui/element.h"
#include "app/osggui/geometry_builders.h"
#include "app/osggui/textures.h"

namespace marquelle::app::osggui {
namespace {

// Returns an array nobody holds yet; the geometry takes the first reference, so pass the result
// straight to it. One entry is enough because the callers bind it BIND_OVERALL.
osg::Vec4Array* colourArray(const osg::Vec4& colour) {
  auto* colours = new osg::Vec4Array;
  colours->push_back(colour);
  return colours;
}

}  // namespace

SimpleRendition::SimpleRendition(osg::Vec4 colour, const TextureInfo& texture)
    : mColour(colour), mMode(GL_POLYGON), mPointSize(1.0f), mTexture(texture) {
  construct();
}

SimpleRendition::SimpleRendition(osg::Vec4 colour, int mode, float pointSize)
    : mColour(colour), mMode(mode), mPointSize(pointSize) {
  construct();
}

void SimpleRendition::construct() {
  mGeometry = new osg::Geometry;
  mGeometry->setColorArray(colourArray(mColour), osg::Array::BIND_OVERALL);
  setStateSet(getElementStateSet());
  mGeode = new osg::Geode;
  osg::ref_ptr<osg::StateSet> geodeState = new osg::StateSet;
  geodeState->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
  geodeState->setAttribute(new osg::Point(mPointSize), osg::StateAttribute::ON);
  geodeState->setAttribute(new osg::Hint(GL_POLYGON_SMOOTH_HINT, GL_DONT_CARE));
  geodeState->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
  // Neither a file name nor an image means an untextured rendition, which gets no coordinates
  // either. When both are set, the file name wins.
  const bool textured = !mTexture.getFileName().empty() || mTexture.getImage();
  if (!mTexture.getFileName().empty()) {
    Textures::apply(geodeState.get(), mTexture.getFileName(), Textures::getDefaultBorderColour());
  } else if (mTexture.getImage()) {
    Textures::apply(geodeState.get(), mTexture.getImage(), Textures::getDefaultBorderColour());
  }
  mGeode->setStateSet(geodeState.get());
  if (textured) {
    // Bound per vertex although no vertex exists yet: the vertices that build() adds later must
    // match these coordinates in number and order.
    auto* coords = new osg::Vec2Array(mTexture.getTexCoords().begin(),
                                      mTexture.getTexCoords().end());
    mGeometry->setTexCoordArray(0, coords, osg::Array::BIND_PER_VERTEX);
  }
  // Exempts this transform node from the cull tests on its bounding sphere, which has no extent
  // for a single point.
  setCullingActive(false);
  // Draws from the arrays themselves; a compiled list would go on showing old values after an edit
  // in place.
  mGeometry->setSupportsDisplayList(false);
  mGeode->addDrawable(mGeometry.get());
  addChild(mGeode.get());
}

// The plain rendition supplies no vertices, so it draws nothing until some are set through
// getGeometry().
void SimpleRendition::build(Element*) {}

void SimpleRendition::update(Element* element) {
  const double height = element->getHeight();
  const double width = element->getWidth();
  // The left factor acts first, so the z step is added after scaling. In an element 200 wide and
  // 100 high, vertex (0.5, 1, 0) lands at (100, 100, getZ()).
  setMatrix(osg::Matrixd::scale(width, height, 1.0) * osg::Matrixd::translate(0, 0, getZ()));
  dirtyBound();
}

// Hands the geometry a fresh array instead of editing the old one, so the change needs no separate
// dirty mark.
void SimpleRendition::setColour(osg::Vec4 colour) {
  mColour = colour;
  mGeometry->setColorArray(colourArray(mColour), osg::Array::BIND_OVERALL);
}

PointRendition::PointRendition(osg::Vec4 colour, float pointSize)
    : SimpleRendition(colour, GL_POINTS, pointSize) {}

// Meant to run once, as addPrimitiveSet() appends and a second call would draw the point twice.
void PointRendition::build(Element*) {
  auto* vertices = new osg::Vec3Array;
  vertices->push_back(osg::Vec3(0, 0, 0));
  getGeometry()->setVertexArray(vertices);
  getGeometry()->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 1));
}

CircleRendition::CircleRendition(double diameter, osg::Vec4 colour, const TextureInfo& texture)
    : SimpleRendition(colour, texture), mDiameter(diameter) {}

CircleRendition::CircleRendition(double diameter, osg::Vec4 colour, int mode, float pointSize)
    : SimpleRendition(colour, mode, pointSize), mDiameter(diameter) {}

// The diameter is scaled separately in x and y: 1.0 in an element of 40 by 20 gives an ellipse 40
// wide and 20 high.
void CircleRendition::build(Element* element) {
  buildCircleGeometry(getGeometry(), mDiameter, element->getDepth(), getMode());
}

RectangleRendition::RectangleRendition(osg::Vec4 colour, const TextureInfo& texture, double x,
                                       double y, double width, double height)
    : SimpleRendition(colour, texture), mX(x), mY(y), mWidth(width), mHeight(height) {}

RectangleRendition::RectangleRendition(osg::Vec4 colour, int mode, float pointSize, double x,
                                       double y, double width, double height)
    : SimpleRendition(colour, mode, pointSize), mX(x), mY(y), mWidth(width), mHeight(height) {}

void RectangleRendition::build(Element* element) {
  // The builder takes the size before the position, the reverse of the constructors' order.
  buildRectangleGeometry(getGeometry(), mWidth, mHeight, element->getDepth(), getMode(), mX, mY);
}

// A texture description made without coordinates has four, which suits only a polygon of four
// vertices; for another count pass explicit ones, for example from makeTexCoords().
PolygonRendition::PolygonRendition(const std::vector<osg::Vec2>& vertices, osg::Vec4 colour,
                                   const TextureInfo& texture)
    : SimpleRendition(colour, texture), mVertices(vertices) {}

PolygonRendition::PolygonRendition(const std::vector<osg::Vec2>& vertices, osg::Vec4 colour,
                                   int mode, float pointSize)
    : SimpleRendition(colour, mode, pointSize), mVertices(vertices) {}

void PolygonRendition::build(Element* element) {
  buildPolygonGeometry(getGeometry(), mVertices, element->getDepth(), getMode());
}

}  // namespace marquelle::app::osggui
