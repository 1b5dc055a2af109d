/*
 * Exercises a control frame against a scripted clip whose frame size and player a test can change:
 * its name, the scaling of its vertices, the relaying of shape changes, the copying of shapes and
 * the seeking of the player. Each test starts with a fresh frame at clip index 4 under a parent
 * node that supplies the clip. Scaling happens inside getShape, so after a change of the clip's
 * size the new vertices and the new recorded size show only once a shape has been read.
 */
#include "app/models/nodes/control_frame_node.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/rectangle_subject.h"
#include "testing/scripted_clip.h"
#include "testing/shape_vertices.h"
#include "testing/signal_log.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point2;
using core::geometry::Rectangle;
using marquelle::testing::ClipNode;
using marquelle::testing::Points;
using marquelle::testing::ScriptedClip;
using marquelle::testing::ScriptedPlayer;
using marquelle::testing::verticesOf;

// A control frame under a movie node over a scripted clip.
class ControlFrame : public ::testing::Test {
 protected:
  void SetUp() override { mParent->addChild(mFrame); }

  // Eleven frames, rows 0 to 10, whose source indices start at 10: row 4 is source index 14 and is
  // shown as 15. Declared before the parent node, which keeps its address, so that the clip is
  // destroyed after it.
  ScriptedClip mClip{11, 1920, 1080, 10};
  std::shared_ptr<ClipNode> mParent = std::make_shared<ClipNode>(&mClip, "clip node");
  std::shared_ptr<ControlFrameNode> mFrame = std::make_shared<ControlFrameNode>(4);
};

// The tree shows the name, so a frame without a clip or outside it says so instead of throwing.
TEST_F(ControlFrame, IsNamedAfterTheSourceFrameNumber) {
  EXPECT_EQ("Control Frame 15", mFrame->name().toStdString());
  // 11 is the first row past the end and -1 the last one before the start; the text counts from 1,
  // so -1 reads "row 0".
  for (int row : {11, 30, -1}) {
    mFrame->setFrameIndex(row);
    EXPECT_EQ("Control Frame (row " + std::to_string(row + 1) + ", outside the clip)",
              mFrame->name().toStdString());
  }
  mFrame->setFrameIndex(10);
  EXPECT_EQ("Control Frame 21", mFrame->name().toStdString());
  ControlFrameNode alone(4);
  EXPECT_EQ("Control Frame (row 5, no clip)", alone.name().toStdString());
}

TEST_F(ControlFrame, ReadsItsShapesAtTheClipsNewFrameSizeOnce) {
  mFrame->addShape(RectangleSubject(Rectangle<int>(100, 50, 200, 100)));
  ASSERT_EQ(1, mFrame->getShapeCount());
  EXPECT_EQ(Rectangle<int>(100, 50, 200, 100),
            dynamic_cast<RectangleSubject&>(*mFrame->getShape(0)).getRect());
  EXPECT_EQ(1920, mFrame->getWidth());
  mClip.setFrameSize(960, 540);
  EXPECT_EQ(Rectangle<int>(50, 25, 100, 50),
            dynamic_cast<RectangleSubject&>(*mFrame->getShape(0)).getRect());
  // The first read recorded 960 × 540, so the second finds nothing to scale; otherwise the
  // rectangle would be halved again.
  EXPECT_EQ(Rectangle<int>(50, 25, 100, 50),
            dynamic_cast<RectangleSubject&>(*mFrame->getShape(0)).getRect());
  EXPECT_EQ(960, mFrame->getWidth());
  EXPECT_EQ(540, mFrame->getHeight());
}

TEST_F(ControlFrame, ScalesTowardZeroAndOnlyTheAxisThatChanged) {
  mClip.setFrameSize(20, 20);
  mFrame->addShape(PolygonSubject(Points{{-3, 3}, {10, 0}, {11, 11}}));
  // This read records 20 × 20. Without it the next read would adopt 10 × 20 as the first known
  // size and leave the vertices alone.
  mFrame->getShape(0);
  mClip.setFrameSize(10, 20);
  // The width halves: -3 becomes -1.5 and then -1, not -2, and 11 becomes 5.5 and then 5. The
  // height is still 20, so y stays.
  EXPECT_EQ((Points{{-1, 3}, {5, 0}, {5, 11}}), verticesOf(*mFrame->getShape(0)));
  mClip.setFrameSize(10, 10);
  EXPECT_EQ((Points{{-1, 1}, {5, 0}, {5, 5}}), verticesOf(*mFrame->getShape(0)));
}

TEST_F(ControlFrame, ANewFrameAdoptsTheClipsSizeWithoutMovingItsShapes) {
  EXPECT_EQ(0, mFrame->getWidth());
  mFrame->addShape(PolygonSubject(Points{{1, 2}, {30, 4}, {5, 60}}));
  EXPECT_EQ((Points{{1, 2}, {30, 4}, {5, 60}}), verticesOf(*mFrame->getShape(0)));
  EXPECT_EQ(1920, mFrame->getWidth());
  EXPECT_EQ(1080, mFrame->getHeight());
}

TEST_F(ControlFrame, AClipWithoutAFrameSizeScalesNothing) {
  mFrame->addShape(PolygonSubject(Points{{1, 2}, {30, 4}, {5, 60}}));
  mFrame->getShape(0);
  mClip.setFrameSize(0, 0);
  EXPECT_EQ((Points{{1, 2}, {30, 4}, {5, 60}}), verticesOf(*mFrame->getShape(0)));
  EXPECT_EQ(1920, mFrame->getWidth());
}

TEST_F(ControlFrame, RestoredLinksAdoptTheClipsSizeWhileNoneIsRecorded) {
  mFrame->restoreLinks(*mParent);
  EXPECT_EQ(1920, mFrame->getWidth());
  mClip.setFrameSize(100, 100);
  mFrame->restoreLinks(*mParent);
  // A recorded size is kept here: adopting 100 × 100 without scaling would leave vertices meant
  // for 1920 × 1080 under the wrong size.
  EXPECT_EQ(1920, mFrame->getWidth());
}

TEST_F(ControlFrame, RelaysTheChangesOfItsShapesUntilOneLeaves) {
  mFrame->addShape(RectangleSubject(Rectangle<int>(0, 0, 5, 5)));
  mFrame->addShape(PolygonSubject(Points{{0, 0}, {4, 0}, {4, 4}}));
  const ShapeSubjectPtr first = mFrame->getShape(0);
  const ShapeSubjectPtr second = mFrame->getShape(1);
  EXPECT_TRUE(first->hasEditCommand());
  EXPECT_TRUE(second->hasEditCommand());
  marquelle::testing::SignalLog log;
  // The entry names the sender, so "frame" proves that the notice comes from the node and not from
  // the shape.
  log.watch(mFrame.get(), &framework::BaseSubject::subjectChanged, "changed",
            [](const framework::BaseSubject& subject, bool undone) {
              return subject.objectName() + "," + marquelle::testing::describeArgument(undone);
            });
  mFrame->setObjectName("frame");
  first->notifyChanged();
  second->notifyUndone();
  EXPECT_EQ("changed(frame,false) changed(frame,true)", log.text().toStdString());

  log.clear();
  mFrame->removeShape(0);
  // The local pointer keeps the removed shape alive, so it can still send a notice that the frame
  // must not pass on.
  first->notifyChanged();
  EXPECT_TRUE(log.text().isEmpty());
  ASSERT_EQ(1, mFrame->getShapeCount());
  EXPECT_EQ(second, mFrame->getShape(0));

  // Put back, it is relayed again, once.
  mFrame->insertShape(0, first);
  first->notifyChanged();
  EXPECT_EQ("changed(frame,false)", log.text().toStdString());
  // With two shapes the positions 0 to 2 are valid.
  EXPECT_THROW(mFrame->insertShape(5, first), std::out_of_range);
}

TEST_F(ControlFrame, ReplacesItsShapesByCopiesEvenOfItsOwn) {
  mFrame->addShape(PolygonSubject(Points{{0, 0}, {4, 0}, {4, 4}}));
  std::vector<ShapeSubjectPtr> own;
  mFrame->getShapes(own);
  // The vector shares ownership of the frame's own shapes, so they outlive their removal and can
  // still be cloned.
  mFrame->replaceShapes(own);
  ASSERT_EQ(1, mFrame->getShapeCount());
  EXPECT_NE(own.front(), mFrame->getShape(0));
  EXPECT_EQ(verticesOf(*own.front()), verticesOf(*mFrame->getShape(0)));
  // The original already had an edit command; its clone must end up with one, not two.
  EXPECT_EQ(1, mFrame->getShape(0)->commandCount());
}

TEST_F(ControlFrame, BecomingCurrentMovesThePlayerToItsFrame) {
  mFrame->setSelected(true);
  mFrame->setSelected(false);
  // One seek for the two calls: losing the selection leaves the player where it is.
  EXPECT_EQ((std::vector<ScriptedPlayer::Seek>{{4, true, false}}), mClip.player().seeks());
  // A clip without a player stays where it is.
  mClip.setHasPlayer(false);
  EXPECT_NO_THROW(mFrame->setSelected(true));
  ControlFrameNode alone(2);
  EXPECT_NO_THROW(alone.setSelected(true));
}

}  // namespace
}  // namespace marquelle::app::models
