// Icons of miniatures: loading the icon, where it stands, and the switch that shows it.

#include "app/views/imagesequenceviewer/icon_decorator.h"

#include <memory>
#include <set>

#include <gtest/gtest.h>
#include <osg/ComputeBoundsVisitor>
#include <osg/FrameStamp>
#include <osg/Switch>
#include <osgDB/WriteFile>
#include <osgUtil/UpdateVisitor>

#include "app/views/view_resources.h"
#include "testing/exception_expectations.h"
#include "testing/picture_clip.h"
#include "testing/temporary_directory.h"
#include "testing/update_traversal.h"

namespace marquelle::app::views {
namespace {

// The leading ":/" sends this name past the scene graph's readers to Qt.
constexpr const char* kFilmKey = ":/icons/frameselector/film_key.png";

using testing::updateTraversal;

FramePtr frameOf(int number) {
  return std::make_shared<Frame>(number, testing::makePicture(16, 9, 0), 1.0);
}

// A 16:9 miniature's quad at z = 0.5.
const osg::BoundingBox kBox(-1.0f, -0.5625f, 0.5f, 1.0f, 0.5625f, 0.5f);

class IconTest : public ::testing::Test {
 protected:
  // The resources must be registered before keyIcons runs, or the constructor finds no image under
  // kFilmKey and throws.
  void SetUp() override { initViewResources(); }
  std::shared_ptr<PredicateIconDecorator> keyIcons(int edge = 1, int anchor = 0,
                                                   int placement = 0) {
    // The predicate looks into the fixture's keys each time it is called, so a test can change the
    // answer after the nodes are made. The decorator must not be asked once the fixture is gone.
    return std::make_shared<PredicateIconDecorator>(
        kFilmKey, [this](int n) { return keys.count(n) > 0; }, edge, anchor, placement);
  }
  std::set<int> keys;
};

TEST_F(IconTest, TheFilmKeyIconLoadsFromTheViewsResources) {
  const auto icons = keyIcons();
  ASSERT_EQ(1, icons->getIconCount());
  const osg::ref_ptr<osg::Image> image = icons->getIcon(0);
  ASSERT_TRUE(image.valid());
  EXPECT_EQ(32, image->s());
  EXPECT_EQ(24, image->t());
  EXPECT_TRUE(image->isImageTranslucent()) << "its corners are clear";
}

TEST_F(IconTest, AnImageFileIsReadByTheSceneGraphsReaders) {
  testing::TemporaryDirectory directory;
  const std::string path = directory.file("icon.png");
  ASSERT_TRUE(osgDB::writeImageFile(*testing::makePicture(12, 6, 200), path));
  PredicateIconDecorator icons(path, [](int) { return true; }, 1, 0, 0);
  EXPECT_EQ(12, icons.getIcon(0)->s());
  EXPECT_EQ(6, icons.getIcon(0)->t());
}

TEST_F(IconTest, AnImageNeitherReaderCanLoadIsRefusedByName) {
  testing::TemporaryDirectory directory;
  const std::string garbage = directory.write("icon.png", "not a picture at all");
  // A file that exists but holds no picture, a missing file and an unknown resource name all end
  // in the same exception, with the name at the end of its message.
  for (const std::string& name :
       {garbage, directory.file("missing.png"), std::string(":/icons/frameselector/none.png")}) {
    SCOPED_TRACE(name);
    testing::expectThrowsMessage(
        [&] { PredicateIconDecorator(name, [](int) { return true; }, 1, 0, 0); },
        "PredicateIconDecorator: unable to create image from " + name);
  }
}

TEST_F(IconTest, TheIconShowsOnlyWhileThePredicateHolds) {
  const auto icons = keyIcons();
  const FramePtr frame = frameOf(4);
  const osg::ref_ptr<osg::Node> node = icons->decorate(frame, kBox);
  auto* iconSwitch = dynamic_cast<osg::Switch*>(node.get());
  ASSERT_NE(nullptr, iconSwitch);
  ASSERT_EQ(1u, iconSwitch->getNumChildren());
  EXPECT_FALSE(iconSwitch->getValue(0));

  keys.insert(4);
  updateTraversal(node.get());
  EXPECT_TRUE(iconSwitch->getValue(0)) << "the predicate turned true";
  // The viewer's re-layout does the same when it gives an old miniature a new number: the node and
  // its callback stay, only the number differs.
  frame->setNumber(5);
  updateTraversal(node.get());
  EXPECT_FALSE(iconSwitch->getValue(0)) << "reused for a frame that is not a key frame";

  // No traversal is run here, so the value comes from decorate itself.
  keys.insert(6);
  EXPECT_TRUE(dynamic_cast<osg::Switch*>(icons->decorate(frameOf(6), kBox).get())->getValue(0))
      << "a key frame's switch starts on";
}

TEST_F(IconTest, TheIconStandsAtItsEdgeAndSideSevenTenthsOfADecoratorHigh) {
  // The icon is 0.7 · 2/9 high, its outer side on the frame's side (or centred), its edge
  // 2/9 beyond the frame's edge outside it, at the frame's depth (2/9 nearer in front of it).
  const double d = 2.0 / 9.0;
  const double height = 0.7 * d;
  struct Case {
    int edge, anchor, placement;
    double y, z;  // centre
  };
  // The distance from the frame's centre at which the icon touches the edge from inside: (1.125 -
  // 0.156) / 2 = 0.485. Moved out by d it is centred at 0.707 and spans 0.629 to 0.785, clear of
  // the frame's edge at 0.5625.
  const double t = (1.125 - height) * 0.5;
  const Case cases[] = {
      {1, 0, 0, -t - d, 0.5},
      {0, 1, 0, t + d, 0.5},
      {1, 2, 1, -t, 0.5 - d},
      {0, 0, 2, t, 0.5},
  };
  keys.insert(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "edge " << c.edge << " anchor " << c.anchor
                                      << " placement " << c.placement);
    // The decorator is a temporary and is destroyed at the end of this statement, while the
    // switch's callback still points to it. The node may therefore be measured but not given an
    // update traversal; the bounds visitor runs no update callbacks.
    const osg::ref_ptr<osg::Node> node =
        keyIcons(c.edge, c.anchor, c.placement)->decorate(frameOf(0), kBox);
    osg::ComputeBoundsVisitor bounds;
    node->accept(bounds);
    const osg::BoundingBox& box = bounds.getBoundingBox();
    ASSERT_TRUE(box.valid());
    EXPECT_NEAR(height, box.yMax() - box.yMin(), 1e-5);
    // The icon is 32 by 24 pixels, so its width should be 4/3 of its height, about 0.207.
    EXPECT_NEAR(height * 32 / 24, box.xMax() - box.xMin(), 0.02 * height) << "its own aspect";
    if (c.anchor == 0) {
      EXPECT_NEAR(1.0, box.xMax(), 1e-5);
    }
    if (c.anchor == 1) {
      EXPECT_NEAR(-1.0, box.xMin(), 1e-5);
    }
    if (c.anchor == 2) {
      EXPECT_NEAR(0.0, box.center().x(), 1e-5);
    }
    EXPECT_NEAR(c.y, box.center().y(), 1e-5);
    EXPECT_NEAR(c.z, box.zMin(), 1e-5);
    EXPECT_NEAR(c.z, box.zMax(), 1e-5) << "flat";
  }
}

TEST_F(IconTest, FramesOfOneHeightShareTheIconNodesAnotherHeightRebuildsThem) {
  const auto icons = keyIcons();
  const osg::ref_ptr<osg::Node> first = icons->decorate(frameOf(0), kBox);
  // 3 wide instead of 2, but still 1.125 high, so buildIconNodes returns early and both switches
  // get the same child.
  const osg::BoundingBox wider(-1.5f, -0.5625f, 0.5f, 1.5f, 0.5625f, 0.5f);
  const osg::ref_ptr<osg::Node> second = icons->decorate(frameOf(1), wider);
  EXPECT_EQ(first->asGroup()->getChild(0), second->asGroup()->getChild(0))
      << "the width is not compared";
  const osg::BoundingBox taller(-1.0f, -0.75f, 0.5f, 1.0f, 0.75f, 0.5f);
  const osg::ref_ptr<osg::Node> third = icons->decorate(frameOf(2), taller);
  // The first switch still holds the old icon node, so that node's address cannot have been used
  // again and different pointers do mean different nodes.
  EXPECT_NE(first->asGroup()->getChild(0), third->asGroup()->getChild(0));
  EXPECT_EQ(1u, first->asGroup()->getNumChildren()) << "earlier frames keep theirs";
}

TEST_F(IconTest, TheIconCallbackOffASwitchIsReported) {
  const auto icons = keyIcons();
  const osg::ref_ptr<osg::Node> node = icons->decorate(frameOf(3), kBox);
  osg::ref_ptr<osg::Group> group = new osg::Group;
  // The callback is hung on a plain group as well. The cast to a switch is made only once the
  // index differs from the last one, so the first traversal passes with -1 and the next one, with
  // 3 now a key, throws.
  group->setUpdateCallback(node->getUpdateCallback());
  updateTraversal(group.get());  // no change of icon: nothing checked
  keys.insert(3);
  testing::expectThrowsMessage([&] { updateTraversal(group.get()); },
                               "DeleteIconCB: Callback must be associated with a switch");
}

TEST_F(IconTest, WithoutAPredicateNoNodeIsMade) {
  // Construction succeeds, since the predicate is first called when decorate asks for the icon
  // index. Calling an empty std::function throws std::bad_function_call.
  auto icons = std::make_shared<PredicateIconDecorator>(kFilmKey, nullptr, 1, 0, 0);
  EXPECT_THROW(icons->decorate(frameOf(0), kBox), std::bad_function_call);
}

}  // namespace
}  // namespace marquelle::app::views
