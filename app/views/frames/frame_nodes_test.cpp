// Frame nodes built from a presentation and kept current by their update callbacks, checked by
// update traversals (with a frame stamp) over the built nodes.

#include "app/views/frames/frame_nodes.h"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <osg/BlendColor>
#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/FrameStamp>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgUtil/UpdateVisitor>

#include "app/views/frames/decorator.h"
#include "app/views/frames/frame_callbacks.h"
#include "core/exception/exception.h"
#include "testing/picture_clip.h"
#include "testing/update_traversal.h"

namespace marquelle::app::views {
namespace {

using core::geometry::Point2;
using core::geometry::region::Region;
using testing::makePicture;

using testing::updateTraversal;

// The parts of a built frame node.
struct Parts {
  // Takes a snapshot of raw pointers that are valid only while the group and its children live.
  // All but the group stay null when it is empty or its first child is no switch, so a test that
  // rebuilds the subtree needs a new Parts.
  explicit Parts(osg::Group* frameGroup) : group(frameGroup) {
    if (group->getNumChildren() == 0) return;
    drawSwitch = dynamic_cast<osg::Switch*>(group->getChild(0));
    if (!drawSwitch) return;
    // Children 0 and 1 can be fetched unchecked because the switch gets its three groups even when
    // the image has no pixels; the groups themselves may then be empty.
    border = drawSwitch->getChild(1)->asGroup();
    auto* image = drawSwitch->getChild(0)->asGroup();
    if (image->getNumChildren() > 0) texturedGeode = image->getChild(0)->asGeode();
    if (border->getNumChildren() > 0) plainGeode = border->getChild(0)->asGeode();
  }
  // Needs a non-null geode, so tests where one may be missing check texturedGeode or plainGeode
  // instead of calling this or plain().
  osg::Geometry* textured() const { return texturedGeode->getDrawable(0)->asGeometry(); }
  osg::Geometry* plain() const { return plainGeode->getDrawable(0)->asGeometry(); }
  bool shows(unsigned child) const { return drawSwitch->getValue(child); }

  osg::Group* group;
  osg::Switch* drawSwitch = nullptr;
  osg::Group* border = nullptr;
  osg::Geode* texturedGeode = nullptr;
  osg::Geode* plainGeode = nullptr;
};

// The node must already have a state set. The result is null when the set holds no such attribute,
// which the tests use to tell a missing attribute from a wrong one.
osg::BlendFunc* blendOf(osg::Node* node) {
  return dynamic_cast<osg::BlendFunc*>(node->getStateSet()->getAttribute(osg::StateAttribute::BLENDFUNC));
}
osg::BlendColor* blendColourOf(osg::Node* node) {
  return dynamic_cast<osg::BlendColor*>(
      node->getStateSet()->getAttribute(osg::StateAttribute::BLENDCOLOR));
}
osg::Depth* depthOf(osg::Node* node) {
  return dynamic_cast<osg::Depth*>(node->getStateSet()->getAttribute(osg::StateAttribute::DEPTH));
}
// The geometry needs a state set even when it is untextured; null then means that unit 0 has no
// 2-D texture.
osg::Texture2D* textureOf(osg::Geometry* geometry) {
  return dynamic_cast<osg::Texture2D*>(
      geometry->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
}

// Dereferences the blend function, so it suits only nodes that blending has been set up on.
bool usesSourceAlpha(osg::Node* node) {
  return blendOf(node)->getSource() == GL_SRC_ALPHA &&
         blendOf(node)->getDestination() == GL_ONE_MINUS_SRC_ALPHA;
}
bool usesConstantAlpha(osg::Node* node) {
  return blendOf(node)->getSource() == GL_CONSTANT_ALPHA &&
         blendOf(node)->getDestination() == GL_ONE_MINUS_CONSTANT_ALPHA;
}

struct FrameNodeTest : ::testing::Test {
  // Four pixels across 2 units make a pixel 0.5 units wide. The geometry's corners lie at pixel
  // centres, so two rows reach y = ±0.25 and four rows ±0.75, the bounds expected throughout these
  // tests.
  FramePtr frame = std::make_shared<Frame>(0, makePicture(4, 2, 100), 1.0);
  FramePresentation presentation;
  osg::ref_ptr<osg::Group> node;

  // Set the presentation's functions before calling this, since the build decides which callbacks
  // are attached. The fixture holds the group, so a second call releases the first subtree and
  // leaves its Parts dangling.
  Parts build() {
    node = createFrameNode(presentation, frame);
    return Parts(node.get());
  }
};

TEST_F(FrameNodeTest, TheDefaultsDrawThePictureAloneOpaque) {
  const Parts parts = build();
  ASSERT_NE(parts.drawSwitch, nullptr);
  ASSERT_NE(parts.texturedGeode, nullptr);
  EXPECT_EQ(node->getUpdateCallback(), nullptr) << "no hidden predicate, no TopCB";
  EXPECT_EQ(parts.drawSwitch->getUpdateCallback(), nullptr);
  // Dynamic variance tells OSG that the node changes after the build, so a threaded viewer does
  // not let an update overlap its drawing.
  EXPECT_EQ(node->getDataVariance(), osg::Object::DYNAMIC);
  EXPECT_TRUE(parts.shows(0));
  EXPECT_FALSE(parts.shows(1));
  EXPECT_FALSE(parts.shows(2));
  auto* material = dynamic_cast<osg::Material*>(
      parts.border->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->getEmission(osg::Material::FRONT), osg::Vec4(1, 0, 0, 0));
  auto* width = dynamic_cast<osg::LineWidth*>(
      parts.border->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH));
  ASSERT_NE(width, nullptr);
  EXPECT_FLOAT_EQ(width->getWidth(), 3.0f);
  EXPECT_TRUE(usesSourceAlpha(parts.texturedGeode));
  // The blend colour is made only for constant-alpha blending, which an opacity of 1 does not use.
  EXPECT_EQ(blendColourOf(parts.texturedGeode), nullptr);
  EXPECT_EQ(textureOf(parts.textured())->getImage(), frame->getImage().get());
  EXPECT_EQ(textureOf(parts.plain()), nullptr) << "the border is untextured";
  EXPECT_FALSE(parts.textured()->getUseDisplayList());
  // The wireframe draws the same textured geode.
  EXPECT_EQ(parts.drawSwitch->getChild(2)->asGroup()->getChild(0), parts.texturedGeode);
}

TEST_F(FrameNodeTest, AnOpacityBelowOneBlendsByAConstantAlphaWithoutDepthWrites) {
  // Just under 1, to pin the limit: any opacity below 1 takes constant alpha, with no rounding up
  // to opaque.
  float opacity = 0.99f;
  presentation.setOpacityFunction([&](FramePtr) { return opacity; });
  const Parts parts = build();
  ASSERT_TRUE(usesConstantAlpha(parts.texturedGeode));
  EXPECT_FLOAT_EQ(blendColourOf(parts.texturedGeode)->getConstantColor().a(), 0.99f);
  // Without depth writes, things behind the translucent frame that are drawn after it are not
  // rejected by its depth.
  EXPECT_FALSE(depthOf(parts.texturedGeode)->getWriteMask());
  opacity = 1.0f;
  updateTraversal(node.get());
  EXPECT_TRUE(usesSourceAlpha(parts.texturedGeode));
  opacity = 0.5f;
  updateTraversal(node.get());
  ASSERT_TRUE(usesConstantAlpha(parts.texturedGeode));
  EXPECT_FLOAT_EQ(blendColourOf(parts.texturedGeode)->getConstantColor().a(), 0.5f);
  // A translucent image takes source-alpha blending, even at 0.5.
  frame->setImage(makePicture(4, 2, 100, 128));
  // The opacity function still answers 0.5, so the return to source alpha can come only from the
  // new image. The callback therefore has to look at the image as well as the opacity.
  updateTraversal(node.get());
  EXPECT_TRUE(usesSourceAlpha(parts.texturedGeode));
}

TEST_F(FrameNodeTest, TheDrawStyleFollowsItsFunctionAndAThrowingOneLeavesTheSwitch) {
  int style = 2;
  bool fail = false;
  presentation.setDrawStyleFunction([&](FramePtr) {
    // Thrown only after the build, where the callback has to absorb it. During the build the same
    // exception would leave createFrameNode.
    if (fail) throw std::runtime_error("no style");
    return style;
  });
  const Parts parts = build();
  EXPECT_FALSE(parts.shows(1));
  // Style 3 shows the picture and its border, 2 the picture alone, 4 the wireframe alone and 0
  // nothing.
  style = 3;
  updateTraversal(node.get());
  EXPECT_TRUE(parts.shows(0));
  EXPECT_TRUE(parts.shows(1));
  fail = true;
  updateTraversal(node.get());
  // The border stays on because a failed call leaves the switch as the last good style set it,
  // rather than clearing it.
  EXPECT_TRUE(parts.shows(1));
  fail = false;
  style = 4;
  updateTraversal(node.get());
  EXPECT_FALSE(parts.shows(0));
  EXPECT_FALSE(parts.shows(1));
  EXPECT_TRUE(parts.shows(2));
  style = 0;
  updateTraversal(node.get());
  EXPECT_FALSE(parts.shows(0) || parts.shows(1) || parts.shows(2));
}

TEST_F(FrameNodeTest, OutlinesTakeTheirColourAndWidthPerPart) {
  osg::Vec4 colour(0, 1, 0, 1);
  // The colour comes back through the reference parameter. Part 1 is the border and part 4 the
  // wireframe, each asked for separately.
  presentation.setOutlineColourFunction([&](FramePtr, int part, osg::Vec4& out) {
    out = part == 4 ? osg::Vec4(0, 0, 1, 1) : colour;
  });
  float width = 2.0f;
  presentation.setOutlineWidthFunction([&](FramePtr, int part) { return part == 4 ? 1.0f : width; });
  const Parts parts = build();
  auto emission = [](osg::Group* group) {
    return dynamic_cast<osg::Material*>(group->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL))
        ->getEmission(osg::Material::BACK);
  };
  auto lineWidth = [](osg::Group* group) {
    return dynamic_cast<osg::LineWidth*>(group->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH))
        ->getWidth();
  };
  osg::Group* wireframe = parts.drawSwitch->getChild(2)->asGroup();
  // Checked before any traversal: the build itself must already ask the functions, or the first
  // drawn frame would show the defaults.
  EXPECT_EQ(emission(parts.border), colour);
  EXPECT_EQ(emission(wireframe), osg::Vec4(0, 0, 1, 1));
  EXPECT_FLOAT_EQ(lineWidth(parts.border), 2.0f);
  EXPECT_FLOAT_EQ(lineWidth(wireframe), 1.0f);
  colour = osg::Vec4(1, 1, 0, 1);
  width = 5.0f;
  updateTraversal(node.get());
  EXPECT_EQ(emission(parts.border), colour);
  EXPECT_FLOAT_EQ(lineWidth(parts.border), 5.0f);
  // The function for part 4 still answers blue, so the border's change must not spill over into
  // the wireframe.
  EXPECT_EQ(emission(wireframe), osg::Vec4(0, 0, 1, 1));
}

TEST_F(FrameNodeTest, AHiddenFrameIsEmptyAndUntraversedAndRebuiltWhenShown) {
  bool hidden = true;
  int styleAsked = 0;
  presentation.setHiddenPredicate([&](FramePtr) { return hidden; });
  presentation.setDrawStyleFunction([&](FramePtr) {
    ++styleAsked;
    return 3;
  });
  // The returned Parts is dropped, as a hidden frame's group has no children to point to.
  build();
  EXPECT_EQ(node->getNumChildren(), 0u);
  EXPECT_NE(dynamic_cast<TopCB*>(node->getUpdateCallback()), nullptr);
  updateTraversal(node.get());
  EXPECT_EQ(node->getNumChildren(), 0u);
  hidden = false;
  // A single traversal has to notice the change and rebuild the children; the Parts is taken
  // afterwards because the subtree is new.
  updateTraversal(node.get());
  const Parts shown(node.get());
  ASSERT_NE(shown.drawSwitch, nullptr);
  EXPECT_TRUE(shown.shows(1)) << "the rebuilt switch takes the presentation's current style";
  hidden = true;
  updateTraversal(node.get());
  EXPECT_EQ(node->getNumChildren(), 0u);
  // Taken after the hiding traversal, since the build and rebuild also ask for the style. Only
  // calls from the next traversal can then raise the count.
  const int asked = styleAsked;
  updateTraversal(node.get());
  EXPECT_EQ(styleAsked, asked) << "nothing below a hidden frame is traversed";
  // The frame a pick finds through the callback.
  EXPECT_EQ(dynamic_cast<FrameCB*>(node->getUpdateCallback())->getFrame(), frame);
}

TEST_F(FrameNodeTest, ASameSizeImageReplacesTheTextureOnlyANewSizeRebuilds) {
  const Parts parts = build();
  // The address of the array stands for the geometry's identity: a replaced texture keeps it, a
  // rebuild brings another array.
  const osg::Array* vertices = parts.textured()->getVertexArray();
  // Held here so that the pointer compared below stays valid whatever the frame does with its
  // image.
  osg::ref_ptr<osg::Image> same = makePicture(4, 2, 50);
  frame->setImage(same);
  updateTraversal(node.get());
  EXPECT_EQ(textureOf(parts.textured())->getImage(), same.get());
  EXPECT_EQ(parts.textured()->getVertexArray(), vertices);
  osg::ref_ptr<osg::Image> taller = makePicture(4, 4, 60);
  frame->setImage(taller);
  updateTraversal(node.get());
  EXPECT_EQ(textureOf(parts.textured())->getImage(), taller.get());
  EXPECT_NE(parts.textured()->getVertexArray(), vertices);
  EXPECT_FLOAT_EQ(parts.textured()->getBoundingBox().yMax(), 0.75f);
  // The border has a geometry of its own, which must follow the new size too or the outline would
  // no longer fit the picture.
  EXPECT_FLOAT_EQ(parts.plain()->getBoundingBox().yMax(), 0.75f);
}

TEST_F(FrameNodeTest, DepthAndScaleChangedTogetherRebuildOnTwoTraversals) {
  float depth = 1.0f;
  float scale = 1.0f;
  presentation.setDepthFunction([&](FramePtr) { return depth; });
  presentation.setScaleFunction([&](FramePtr) { return scale; });
  const Parts parts = build();
  EXPECT_FLOAT_EQ(parts.textured()->getBoundingBox().zMin(), 1.0f);
  // Both change before one traversal, but the callback takes them one at a time. The first
  // traversal moves z to 2 and leaves yMax at 0.25; the second applies the scale, 0.25 / 2 =
  // 0.125.
  depth = 2.0f;
  scale = 2.0f;
  updateTraversal(node.get());
  EXPECT_FLOAT_EQ(parts.textured()->getBoundingBox().zMin(), 2.0f);
  EXPECT_FLOAT_EQ(parts.textured()->getBoundingBox().yMax(), 0.25f) << "aspect not yet";
  updateTraversal(node.get());
  EXPECT_FLOAT_EQ(parts.textured()->getBoundingBox().yMax(), 0.125f);
}

TEST_F(FrameNodeTest, TheBorderOutlinesTheWholeImageWhileThePictureShowsTheRegion) {
  frame->setImage(makePicture(100, 50, 0));
  presentation.setRegionFunction([](FramePtr, Region& region, AlphaMap&) {
    // The left half of the picture: columns 0 to 49 of 100, all 50 rows.
    const Point2<int> corners[] = {{0, 0}, {49, 0}, {49, 49}, {0, 49}};
    region = Region(std::begin(corners), std::end(corners));
    return true;
  });
  const Parts parts = build();
  // Column 0 lies at +x, and column i has its centre at (99 − 2i) / 100. Column 49 thus gives
  // 0.01, the region's edge nearest the middle.
  EXPECT_NEAR(parts.textured()->getBoundingBox().xMin(), 0.01f, 1e-5);
  // The border ignores the region, so it reaches the centre of column 99, at (99 − 198) / 100 =
  // −0.99.
  EXPECT_NEAR(parts.plain()->getBoundingBox().xMin(), -0.99f, 1e-5);
}

TEST_F(FrameNodeTest, AnImageWithoutPixelsGivesNoGeode) {
  frame->setImage(makePicture(0, 0, 0));
  const Parts parts = build();
  ASSERT_NE(parts.drawSwitch, nullptr);
  // The three groups exist even when empty, so code that picks a switch child by index needs no
  // special case.
  EXPECT_EQ(parts.drawSwitch->getNumChildren(), 3u);
  EXPECT_EQ(parts.texturedGeode, nullptr);
  EXPECT_EQ(parts.plainGeode, nullptr);
  EXPECT_EQ(createFrameGeode(nullptr, true, 0, 1, nullptr, nullptr, nullptr, false, 0), nullptr);
  // Nothing is compared here; the traversal only has to get through a tree without geometries.
  updateTraversal(node.get());
}

// A decorator whose node is an empty group, placed by the given edge.
class MarkDecorator : public Decorator {
 public:
  MarkDecorator(int verticalEdge, int horizontalAnchor, int placement)
      : Decorator(verticalEdge, horizontalAnchor, placement) {}
  // Keeps each box it is given, so a test can tell how often it was asked and for which bounds.
  osg::ref_ptr<osg::Node> decorate(FramePtr, const osg::BoundingBox& box) override {
    boxes.push_back(box);
    return new osg::Group;
  }
  std::vector<osg::BoundingBox> boxes;
};

TEST_F(FrameNodeTest, DecoratorsMoveByHalfTheChangeOfTheUpperBound) {
  auto below = std::make_shared<MarkDecorator>(1, 2, 0);
  auto above = std::make_shared<MarkDecorator>(0, 2, 0);
  presentation.addDecorator(below);
  presentation.addDecorator(above);
  build();
  // The switch comes first, then one transform per decorator in the order of adding, which the
  // child indices below rely on.
  ASSERT_EQ(node->getNumChildren(), 3u);
  // One call at build time: the decorator's node is made once and later only moved by its
  // transform.
  ASSERT_EQ(below->boxes.size(), 1u);
  EXPECT_FLOAT_EQ(below->boxes[0].yMax(), 0.25f);
  auto* belowTransform = dynamic_cast<osg::MatrixTransform*>(node->getChild(1));
  auto* aboveTransform = dynamic_cast<osg::MatrixTransform*>(node->getChild(2));
  ASSERT_NE(belowTransform, nullptr);
  ASSERT_NE(aboveTransform, nullptr);
  // Height 2 → 4 on a 4 pixel wide frame: the upper bound goes from 0.25 to 0.75.
  frame->setImage(makePicture(4, 4, 0));
  // Two traversals, so that the rebuilt geometry's new bounds have reached the transforms as well.
  updateTraversal(node.get());
  updateTraversal(node.get());
  // The upper bound rose by 0.5. A decorator of vertical edge 1 moves by +0.25 and one of edge 0
  // by −0.25, values that are exact in binary.
  EXPECT_DOUBLE_EQ(belowTransform->getMatrix().getTrans().y(), 0.25);
  EXPECT_DOUBLE_EQ(aboveTransform->getMatrix().getTrans().y(), -0.25);
  // Another picture of the same bounds moves nothing.
  frame->setImage(makePicture(4, 4, 9, 255, osg::Image::BOTTOM_LEFT));
  updateTraversal(node.get());
  EXPECT_DOUBLE_EQ(belowTransform->getMatrix().getTrans().y(), 0.25);
}

TEST(FramePresentationDecorators, TheSamePlacementReplacesAnotherIsAppended) {
  FramePresentation presentation;
  auto first = std::make_shared<MarkDecorator>(1, 2, 0);
  auto second = std::make_shared<MarkDecorator>(1, 0, 0);
  auto replacement = std::make_shared<MarkDecorator>(1, 2, 0);
  presentation.addDecorator(first);
  presentation.addDecorator(second);
  presentation.addDecorator(replacement);
  // The first two differ only in their horizontal anchor and both stay. The third matches the
  // first in all three values, so it takes that one's place in the set but goes to the end of the
  // list.
  ASSERT_EQ(presentation.mDecorators.size(), 2u);
  EXPECT_EQ(presentation.mDecorators[0], second);
  EXPECT_EQ(presentation.mDecorators[1], replacement);
}

TEST(DecoratorTransform, AMoveOnAnotherKindOfNodeIsReported) {
  FramePtr frame = std::make_shared<Frame>(0, makePicture(4, 2, 0), 1.0);
  FramePresentation presentation;
  // The callback is made by hand, without the frame node builders, so that the decorator callback
  // can be put on a node of the wrong kind.
  osg::ref_ptr<UpdateImageCB> imageCallback =
      new UpdateImageCB(presentation.mImageFunction, {}, {}, {}, {}, {}, frame, true);
  osg::ref_ptr<osg::Geode> geode = createFrameGeode(frame->getImage().get(), true, 0, 1, nullptr,
                                                    imageCallback.get(), nullptr, false, 0);
  osg::ref_ptr<osg::Group> group = new osg::Group;
  // A plain group instead of a matrix transform. Nothing is reported until the callback has a move
  // to apply.
  group->setUpdateCallback(
      new UpdateDecoratorTransformCB(imageCallback.get(), std::make_shared<MarkDecorator>(1, 0, 0)));
  group->addChild(geode.get());
  // The image has not changed yet, so this traversal passes without an exception.
  updateTraversal(group.get());
  frame->setImage(makePicture(4, 4, 0));
  updateTraversal(group.get());  // the geometry moves the bound: a move is pending
  // A try block rather than EXPECT_THROW, so that the message can be checked. Unlike a throwing
  // draw-style function, this exception has to leave the traversal.
  try {
    updateTraversal(group.get());
    ADD_FAILURE() << "no exception";
  } catch (const core::exception::Exception& error) {
    EXPECT_STREQ(error.what(), "UpdateDecoratorTransformCB - not associated with a matrix transform");
  }
}

TEST(FrameBlending, TheStateSetIsMadeWhereMissingAndItsDepthKept) {
  osg::ref_ptr<osg::Node> node = new osg::Node;
  // A new node has no state set, so the call must create one before it can set the blending.
  setUpFrameBlending(node.get(), 0.5f, false);
  ASSERT_TRUE(usesConstantAlpha(node.get()));
  // Marks the existing depth attribute. If the next call put in a new one instead of reusing it,
  // the function would be back at OSG's default.
  depthOf(node.get())->setFunction(osg::Depth::ALWAYS);
  setUpFrameBlending(node.get(), 0.25f, false);
  EXPECT_EQ(depthOf(node.get())->getFunction(), osg::Depth::ALWAYS);
  EXPECT_FLOAT_EQ(blendColourOf(node.get())->getConstantColor().a(), 0.25f);
  setUpFrameBlending(node.get(), 0.25f, true);
  EXPECT_TRUE(usesSourceAlpha(node.get()));
  // The leftover blend colour has no effect, because the source-alpha factors do not read it.
  EXPECT_NE(blendColourOf(node.get()), nullptr) << "left from before";
}

TEST(FrameMeshNodes, AMeshedFrameIsCorrectedAtEveryTraversal) {
  FramePtr frame = std::make_shared<Frame>(0, makePicture(64, 48, 0), 1.0);
  FramePresentation presentation;
  double lift = 1.0;
  int subdivisions = 2;
  // The first function gives the subdivision count through its reference, the second maps a point
  // to its corrected place. Both read captured variables, so later traversals see the changes.
  presentation.setMeshFunctions(
      [&](FramePtr, int& count) {
        count = subdivisions;
        return true;
      },
      [&](FramePtr, const osg::Vec3d& point) { return point + osg::Vec3d(0, 0, lift); });
  osg::ref_ptr<osg::Group> node = createFrameNode(presentation, frame);
  const Parts parts(node.get());
  // Kept as a number, because a rebuild may replace the array.
  const std::size_t meshVertices = parts.textured()->getVertexArray()->getNumElements();
  EXPECT_GT(meshVertices, 4u);
  EXPECT_EQ(parts.plain()->getVertexArray()->getNumElements(), 4u) << "the border stays a quad";
  updateTraversal(node.get());
  EXPECT_FLOAT_EQ(parts.textured()->getBoundingBox().zMin(), 1.0f);
  lift = 2.0;
  updateTraversal(node.get());
  // The lift went from 1 to 2 and z is 2, not 3: each correction starts from the uncorrected
  // points, so lifts do not add up over traversals.
  EXPECT_FLOAT_EQ(parts.textured()->getBoundingBox().zMax(), 2.0f);
  subdivisions = 4;
  updateTraversal(node.get());
  // A higher count needs a finer mesh, so the geometry must be rebuilt and not merely corrected in
  // place.
  EXPECT_GT(parts.textured()->getVertexArray()->getNumElements(), meshVertices);
}

}  // namespace
}  // namespace marquelle::app::views
