/*
 * Adds renditions to real elements and reads back their vertices, matrices and state, without
 * drawing. The geometry builders come first because the vertex order they fix is what later cases
 * index by. Adding a rendition to an element builds it and fits it to the element's size, so the
 * cases add first and then look; positions are compared in the element's coordinates through
 * inElement or through the rendition's matrix alone.
 */
#include "app/osggui/simple_rendition.h"

#include <cmath>

#include <gtest/gtest.h>

#include <osg/Image>
#include <osg/Point>
#include <osg/Texture2D>
#include <osg/ref_ptr>

#include "app/osggui/element.h"
#include "app/osggui/geometry_builders.h"
#include "app/osggui/sequence_rendition.h"
#include "core/exception/exception.h"

namespace marquelle::app::osggui {
namespace {

const osg::Vec4 kRed(1, 0, 0, 1);

// Expects a Vec3Array and returns the geometry's own array, not a copy, so it is fetched again
// after each build that replaces the array.
const osg::Vec3Array& verticesOf(const osg::Geometry* geometry) {
  return *dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
}

// Where a vertex of the rendition lands in the element's coordinates: through the rendition's
// matrix, then the element's renditions transform (at -depth).
osg::Vec3d inElement(const SimpleRendition& rendition, const Element& element, const osg::Vec3& v) {
  // OSG applies the leftmost matrix first to a row vector, so the rendition's scale and z step
  // come before the shift by the element's depth.
  return osg::Vec3d(v) * rendition.getMatrix() * osg::Matrixd::translate(0, 0, -element.getDepth());
}

TEST(GeometryBuilders, MakeTheirVerticesInOrderAndAppendOnePrimitiveSetEach) {
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  buildRectangleGeometry(geometry.get(), 3, 2, 0.5, GL_QUADS, 1, 1);
  // Width 3 and height 2 from the corner (1, 1) span x 1 to 4 and y 1 to 3, starting at the top
  // left and running counter-clockwise.
  const osg::Vec3 rectangle[] = {{1, 3, 0.5}, {1, 1, 0.5}, {4, 1, 0.5}, {4, 3, 0.5}};
  ASSERT_EQ(4u, verticesOf(geometry.get()).size());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rectangle[i], verticesOf(geometry.get())[i]) << i;

  // Builds into the same geometry on purpose: the vertices are replaced, leaving 3, but the
  // primitive set is added, making 2.
  buildPolygonGeometry(geometry.get(), {{0, 0}, {2, 0}, {1, 1}}, -1, GL_LINE_LOOP);
  EXPECT_EQ(3u, verticesOf(geometry.get()).size());
  EXPECT_EQ(osg::Vec3(1, 1, -1), verticesOf(geometry.get())[2]);
  ASSERT_EQ(2u, geometry->getNumPrimitiveSets());
  const auto* loop = dynamic_cast<const osg::DrawArrays*>(geometry->getPrimitiveSet(1));
  ASSERT_NE(nullptr, loop);
  EXPECT_EQ(static_cast<GLenum>(GL_LINE_LOOP), loop->getMode());
  EXPECT_EQ(0, loop->getFirst());
  EXPECT_EQ(3, loop->getCount());

  osg::ref_ptr<osg::Vec3Array> loose = createVertexArray({{5, 6}}, 2);
  EXPECT_EQ(osg::Vec3(5, 6, 2), (*loose)[0]);
}

TEST(CircleRendition, StartsAtAngleZeroAndTouchesTheElementsSquare) {
  osg::ref_ptr<Element> element = new Element(0.0f, 0.0f, 10.0f, 10.0f);
  osg::ref_ptr<CircleRendition> circle = new CircleRendition(1.0, kRed, GL_LINE_LOOP, 1.0f);
  element->addRendition(circle.get(), true);
  const osg::Vec3Array& vertices = verticesOf(circle->getGeometry());
  // Sixteen vertices make vertex 4 a quarter turn from vertex 0. In a 10 x 10 element the centre
  // is (5, 5) and the radius 5, so they land at (10, 5) and (5, 10).
  ASSERT_EQ(16u, vertices.size());
  const osg::Vec3d first = inElement(*circle, *element, vertices[0]);
  const osg::Vec3d fifth = inElement(*circle, *element, vertices[4]);
  EXPECT_NEAR(10, first.x(), 1e-5);
  EXPECT_NEAR(5, first.y(), 1e-5);
  EXPECT_NEAR(5, fifth.x(), 1e-5);
  EXPECT_NEAR(10, fifth.y(), 1e-5);
  // The geometry's +depth cancels the renditions transform: the first rendition lies at z 0.
  EXPECT_NEAR(0, first.z(), 1e-7);
}

TEST(RectangleRendition, OfTheUnitSquareCoversTheElementAtItsZStep) {
  osg::ref_ptr<Element> element = new Element(0.0f, 0.0f, 300.0f, 200.0f);
  // Added first only to take z step 0, so that the rectangle under test is the second rendition
  // and lies at 0.001.
  element->addRendition(new PointRendition(kRed, 3.0f), true);
  osg::ref_ptr<RectangleRendition> look =
      new RectangleRendition(kRed, GL_QUADS, 1.0f, 0, 0, 1, 1);
  element->addRendition(look.get(), true);
  const osg::Vec3Array& vertices = verticesOf(look->getGeometry());
  // Vertex 1 is the bottom left corner and vertex 3 the top right, in the order the rectangle
  // builder makes them.
  EXPECT_NEAR(0, inElement(*look, *element, vertices[1]).x(), 1e-9);
  EXPECT_NEAR(0, inElement(*look, *element, vertices[1]).y(), 1e-9);
  const osg::Vec3d far = inElement(*look, *element, vertices[3]);
  EXPECT_NEAR(300, far.x(), 1e-4);
  EXPECT_NEAR(200, far.y(), 1e-4);
  EXPECT_NEAR(0.001, far.z(), 1e-6);
  // Drawn without display lists, so that a new colour shows at once.
  EXPECT_FALSE(look->getGeometry()->getSupportsDisplayList());
  look->setColour(osg::Vec4(0, 1, 0, 0.5));
  const auto* colours = dynamic_cast<const osg::Vec4Array*>(look->getGeometry()->getColorArray());
  ASSERT_NE(nullptr, colours);
  EXPECT_EQ(osg::Vec4(0, 1, 0, 0.5), (*colours)[0]);
  // One colour for the whole geometry, so changing a single array entry recolours all of it.
  EXPECT_EQ(osg::Array::BIND_OVERALL, colours->getBinding());
}

TEST(PointRendition, StaysAtTheElementsOriginWhateverItsSize) {
  osg::ref_ptr<Element> element = new Element(0.0f, 0.0f, 40.0f, 30.0f);
  osg::ref_ptr<PointRendition> dot = new PointRendition(kRed, 6.0f);
  element->addRendition(dot.get(), true);
  // Resized after the rendition was added, so the update has to run; a look that scaled or centred
  // itself would leave the origin here.
  element->setSize(400, 300);
  const osg::Vec3Array& vertices = verticesOf(dot->getGeometry());
  ASSERT_EQ(1u, vertices.size());
  // Uses the rendition's matrix alone, without the shift by the element's depth that inElement
  // adds.
  const osg::Vec3d at = osg::Vec3d(vertices[0]) * dot->getMatrix();
  EXPECT_EQ(osg::Vec3d(0, 0, 0), at);
  // The point size is held by the state set of the rendition's child, not of the rendition itself.
  const auto* size = dynamic_cast<const osg::Point*>(
      dot->getChild(0)->getStateSet()->getAttribute(osg::StateAttribute::POINT));
  ASSERT_NE(nullptr, size);
  EXPECT_FLOAT_EQ(6.0f, size->getSize());
}

TEST(PolygonRendition, WithATextureGivesEveryVertexItsCoordinate) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE);
  // Three corners and three coordinates, paired by index; the third pair, (0.5, 1), is the one
  // checked below.
  const std::vector<osg::Vec2> corners = {{0, 0}, {1, 0}, {0.5f, 1}};
  const std::vector<osg::Vec2> coords = {{0, 0}, {1, 0}, {0.5f, 1}};
  osg::ref_ptr<Element> element = new Element(0.0f, 0.0f, 20.0f, 20.0f);
  osg::ref_ptr<PolygonRendition> look =
      new PolygonRendition(corners, kRed, TextureInfo(image.get(), coords));
  element->addRendition(look.get(), true);
  const auto* texCoords =
      dynamic_cast<const osg::Vec2Array*>(look->getGeometry()->getTexCoordArray(0));
  ASSERT_NE(nullptr, texCoords);
  ASSERT_EQ(3u, texCoords->size());
  EXPECT_EQ(osg::Vec2(0.5f, 1), (*texCoords)[2]);
  const osg::StateSet* geodeState = look->getChild(0)->getStateSet();
  const auto* texture = dynamic_cast<const osg::Texture2D*>(
      geodeState->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
  ASSERT_NE(nullptr, texture);
  // The texture refers to the very image passed in, not to a copy.
  EXPECT_EQ(image.get(), texture->getImage());
  // Drawn as one polygon.
  const auto* polygon = dynamic_cast<const osg::DrawArrays*>(look->getGeometry()->getPrimitiveSet(0));
  ASSERT_NE(nullptr, polygon);
  EXPECT_EQ(static_cast<GLenum>(GL_POLYGON), polygon->getMode());
}

TEST(SimpleRendition, WhoseTextureFileCannotBeReadIsNotMade) {
  // Written as try and catch so that the message can be compared as well as the type; FAIL covers
  // the case where nothing is thrown.
  try {
    osg::ref_ptr<RectangleRendition> look = new RectangleRendition(
        kRed, TextureInfo(std::string("/nonexistent/marquelle/texture.png")), 0, 0, 1, 1);
    FAIL() << "a rendition without its picture was made";
  } catch (const core::exception::Exception& error) {
    EXPECT_STREQ("Textures: no image", error.what());
  }
}

TEST(SequenceRendition, StretchesEveryColourOverTheWholeElement) {
  osg::ref_ptr<Element> element = new Element(0.0f, 0.0f, 40.0f, 20.0f);
  // The 3 and 7 passed here do not show in the vertices below: both quads run from 0 to 40 and
  // from 0 to 20.
  osg::ref_ptr<SequenceRendition> blink = new SequenceRendition(
      0.5, 0, Sequence::LOOP, {kRed, osg::Vec4(0, 0, 1, 1)}, 3, 7);
  element->addRendition(blink.get(), true);
  // The element's size goes into the vertices here, where the rectangle rendition puts it into the
  // matrix scale.
  EXPECT_TRUE(blink->getMatrix().isIdentity());
  Sequence* sequence = blink->getSequence();
  // One child for each of the two colours, each with a full quad of its own.
  ASSERT_EQ(2u, sequence->getNumChildren());
  for (unsigned int i = 0; i < 2; ++i) {
    const auto* geode = dynamic_cast<const osg::Geode*>(sequence->getChild(i));
    ASSERT_NE(nullptr, geode);
    const auto* geometry = dynamic_cast<const osg::Geometry*>(geode->getDrawable(0));
    const osg::Vec3Array& vertices = verticesOf(geometry);
    EXPECT_EQ(osg::Vec3(0, 20, 0), vertices[0]);
    EXPECT_EQ(osg::Vec3(0, 0, 0), vertices[1]);
    EXPECT_EQ(osg::Vec3(40, 0, 0), vertices[2]);
    EXPECT_EQ(osg::Vec3(40, 20, 0), vertices[3]);
    // The bounding box has to follow the vertices too, or culling would work with another size.
    EXPECT_FLOAT_EQ(40, geometry->getBoundingBox().xMax());
  }
}

}  // namespace
}  // namespace marquelle::app::osggui
