// Labels of miniatures: the frame-number text, where it stands, and its update in place.

#include "app/views/imagesequenceviewer/text_decorator.h"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <osg/FrameStamp>
#include <osg/Geode>
#include <osgText/Text>
#include <osgUtil/UpdateVisitor>

#include "testing/picture_clip.h"
#include "testing/update_traversal.h"

namespace marquelle::app::views {
namespace {

using testing::updateTraversal;

// Null unless the node is a geode with exactly one drawable and that drawable is a text, so a
// test's ASSERT_NE on the result also checks how the label is built. The pointer is not owning:
// the caller keeps the node in a ref_ptr for as long as it reads the text.
osgText::Text* textOf(osg::Node* node) {
  osg::Geode* geode = node->asGeode();
  if (!geode || geode->getNumDrawables() != 1) return nullptr;
  return dynamic_cast<osgText::Text*>(geode->getDrawable(0));
}

// A 16:9 miniature's quad: 2 wide, 1.125 high, at z = 0.5.
const osg::BoundingBox kBox(-1.0f, -0.5625f, 0.5f, 1.0f, 0.5625f, 0.5f);

FramePtr frameOf(int number) {
  return std::make_shared<Frame>(number, testing::makePicture(16, 9, 0), 1.0);
}

// Rows 0 … 9 over source frames 40 … 49.
class FrameNumberTest : public ::testing::Test {
 protected:
  testing::ScriptedClip clip{10, 16, 9, 40};
  // The decorators' clip function reads this member at every call, so a test changes the clip
  // under an existing label by assigning it; null stands for no clip.
  models::VideoClipModel* shown = &clip;
  std::shared_ptr<FrameNumberDecorator> decorator = std::make_shared<FrameNumberDecorator>(
      [this] { return shown; }, 1, 2, 0);
};

// A label is the clip's first source frame plus the row plus one: row 0 gives 40 + 0 + 1 = 41 and
// row 9 gives 50. Row 10 is the first one past the end.
TEST_F(FrameNumberTest, LabelsRowsOfTheClipByTheirSourceFrameFromOne) {
  EXPECT_EQ("41", decorator->getText(0));
  EXPECT_EQ("50", decorator->getText(9));
  EXPECT_EQ("", decorator->getText(10)) << "beyond the clip";
  EXPECT_EQ("", decorator->getText(-1));
  shown = nullptr;
  EXPECT_EQ("", decorator->getText(0)) << "no clip";
  // Calling an empty std::function throws std::bad_function_call, so the decorator has to look at
  // it before the call to come back with an empty label.
  FrameNumberDecorator unbound({}, 1, 2, 0);
  EXPECT_EQ("", unbound.getText(0)) << "no clip function";
}

TEST_F(FrameNumberTest, TheLabelIsWhiteSerifTextOutsideTheLowerEdge) {
  const osg::ref_ptr<osg::Node> node = decorator->decorate(frameOf(3), kBox);
  osgText::Text* text = textOf(node.get());
  ASSERT_NE(nullptr, text);
  EXPECT_EQ("44", text->getText().createUTF8EncodedString());
  EXPECT_EQ(osg::Vec4(1, 1, 1, 1), text->getColor());
  ASSERT_NE(nullptr, text->getFont());
  // Only the end of the path is compared, as the directory depends on where the test runs.
  EXPECT_NE(std::string::npos, text->getFont()->getFileName().find("DejaVuSerif.ttf"))
      << "the font file was read, not the built-in fallback: " << text->getFont()->getFileName();
  EXPECT_FLOAT_EQ(2.0f / 9.0f, text->getCharacterHeight());
  EXPECT_FLOAT_EQ(1.0f, text->getCharacterAspectRatio());
  EXPECT_EQ(osgText::Text::REVERSED_XY_PLANE, text->getAxisAlignment());
  EXPECT_EQ(osgText::Text::CENTER_BOTTOM, text->getAlignment());
  EXPECT_FLOAT_EQ(0.0f, text->getPosition().x());
  // The text hangs one character height below the picture: -0.5625 - 0.2222 = -0.7847. With bottom
  // alignment it grows upwards from there and ends at the picture's lower edge.
  EXPECT_FLOAT_EQ(-0.5625f - 2.0f / 9.0f, text->getPosition().y());
  EXPECT_FLOAT_EQ(0.5f, text->getPosition().z());
}

TEST_F(FrameNumberTest, APlacementPutsTheTextAtItsEdgeAndSide) {
  const float d = 2.0f / 9.0f;
  struct Case {
    int edge, anchor, placement;
    osg::Vec3 position;
    osgText::Text::AlignmentType alignment;
  };
  // The text lies in the reversed XY plane, so it runs towards negative x; that is why left
  // alignment goes with x = 1 and right alignment with x = -1. Placement 0 moves the text outside
  // the edge by d, placement 1 keeps it at the edge but moves it in z to 0.5 - 0.2222 = 0.2778,
  // and placement 2 leaves it at the edge in the picture's plane. The last row shows values out of
  // range: edge 7 acts as 0, anchor 5 as 1 and placement 9 as 2.
  const Case cases[] = {
      {1, 2, 0, {0.0f, -0.5625f - d, 0.5f}, osgText::Text::CENTER_BOTTOM},
      {0, 2, 0, {0.0f, 0.5625f + d, 0.5f}, osgText::Text::CENTER_TOP},
      {1, 0, 1, {1.0f, -0.5625f, 0.5f - d}, osgText::Text::LEFT_BOTTOM},
      {0, 0, 2, {1.0f, 0.5625f, 0.5f}, osgText::Text::LEFT_TOP},
      {1, 1, 2, {-1.0f, -0.5625f, 0.5f}, osgText::Text::RIGHT_BOTTOM},
      {7, 5, 9, {-1.0f, 0.5625f, 0.5f}, osgText::Text::RIGHT_TOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "edge " << c.edge << " anchor " << c.anchor
                                      << " placement " << c.placement);
    FrameNumberDecorator placed([this] { return shown; }, c.edge, c.anchor, c.placement);
    const osg::ref_ptr<osg::Node> node = placed.decorate(frameOf(0), kBox);
    osgText::Text* text = textOf(node.get());
    ASSERT_NE(nullptr, text);
    EXPECT_NEAR(c.position.x(), text->getPosition().x(), 1e-6);
    EXPECT_NEAR(c.position.y(), text->getPosition().y(), 1e-6);
    EXPECT_NEAR(c.position.z(), text->getPosition().z(), 1e-6);
    EXPECT_EQ(c.alignment, text->getAlignment());
  }
}

TEST_F(FrameNumberTest, AReusedMiniatureShowsItsNewNumberAtTheNextTraversal) {
  const FramePtr frame = frameOf(3);
  const osg::ref_ptr<osg::Node> node = decorator->decorate(frame, kBox);
  osgText::Text* text = textOf(node.get());
  ASSERT_NE(nullptr, text);
  // Renumbering touches the frame alone; the text node learns of it when its update callback asks
  // for row 7, whose label is 40 + 7 + 1 = 48.
  frame->setNumber(7);
  EXPECT_EQ("44", text->getText().createUTF8EncodedString()) << "until the traversal";
  updateTraversal(node.get());
  EXPECT_EQ("48", text->getText().createUTF8EncodedString());

  // The clip shrinks under the miniature: no label.
  clip.setSource(5, 40);
  // Five rows are left, 0 to 4, so the miniature's row 7 is now past the end.
  updateTraversal(node.get());
  EXPECT_EQ("", text->getText().createUTF8EncodedString());
  // The clip goes: still none, and a clip again brings the label back.
  shown = nullptr;
  updateTraversal(node.get());
  EXPECT_EQ("", text->getText().createUTF8EncodedString());
  shown = &clip;
  // The source now starts at 100, so row 7 reads 100 + 7 + 1 = 108.
  clip.setSource(10, 100);
  updateTraversal(node.get());
  EXPECT_EQ("108", text->getText().createUTF8EncodedString());
}

// Labels "n", or throws while told to; white unless recoloured.
class ScriptedLabels : public TextFrameDecorator {
 public:
  ScriptedLabels() : TextFrameDecorator(1, 2, 0) {}
  std::string getText(int frameNumber) override {
    if (failing) throw std::runtime_error("no label");
    return std::to_string(frameNumber);
  }
  // Switched by a test between traversals, so one decorator can build a label, fail and recover.
  bool failing = false;
};

TEST(TextDecoratorTest, AFailingTextFunctionKeepsTheLabelAsItWas) {
  auto labels = std::make_shared<ScriptedLabels>();
  const FramePtr frame = frameOf(2);
  const osg::ref_ptr<osg::Node> node = labels->decorate(frame, kBox);
  osgText::Text* text = textOf(node.get());
  ASSERT_NE(nullptr, text);
  EXPECT_EQ("2", text->getText().createUTF8EncodedString());
  labels->failing = true;
  frame->setNumber(3);
  // Colour and number change together while the function fails, so the checks below show that
  // neither reaches the text by itself.
  labels->mColour = osg::Vec4f(1, 0, 0, 1);
  EXPECT_NO_THROW(updateTraversal(node.get()));
  EXPECT_EQ("2", text->getText().createUTF8EncodedString());
  EXPECT_EQ(osg::Vec4(1, 1, 1, 1), text->getColor());

  labels->failing = false;
  updateTraversal(node.get());
  EXPECT_EQ("3", text->getText().createUTF8EncodedString());
  EXPECT_EQ(osg::Vec4(1, 0, 0, 1), text->getColor()) << "a new colour reaches the text";
  labels->failing = true;
  EXPECT_THROW(labels->decorate(frame, kBox), std::runtime_error)
      << "a failing label at the build leaves the builder";
}

TEST(TextDecoratorTest, WithoutATextFunctionNoNodeIsMade) {
  auto labels = std::make_shared<ScriptedLabels>();
  // The base constructor has set a text function, as the other test's labels show; it is removed
  // here to reach the failure.
  labels->mTextFunction = nullptr;
  EXPECT_THROW(labels->decorate(frameOf(0), kBox), std::bad_function_call);
}

}  // namespace
}  // namespace marquelle::app::views
