/*
 * Builds elements without a window and reads back their matrices, switch states and cached boxes,
 * so a failure points at the node arrangement and not at the drawing. Construction sets the z
 * levels, and adding children or renditions then gives each node its place relative to them. Sizes
 * come from a cached box, so tests that derive an extent from children must refresh or invalidate
 * it before reading. Offsets are compared with widened single-precision constants, because the
 * double literals would not match. The last test covers the state set that elements share.
 */
#include "app/osggui/element.h"

#include <gtest/gtest.h>

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osg/ref_ptr>

#include "app/osggui/simple_rendition.h"

namespace marquelle::app::osggui {
namespace {

// The node must be a matrix transform, because the result of the cast is dereferenced unchecked.
osg::Vec3d translationOf(const osg::Node* node) {
  return dynamic_cast<const osg::MatrixTransform*>(node)->getMatrix().getTrans();
}

// The transform above the renditions switch.
const osg::MatrixTransform* renditionsTransformOf(const Element& element) {
  // Goes up from the switch because the element has no accessor for this transform. It relies on
  // the transform being the switch's first parent, so a node inserted between the two would change
  // what the tests measure.
  return dynamic_cast<const osg::MatrixTransform*>(element.getRenditionsSwitch()->getParent(0));
}

osg::ref_ptr<PointRendition> point() { return new PointRendition(osg::Vec4(1, 1, 1, 1), 2.0f); }

TEST(Element, IsPlacedByItsMatrixAtHalfDepthWithItsRenditionsBehindIt) {
  osg::ref_ptr<Element> element = new Element(10.0f, 20.0f, 30.0f, 40.0f);
  const osg::Vec3d at = element->getMatrix().getTrans();
  EXPECT_DOUBLE_EQ(10, at.x());
  EXPECT_DOUBLE_EQ(20, at.y());
  EXPECT_DOUBLE_EQ(-0.5, at.z());
  EXPECT_DOUBLE_EQ(-0.5, element->getZOffset());
  EXPECT_DOUBLE_EQ(30, element->getWidth());
  EXPECT_DOUBLE_EQ(40, element->getHeight());
  // 0.01f widened to double differs from 0.01 by far more than the few units in the last place
  // that EXPECT_DOUBLE_EQ tolerates, so the expectation has to start from the float.
  EXPECT_DOUBLE_EQ(double(0.01f), element->getDepth());
  EXPECT_DOUBLE_EQ(-double(0.01f), renditionsTransformOf(*element)->getMatrix().getTrans().z());
  EXPECT_EQ("element", element->getName());
  EXPECT_EQ("renditions switch", element->getRenditionsSwitch()->getName());
  EXPECT_EQ(getElementStateSet(), element->getStateSet());

  // The setter negates and the getter returns the matrix z as it stands: 1.0 goes in and -1.0
  // comes out. Passing the getter's result back to the setter would therefore flip the sign.
  element->setZOffset(1.0);
  EXPECT_DOUBLE_EQ(-1.0, element->getZOffset());
  EXPECT_DOUBLE_EQ(-1.0, element->getMatrix().getTrans().z());
  EXPECT_DOUBLE_EQ(10, element->getMatrix().getTrans().x());
}

TEST(Element, SizesOfTheDefaultConstructors) {
  osg::ref_ptr<Element> sized = new Element(1.0, 2.0, 3.5, 4.5);
  EXPECT_DOUBLE_EQ(3.5, sized->getWidth());
  // The double literals select the overload with the 16 x 16 default; the same call with float
  // arguments would make an element of size 0 x 0.
  osg::ref_ptr<Element> placed = new Element(1.0, 2.0);
  EXPECT_DOUBLE_EQ(16, placed->getWidth());
  EXPECT_DOUBLE_EQ(16, placed->getHeight());
  osg::ref_ptr<Element> plain = new Element;
  EXPECT_DOUBLE_EQ(16, plain->getHeight());
  EXPECT_EQ(osg::Vec3(0, 0, -0.5), plain->getPosition());
  EXPECT_FLOAT_EQ(0.5f, Element::getDefaultZOffset());
}

TEST(Element, ChildrenLieUnderTheChildTransformNearerThanTheRenditions) {
  osg::ref_ptr<Element> parent = new Element(10.0f, 20.0f, 30.0f, 40.0f);
  osg::ref_ptr<Element> child = new Element(2.0f, 3.0f, 4.0f, 5.0f);
  parent->addElement(child.get());
  // Joining a parent replaces the -0.5 from construction. Were it kept, the child would lie at
  // -0.5 + 0.02 - 0.5 = -0.98, behind its parent's renditions.
  EXPECT_DOUBLE_EQ(0, child->getZOffset());
  ASSERT_EQ(1u, parent->getNumElements());
  EXPECT_EQ(child.get(), parent->getElement(0));
  const osg::Group* childTransform = child->getParent(0);
  // -0.02 in single precision, widened.
  EXPECT_DOUBLE_EQ(double(0.02f), translationOf(childTransform).z());
  // The depth is negative because a depth is applied as z = -depth: -0.02 becomes the +0.02 found
  // on the transform.
  EXPECT_DOUBLE_EQ(-double(0.02f), parent->getDefaultDepth());
  // At (10 + 2, 20 + 3) and 0.02 in front of the parent's plane at z -0.5.
  const osg::Vec3 world = getWorldPosition(child.get());
  EXPECT_FLOAT_EQ(12, world.x());
  EXPECT_FLOAT_EQ(23, world.y());
  EXPECT_FLOAT_EQ(-0.48f, world.z());
  EXPECT_EQ(osg::Vec3(0, 0, 0), getWorldPosition(parent.get()) - osg::Vec3(10, 20, -0.5));

  // Any other node goes there too.
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  EXPECT_TRUE(parent->addChild(geode.get()));
  EXPECT_EQ(2u, parent->getNumElements());
  EXPECT_EQ(1u, parent->getChildIndex(geode.get()));
  // The parent is not among its own child elements, so the answer is their count, 2, which is one
  // past the last valid position.
  EXPECT_EQ(2u, parent->getChildIndex(parent.get()));
  EXPECT_EQ(1u, parent->getNumChildren());  // the element's own child: its auto transform
  // Positions count within the child-elements transform. This removes the child element, and the
  // geode moves from 1 to 0; the auto transform directly under the element is untouched.
  EXPECT_TRUE(parent->removeChildren(0, 1));
  EXPECT_EQ(0u, parent->getChildIndex(geode.get()));
}

TEST(Element, AWorldPositionOutsideAnySceneIsTheOrigin) {
  osg::ref_ptr<osg::Geode> lone = new osg::Geode;
  EXPECT_EQ(osg::Vec3(0, 0, 0), getWorldPosition(lone.get()));
}

TEST(Element, RenditionsGetAZStepEachAndAreShownAsAsked) {
  osg::ref_ptr<Element> element = new Element(0.0f, 0.0f, 8.0f, 8.0f);
  std::vector<osg::ref_ptr<PointRendition>> looks = {point(), point(), point()};
  element->addRendition(looks[0].get(), true);
  element->addRendition(looks[1].get(), false);
  element->addRendition(looks[2].get(), true);
  element->addRendition(nullptr, true);
  ASSERT_EQ(3u, element->getRenditionsSwitch()->getNumChildren());
  EXPECT_DOUBLE_EQ(0, looks[0]->getZ());
  EXPECT_DOUBLE_EQ(double(0.001f), looks[1]->getZ());
  // The step follows the number of renditions already added, hidden ones included: the third gets
  // 2 x 0.001 although the second is not shown.
  EXPECT_DOUBLE_EQ(2 * double(0.001f), looks[2]->getZ());
  EXPECT_FALSE(element->getRenditionsSwitch()->getValue(1));

  // The switch goes from on, off, on to off, on, on, and the next call turns it to on, off, on.
  // Index 2 is in neither list and keeps its value throughout.
  element->showRenditions({1}, {0}, true);
  EXPECT_TRUE(element->getRenditionsSwitch()->getValue(1));
  EXPECT_FALSE(element->getRenditionsSwitch()->getValue(0));
  element->showRenditions({1}, {0}, false);
  EXPECT_FALSE(element->getRenditionsSwitch()->getValue(1));
  EXPECT_TRUE(element->getRenditionsSwitch()->getValue(0));
  EXPECT_TRUE(element->getRenditionsSwitch()->getValue(2));
}

TEST(Element, OfNoSizeTakesItsExtentFromItsChildrenAtTheNextUpdate) {
  osg::ref_ptr<Element> group = new Element(0.0f, 0.0f);
  EXPECT_EQ(osg::BoundingBox(0, 0, 0, 0, 0, 0), group->getBoundingBox());
  group->addElement(new Element(50.0f, 60.0f, 10.0f, 8.0f));
  // Adding a child does not invalidate the cached box.
  EXPECT_DOUBLE_EQ(0, group->getWidth());
  group->updateRenditions();
  // The child's box as the child computes it: its position is not applied.
  EXPECT_DOUBLE_EQ(10, group->getWidth());
  // With the child's position applied, the height would be 68, from the origin up to 60 + 8.
  EXPECT_DOUBLE_EQ(8, group->getHeight());

  // A geode child widens the extent by its bounding sphere; the origin stays inside.
  osg::ref_ptr<osg::Geode> ball = new osg::Geode;
  ball->addDrawable(new osg::ShapeDrawable(new osg::Sphere(osg::Vec3(-5, 2, 0), 1.0f)));
  group->addChild(ball.get());
  // Needed because addChild leaves the cached 10 x 8 box in place, and the read below would return
  // it without the ball.
  group->dirtyBoundingBox();
  const osg::BoundingSphere& sphere = ball->getBound();
  const osg::BoundingBox& box = group->getBoundingBox();
  // The radius comes from the geode's bound, which need not equal the shape's 1.0. The y range
  // stays 0 to 8 only while that radius is at most 2, the height of the ball's centre.
  EXPECT_FLOAT_EQ(-5 - sphere.radius(), box.xMin());
  EXPECT_FLOAT_EQ(10, box.xMax());
  EXPECT_FLOAT_EQ(0, box.yMin());
  EXPECT_FLOAT_EQ(8, box.yMax());
  EXPECT_FLOAT_EQ(0, box.zMin());
  EXPECT_FLOAT_EQ(0, box.zMax());
}

TEST(Element, OfNoWidthTakesOnlyItsXRangeFromItsChildren) {
  osg::ref_ptr<Element> column = new Element(0.0f, 0.0f, 0.0f, 20.0f);
  column->addElement(new Element(0.0f, 0.0f, 12.0f, 50.0f));
  column->updateRenditions();
  EXPECT_DOUBLE_EQ(12, column->getWidth());
  // Each axis is decided separately: the nominal 20 wins over the child's 50, while the width of 0
  // gives way to the child's 12.
  EXPECT_DOUBLE_EQ(20, column->getHeight());
  // A nonzero size takes over from the children again, so the width becomes 3 although the child
  // is still 12 wide.
  column->setSize(3, 4);
  EXPECT_DOUBLE_EQ(3, column->getWidth());
  EXPECT_DOUBLE_EQ(4, column->getHeight());
}

TEST(Element, DepthAndOffsetPlaceTheRenditions) {
  osg::ref_ptr<Element> handle = new Element(0.0f, 0.0f, 16.0f, 16.0f);
  handle->setRenditionOffset(-8, -8);
  EXPECT_EQ(osg::Vec3d(-8, -8, -double(0.01f)), renditionsTransformOf(*handle)->getMatrix().getTrans());
  // Order matters here: setting the depth discards the (-8, -8) offset, so a caller who wants both
  // must set the offset last.
  handle->setDepth(0.25);
  EXPECT_DOUBLE_EQ(0.25, handle->getDepth());
  EXPECT_EQ(osg::Vec3d(0, 0, -0.25), renditionsTransformOf(*handle)->getMatrix().getTrans());
}

TEST(Element, MovesKeepTheirZAndAPlacementDropsRotations) {
  osg::ref_ptr<Element> element = new Element(1.0f, 2.0f, 10.0f, 10.0f);
  element->moveBy(osg::Vec2(3, 4));
  EXPECT_EQ(osg::Vec3(4, 6, -0.5), element->getPosition());
  element->setMatrix(osg::Matrixd::rotate(0.7, osg::Vec3d(0, 0, 1)) *
                     osg::Matrixd::translate(4, 6, -0.5));
  // In the element's own, turned frame.
  element->moveBy(osg::Vec2(1, 0));
  // One unit along an x axis turned by 0.7 radians adds about (0.765, 0.644), ending near (4.765,
  // 6.644). The tolerance allows for the single precision of getPosition.
  EXPECT_NEAR(4 + std::cos(0.7), element->getPosition().x(), 1e-6);
  EXPECT_NEAR(6 + std::sin(0.7), element->getPosition().y(), 1e-6);
  EXPECT_FLOAT_EQ(-0.5f, element->getPosition().z());
  element->setPosition(osg::Vec2(3, 4));
  EXPECT_TRUE(element->getMatrix() == osg::Matrixd::translate(3, 4, -0.5));
}

TEST(Element, SizeChangesRefitTheRenditions) {
  osg::ref_ptr<Element> element = new Element(0.0f, 0.0f, 10.0f, 10.0f);
  osg::ref_ptr<RectangleRendition> look =
      new RectangleRendition(osg::Vec4(1, 0, 0, 1), GL_QUADS, 1.0f, 0, 0, 1, 1);
  element->addRendition(look.get(), true);
  element->setWidth(30);
  // The look spans 0 to 1 in both directions, so its matrix must carry the corner (1, 1) to the
  // element's far corner, here x = 30. No updateRenditions call is needed, as the size setters
  // refit by themselves.
  EXPECT_NEAR(30, (osg::Vec3d(1, 1, 0) * look->getMatrix()).x(), 1e-9);
  element->setHeight(20);
  EXPECT_NEAR(20, (osg::Vec3d(1, 1, 0) * look->getMatrix()).y(), 1e-9);
}

TEST(ElementStateSet, BlendsOverTheSceneWithDepthTestsAndIsShared) {
  osg::StateSet* state = getElementStateSet();
  EXPECT_EQ(state, getElementStateSet());
  // The mask leaves out flags such as OVERRIDE or PROTECTED that a mode value may carry beside ON.
  EXPECT_EQ(osg::StateAttribute::ON, state->getMode(GL_BLEND) & osg::StateAttribute::ON);
  EXPECT_EQ(osg::StateAttribute::OFF, state->getMode(GL_LIGHTING));
  EXPECT_EQ(osg::StateAttribute::ON, state->getMode(GL_DEPTH_TEST) & osg::StateAttribute::ON);
  EXPECT_EQ(int(osg::StateSet::TRANSPARENT_BIN), state->getRenderingHint());
  const auto* depth = dynamic_cast<const osg::Depth*>(state->getAttribute(osg::StateAttribute::DEPTH));
  ASSERT_NE(nullptr, depth);
  EXPECT_EQ(osg::Depth::LEQUAL, depth->getFunction());
  // With writes on, even a translucent surface hides whatever is drawn later and farther away, so
  // the z steps between renditions and children affect the picture.
  EXPECT_TRUE(depth->getWriteMask());
  const auto* blend =
      dynamic_cast<const osg::BlendFunc*>(state->getAttribute(osg::StateAttribute::BLENDFUNC));
  ASSERT_NE(nullptr, blend);
  // A source alpha of 0.25 gives a quarter of the element's colour and three quarters of what is
  // already there.
  EXPECT_EQ(static_cast<GLenum>(GL_SRC_ALPHA), blend->getSource());
  EXPECT_EQ(static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA), blend->getDestination());
}

}  // namespace
}  // namespace marquelle::app::osggui
