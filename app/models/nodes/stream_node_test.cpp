/*
 * Exercises a stream inside a small node tree over a scripted clip, whose player records the seeks
 * it receives. The fixture puts the stream under a clip node, since without a clip it refuses
 * control frames. Tests then fill it through add() and read shapes back through vertexAt() or from
 * the control frames. Those that need selections or row counts call showInTree(), which also sets
 * a model checker whose complaints fail the test at tear-down. Further fixtures switch to cubic
 * interpolation or prepare a stream for copying.
 */
#include "app/models/nodes/stream_node.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>

#include "app/framework/controller.h"
#include "app/framework/copy_node_cmd.h"
#include "app/framework/node_clipboard.h"
#include "app/framework/paste_node_cmd.h"
#include "app/framework/root_node.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/commands/vertex_commands.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/interpolated_frame.h"
#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/stream_undo_records.h"
#include "app/models/nodes/streams_node.h"
#include "core/exception/exception.h"
#include "core/geometry/region/boolean_operations.h"
#include "testing/scripted_clip.h"
#include "testing/shape_vertices.h"
#include "testing/signal_log.h"
#include "testing/tree_model_checker.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point2;
using core::geometry::Rectangle;
using marquelle::testing::ClipNode;
using marquelle::testing::Points;
using marquelle::testing::ScriptedClip;
using marquelle::testing::ScriptedPlayer;
using marquelle::testing::verticesOf;

// Five vertices leave room to remove one or two. Each coordinate is the offset plus a constant, so
// the linear midpoint of pentagon(0) and pentagon(20) is exactly pentagon(10).
Points pentagon(int offset) {
  return {{offset, offset},
          {offset + 10, offset},
          {offset + 14, offset + 8},
          {offset + 5, offset + 14},
          {offset - 4, offset + 8}};
}

// Builds a control frame outside any stream. Its list of shapes may stay empty, which lets a test
// see what the stream fills in.
std::shared_ptr<ControlFrameNode> controlFrame(int frame,
                                               const std::vector<ShapeSubjectPtr>& shapes = {}) {
  auto node = std::make_shared<ControlFrameNode>(frame);
  for (const ShapeSubjectPtr& shape : shapes) node->addShape(*shape);
  return node;
}

ShapeSubjectPtr polygon(const Points& points) { return std::make_shared<PolygonSubject>(points); }
ShapeSubjectPtr rectangle(int x, int y, int w, int h) {
  return std::make_shared<RectangleSubject>(Rectangle<int>(x, y, w, h));
}

// A stream under a movie node over a scripted clip of 50 frames of 100 × 100.
class Stream : public ::testing::Test {
 protected:
  explicit Stream(int method = StreamNode::Linear)
      : mStream(std::make_shared<StreamNode>(method)) {}

  // Attached before any control frame is added, because canAttach reads the frame count of the
  // clip above the stream.
  void SetUp() override { mParent->addChild(mStream); }

  void TearDown() override {
    // The checker exists only in tests that called showInTree().
    if (mChecker) {
      EXPECT_TRUE(mChecker->complaints().isEmpty())
          << mChecker->complaints().join("\n").toStdString();
    }
  }

  // Shows the movie node under a root in a tree model, which Qt's model checker watches.
  void showInTree() {
    mRoot = std::make_shared<framework::RootNode>(&mTree);
    mRoot->addChild(mParent);
    mTree.setRoot(mRoot);
    // Created last, so it watches the changes a test makes and not the building of the tree.
    mChecker = std::make_unique<marquelle::testing::TreeModelChecker>(&mTree);
  }

  // The stream holds the node once the local pointer is gone, so the returned reference is good
  // only while the control frame stays in the stream or something else holds it. Shapes whose
  // layout differs from the stream's are replaced on the way in.
  ControlFrameNode& add(int frame, const std::vector<ShapeSubjectPtr>& shapes) {
    auto node = controlFrame(frame, shapes);
    EXPECT_TRUE(mStream->canAttach(node));
    mStream->addChild(node);
    return *node;
  }

  // Vertex v of shape s of the stream at the frame.
  Point2<int> vertexAt(int frame, int s, int v) {
    BaseStreamFrame* streamFrame = mStream->getStreamFrame(frame);
    EXPECT_NE(nullptr, streamFrame);
    // The expectation above does not stop the test, so a null frame must not be followed here.
    return streamFrame == nullptr ? Point2<int>() : streamFrame->getShape(s)->getVertex(v);
  }

  // The clip first: the tree, which owns the nodes once it shows them, goes before it.
  ScriptedClip mClip{50, 100, 100};
  framework::Controller mController{10};
  framework::Tree mTree{&mController, false};
  std::shared_ptr<ClipNode> mParent = std::make_shared<ClipNode>(&mClip, "clip node");
  std::shared_ptr<StreamNode> mStream;
  std::shared_ptr<framework::RootNode> mRoot;
  // Declared after the tree, and so destroyed before the tree it watches.
  std::unique_ptr<marquelle::testing::TreeModelChecker> mChecker;
};

TEST_F(Stream, InterpolatesLinearlyBetweenItsControlFrames) {
  // Added before the control frame at 10, so the checks on index 0 also show that the children are
  // sorted by frame.
  ControlFrameNode& last = add(20, {polygon({{3, 5}, {-4, -4}, {50, 50}})});
  add(10, {polygon({{0, 0}, {0, 0}, {50, 50}})});
  ASSERT_EQ(2, mStream->getControlFrameCount());
  EXPECT_EQ(10, mStream->getControlFrame(0).getFrameIndex());
  // Half way, 1.5 and 2.5 round up to 2 and 3.
  EXPECT_EQ((Point2<int>(2, 3)), vertexAt(15, 0, 0));
  // Three tenths of the way to -4 is -1.2, which rounds to -1.
  EXPECT_EQ((Point2<int>(-1, -1)), vertexAt(13, 0, 1));
  EXPECT_EQ((Point2<int>(50, 50)), vertexAt(17, 0, 2));
  // At a control frame the stream returns the node itself, not an interpolated copy.
  EXPECT_EQ(&last, mStream->getStreamFrame(20));
  EXPECT_EQ(nullptr, mStream->getStreamFrame(21));
  EXPECT_EQ(nullptr, mStream->getStreamFrame(9));
  // One interpolated frame per stream, refreshed on every request.
  BaseStreamFrame* at15 = mStream->getStreamFrame(15);
  BaseStreamFrame* at13 = mStream->getStreamFrame(13);
  EXPECT_EQ(at15, at13);
  EXPECT_EQ(13, at13->getFrameIndex());
  EXPECT_NE(nullptr, dynamic_cast<InterpolatedFrame*>(at13));
  // Each request hands out copies.
  EXPECT_NE(at13->getShape(0), at13->getShape(0));
}

TEST_F(Stream, ALinearInterpolationOverDifferingLayoutsThrows) {
  add(10, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  ControlFrameNode& last = add(20, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  // As a damaged file could hold them.
  last.addShape(*rectangle(0, 0, 1, 1));
  EXPECT_THROW(mStream->getStreamFrame(15), core::exception::Exception);
}

class CubicStream : public Stream {
 protected:
  // Hands the method to the base fixture, so the same set-up and helpers serve a cubic stream.
  CubicStream() : Stream(StreamNode::CubicSplines) {}
};

TEST_F(CubicStream, WithTwoControlFramesIsLinear) {
  // The same numbers as in the linear test, and the same results are expected: two control frames
  // are too few for the spline path.
  add(10, {polygon({{0, 0}, {0, 0}, {50, 50}})});
  add(20, {polygon({{3, 5}, {-4, -4}, {50, 50}})});
  EXPECT_EQ((Point2<int>(2, 3)), vertexAt(15, 0, 0));
  EXPECT_EQ((Point2<int>(-1, -1)), vertexAt(13, 0, 1));
}

TEST_F(CubicStream, FollowsASplineThroughItsControlFrames) {
  // The first vertex's x equals the frame number at each knot, so the knots lie on a straight line
  // although they are unevenly spaced. Frame 25 must then give 25; knots placed by their order
  // instead of their frame would not.
  for (int frame : {0, 10, 40}) add(frame, {polygon({{frame, 0}, {0, 0}, {1, 1}})});
  EXPECT_EQ(25, vertexAt(25, 0, 0).mX);
}

TEST_F(CubicStream, BendsThroughAPeak) {
  add(0, {polygon({{0, 0}, {0, 0}, {1, 1}})});
  add(10, {polygon({{100, 0}, {0, 0}, {1, 1}})});
  add(20, {polygon({{0, 0}, {0, 0}, {1, 1}})});
  // Straight lines would give 50 here. A cubic spline through 0, 100 and 0 with no curvature at
  // its ends gives 68.75, and the tolerance of 1 covers the rounding.
  EXPECT_NEAR(69, vertexAt(5, 0, 0).mX, 1);
}

TEST_F(CubicStream, KeepsItsLastShapesOverDifferingLayouts) {
  add(0, {polygon({{0, 0}, {0, 0}, {1, 1}})});
  add(10, {polygon({{100, 0}, {0, 0}, {1, 1}})});
  ControlFrameNode& last = add(20, {polygon({{0, 0}, {0, 0}, {1, 1}})});
  // This first request also fills the interpolated frame, which gives the later failure something
  // to keep.
  const Point2<int> before = vertexAt(5, 0, 0);
  // The last control frame now has two shapes against one in the first, so the cubic computation
  // throws and the stream catches it.
  last.addShape(*rectangle(0, 0, 1, 1));
  BaseStreamFrame* streamFrame = nullptr;
  EXPECT_NO_THROW(streamFrame = mStream->getStreamFrame(5));
  ASSERT_NE(nullptr, streamFrame);
  // One shape, not two: the list that was being built when the exception came is dropped.
  ASSERT_EQ(1, streamFrame->getShapeCount());
  EXPECT_EQ(before, streamFrame->getShape(0)->getVertex(0));
}

TEST_F(Stream, TakesControlFramesAtFreeFramesOfItsClipOnly) {
  add(10, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  // Three refusals for three reasons: the frame is taken, it lies before the clip, and it is one
  // past the last of 50 frames.
  EXPECT_FALSE(mStream->canAttach(controlFrame(10)));
  EXPECT_FALSE(mStream->canAttach(controlFrame(-1)));
  EXPECT_FALSE(mStream->canAttach(controlFrame(50)));
  EXPECT_TRUE(mStream->canAttach(controlFrame(49)));
  EXPECT_FALSE(mStream->canAttach(std::make_shared<StreamNode>()));
  // The position query throws for a node of the wrong kind, where canAttach only says no.
  EXPECT_THROW(mStream->getInsertPosition(std::make_shared<StreamNode>()),
               core::exception::Exception);
  // No movie node above means no clip, and without one even a plausible frame is refused.
  StreamNode alone;
  EXPECT_FALSE(alone.canAttach(controlFrame(1)));
}

TEST_F(Stream, ANewControlFrameTakesCopiesOfTheStreamsShapesThere) {
  ControlFrameNode& first = add(10, {rectangle(0, 0, 10, 10), polygon(pentagon(0))});
  add(20, {rectangle(10, 20, 30, 40), polygon(pentagon(20))});
  // Without shapes its layout cannot match the stream's two, so it takes the interpolated ones.
  const auto middle = controlFrame(15);
  mStream->addChild(middle);
  ASSERT_EQ(3, mStream->getControlFrameCount());
  EXPECT_EQ(middle.get(), &mStream->getControlFrame(1));
  ASSERT_EQ(2, middle->getShapeCount());
  // Half way between the two rectangles: 0 and 10 give x = 5, 0 and 20 give y = 10, widths 10 and
  // 30 give 20, heights 10 and 40 give 25.
  EXPECT_EQ(Rectangle<int>(5, 10, 20, 25),
            dynamic_cast<RectangleSubject&>(*middle->getShape(0)).getRect());
  EXPECT_EQ(pentagon(10), verticesOf(*middle->getShape(1)));
  // Must be different objects, or editing the new control frame would change the first one too.
  EXPECT_NE(first.getShape(0), middle->getShape(0));
  EXPECT_TRUE(middle->getShape(0)->hasEditCommand());

  // Before the first control frame, copies of its shapes.
  const auto before = controlFrame(2, {polygon({{1, 1}, {2, 2}, {3, 1}})});
  mStream->addChild(before);
  ASSERT_EQ(2, before->getShapeCount());
  EXPECT_EQ(verticesOf(*first.getShape(1)), verticesOf(*before->getShape(1)));
  EXPECT_NE(first.getShape(1), before->getShape(1));
}

TEST_F(Stream, AControlFrameWithTheStreamsLayoutKeepsItsOwnShapes) {
  add(10, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  add(20, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  // Also a triangle, but away from the interpolated position, so a replacement would show in the
  // vertices.
  const auto own = controlFrame(15, {polygon({{7, 7}, {8, 8}, {9, 7}})});
  mStream->addChild(own);
  EXPECT_EQ((Points{{7, 7}, {8, 8}, {9, 7}}), verticesOf(*own->getShape(0)));
}

// The tree has announced the new row before the stream interpolates; a failure there must not
// leave the insertion half done.
TEST_F(Stream, AnAttachOverDifferingLayoutsCompletesWithTheFramesOwnShapes) {
  // Called before the control frames are added, so the model checker sees each insertion.
  showInTree();
  add(10, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  ControlFrameNode& last = add(20, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  // Makes the two control frames differ, so interpolating at 15 throws inside doAttach.
  last.addShape(*rectangle(0, 0, 1, 1));
  const auto own = controlFrame(15, {rectangle(1, 2, 3, 4)});
  EXPECT_NO_THROW(mStream->addChild(own));
  ASSERT_EQ(3, mStream->getControlFrameCount());
  // The model's row count must agree with the stream's own count, which a half-finished insertion
  // would break.
  EXPECT_EQ(3, mTree.rowCount(mTree.indexOf(mStream.get(), 0)));
  // The rectangle was never compared with a reference, so it stays although neither neighbour has
  // that layout alone.
  ASSERT_EQ(1, own->getShapeCount());
  EXPECT_EQ(Rectangle<int>(1, 2, 3, 4),
            dynamic_cast<RectangleSubject&>(*own->getShape(0)).getRect());
}

TEST_F(Stream, EditsEveryControlFramesShapes) {
  add(10, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  add(20, {polygon({{0, 0}, {20, 0}, {20, 20}})});
  // The return value is the index of the new shape, which follows the polygon at 0.
  EXPECT_EQ(1, mStream->addShape(RectangleSubject(Rectangle<int>(1, 1, 2, 2))));
  EXPECT_EQ(2, mStream->getShapeCount());
  EXPECT_EQ(2, mStream->getControlFrame(1).getShapeCount());
  EXPECT_EQ(3, mStream->getVertexCount(0));
  EXPECT_TRUE(mStream->canEditVertices(0));
  // Shape 1 is the rectangle, whose vertices cannot be edited one by one.
  EXPECT_FALSE(mStream->canEditVertices(1));
  // A triangle is already at the fewest vertices a polygon may have.
  EXPECT_FALSE(mStream->canRemoveVertex(0));

  // Half way along the edge from vertex 1 back to vertex 0: (5, 0) in the first control frame and
  // (10, 0) in the second, each worked out from that frame's own shape.
  mStream->insertVertex(0, 1, 0.5);
  EXPECT_EQ((Points{{0, 0}, {5, 0}, {10, 0}, {10, 10}}),
            verticesOf(*mStream->getControlFrame(0).getShape(0)));
  EXPECT_EQ((Points{{0, 0}, {10, 0}, {20, 0}, {20, 20}}),
            verticesOf(*mStream->getControlFrame(1).getShape(0)));
  // Moves the vertex off its edge, so that it can return to (11, 3) only from the recorded
  // position and not from a new midpoint.
  mStream->getControlFrame(1).getShape(0)->setVertex(1, {11, 3});
  const auto removed = mStream->removeVertex(0, 1);
  EXPECT_EQ(3, mStream->getVertexCount(0));
  EXPECT_TRUE(mStream->splitEdge(*removed));
  EXPECT_EQ((Points{{0, 0}, {5, 0}, {10, 0}, {10, 10}}),
            verticesOf(*mStream->getControlFrame(0).getShape(0)));
  EXPECT_EQ((Points{{0, 0}, {11, 3}, {20, 0}, {20, 20}}),
            verticesOf(*mStream->getControlFrame(1).getShape(0)));

  StreamNode empty;
  EXPECT_EQ(-1, empty.addShape(RectangleSubject(Rectangle<int>(1, 1, 2, 2))));
  EXPECT_EQ(0, empty.getShapeCount());
  // The record is a good one; it is refused because this stream has no control frames.
  EXPECT_FALSE(empty.splitEdge(*removed));
}

// Each removed vertex, the last one too, goes back at its own index in every control frame, at
// the position that frame's shape had.
TEST_F(Stream, ARemovedVertexGoesBackAtItsIndexInEveryFrame) {
  // Shape s loses vertex 2 s: the first, a middle one and the last.
  add(10, {polygon(pentagon(0)), polygon(pentagon(10)), polygon(pentagon(20))});
  // Offsets 100 apart keep the two control frames distinct, so a vertex put back from the wrong
  // one would show.
  add(20, {polygon(pentagon(100)), polygon(pentagon(110)), polygon(pentagon(120))});
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    // Vertices 0, 2 and 4 of the shapes 0, 1 and 2.
    const auto removed = mStream->removeVertex(s, 2 * s);
    EXPECT_EQ(4, mStream->getVertexCount(s));
    ASSERT_TRUE(mStream->splitEdge(*removed));
    EXPECT_EQ(pentagon(10 * s), verticesOf(*mStream->getControlFrame(0).getShape(s)));
    EXPECT_EQ(pentagon(100 + 10 * s), verticesOf(*mStream->getControlFrame(1).getShape(s)));
  }
}

// A record that no longer fits the stream is refused before any shape changes.
TEST_F(Stream, AVertexRecordThatNoLongerFitsChangesNothing) {
  add(10, {polygon(pentagon(0)), rectangle(0, 0, 5, 5)});
  add(20, {polygon(pentagon(100)), rectangle(0, 0, 5, 5)});
  // Two removals from five vertices leave three. The record for index 4 then lies beyond them,
  // while the one for index 3 still fits, right after the last vertex.
  const auto last = mStream->removeVertex(0, 4);
  const auto before = mStream->removeVertex(0, 3);
  const struct {
    const char* what;
    VertexRemovalReverser record;
  } cases[] = {
      {"an index beyond the vertices", *last},
      {"a shape the stream lacks", [&] { auto r = *before; r.mShapeIndex = 2; return r; }()},
      {"a shape whose vertices cannot be edited",
       [&] { auto r = *before; r.mShapeIndex = 1; return r; }()},
      {"a negative index", [&] { auto r = *before; r.mVertexIndex = -1; return r; }()},
      {"a frame the record does not know", [&] {
         // Works on a copy, so the original record stays usable for the splits at the end. The
         // positions are keyed by shape object, and dropping one leaves the second control frame
         // without its vertex.
         auto r = *before;
         r.mVertices.erase(mStream->getControlFrame(1).getShape(0));
         return r;
       }()},
  };
  // Taken once before the loop, so a change made by any case shows up in that case and the
  // following ones.
  const Points first = verticesOf(*mStream->getControlFrame(0).getShape(0));
  const Points second = verticesOf(*mStream->getControlFrame(1).getShape(0));
  for (const auto& c : cases) {
    EXPECT_FALSE(mStream->splitEdge(c.record)) << c.what;
    // Both control frames are checked, as a late refusal could have changed the first one already.
    EXPECT_EQ(first, verticesOf(*mStream->getControlFrame(0).getShape(0))) << c.what;
    EXPECT_EQ(second, verticesOf(*mStream->getControlFrame(1).getShape(0))) << c.what;
  }
  // The records go back in reverse order of removal: only once vertex 3 has returned are there
  // four vertices, and index 4 fits again.
  EXPECT_TRUE(mStream->splitEdge(*before));
  EXPECT_TRUE(mStream->splitEdge(*last));
  EXPECT_EQ(pentagon(0), verticesOf(*mStream->getControlFrame(0).getShape(0)));
}

TEST_F(Stream, ARemovedShapeGoesBackOnlyWhereItFits) {
  add(10, {polygon({{0, 0}, {10, 0}, {10, 10}}), rectangle(0, 0, 5, 5)});
  add(20, {polygon({{0, 0}, {10, 0}, {10, 10}}), rectangle(0, 0, 5, 5)});
  // Only indices 0 and 1 exist. The count afterwards shows that the failed call removed nothing.
  EXPECT_THROW(mStream->removeShape(2), core::exception::Exception);
  EXPECT_EQ(2, mStream->getShapeCount());

  const auto record = mStream->removeShape(0);
  // One shape for each of the two control frames.
  ASSERT_EQ(2u, record->mShapes.size());
  EXPECT_EQ(1, mStream->getShapeCount());
  marquelle::testing::SignalLog log;
  // Watches the second control frame, which passes on the changes of its own shapes.
  log.watch(&mStream->getControlFrame(1), &framework::BaseSubject::subjectChanged, "changed",
            [](const framework::BaseSubject&, bool) { return QString(); });
  // The shape is out of the control frame, so its change must no longer be relayed.
  record->mShapes[1]->notifyChanged();
  EXPECT_TRUE(log.text().isEmpty());

  EXPECT_EQ(0, mStream->insertShapes(*record));
  // The same object comes back, not a clone; the record and the stream share it from here on.
  EXPECT_EQ(record->mShapes[1], mStream->getControlFrame(1).getShape(0));
  record->mShapes[1]->notifyChanged();
  EXPECT_EQ("changed()", log.text().toStdString());

  const auto again = mStream->removeShape(0);
  // The record holds two shapes and the stream now has three control frames, so it no longer fits.
  // The new control frame takes the stream's one remaining shape.
  add(30, {});
  EXPECT_EQ(-1, mStream->insertShapes(*again));
  EXPECT_EQ(1, mStream->getShapeCount());
  ShapeRemovalReverser beyond = *record;
  beyond.mShapeIndex = 5;
  EXPECT_EQ(-1, mStream->insertShapes(beyond));
}

TEST_F(Stream, ShowsThePlayersFrameAgainAfterAControlFrameLeaves) {
  ControlFrameNode& first = add(10, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  mClip.player().standAt(12);
  // Drops what was recorded so far, so the list below holds only the seek that the removal causes.
  mClip.player().clearSeeks();
  mStream->removeChild(first.getSharedPtr());
  // Back to frame 12, where the player stood, and not to frame 10 of the removed control frame.
  // The last value says that the seek does not wait.
  EXPECT_EQ((std::vector<ScriptedPlayer::Seek>{{12, true, false}}), mClip.player().seeks());
  // Without a player there is nothing to seek, and the removal has to work all the same.
  mClip.setHasPlayer(false);
  ControlFrameNode& second = add(11, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  EXPECT_NO_THROW(mStream->removeChild(second.getSharedPtr()));
  EXPECT_EQ(0, mStream->getControlFrameCount());
}

TEST_F(Stream, PastesWithoutAPlayerAtTheFramesOwnFrame) {
  mClip.setHasPlayer(false);
  add(10, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  // Keeps its frame 12, since there is no player to move it.
  const auto pasted = controlFrame(12, {polygon({{1, 0}, {10, 0}, {10, 10}})});
  EXPECT_TRUE(mStream->canPaste(pasted));
  const auto record = mStream->paste(pasted, nullptr);
  ASSERT_EQ(2, mStream->getControlFrameCount());
  EXPECT_EQ(pasted.get(), &mStream->getControlFrame(1));
  // Undo and then redo with the same record, which holds the pasted node in between.
  mStream->undoPaste(record, true, nullptr);
  EXPECT_EQ(1, mStream->getControlFrameCount());
  mStream->undoPaste(record, false, nullptr);
  EXPECT_EQ(2, mStream->getControlFrameCount());
  // Pasted onto a frame that has one, it replaces that one.
  const auto replacing = controlFrame(10, {polygon({{2, 0}, {10, 0}, {10, 10}})});
  const auto replaced = mStream->getControlFrame(0).getSharedPtr();
  const auto replacement = mStream->paste(replacing, nullptr);
  EXPECT_EQ(replacing.get(), &mStream->getControlFrame(0));
  mStream->undoPaste(replacement, true, nullptr);
  // Undo brings back the very node that was replaced, not a copy.
  EXPECT_EQ(replaced.get(), &mStream->getControlFrame(0));
  // A stream is not a control frame, so the paste throws instead of removing one to make room.
  EXPECT_THROW(mStream->paste(std::make_shared<StreamNode>(), nullptr), core::exception::Exception);
}

TEST_F(Stream, FollowsThePlayerOnceItsLinksAreRestored) {
  showInTree();
  // Two selections on one tree: one starts on the stream, the other on its parent, where the
  // stream must leave it alone.
  framework::Selection inside(&mTree);
  framework::Selection outside(&mTree);
  ControlFrameNode& first = add(10, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  ControlFrameNode& second = add(20, {polygon({{0, 0}, {10, 0}, {10, 10}})});
  inside.select(mStream.get());
  outside.select(mParent.get());

  int checks = 0;
  QObject::connect(mStream.get(), &framework::BaseSubject::checkEnablement, [&] { ++checks; });
  // Not yet following.
  mClip.player().seek(10, true, false);
  EXPECT_EQ(mStream.get(), inside.currentNode());
  EXPECT_EQ(0, checks);

  // Restored twice on purpose; the count at the end shows whether the slot was connected twice.
  mStream->restoreLinks(*mRoot);
  mStream->restoreLinks(*mRoot);
  mClip.player().seek(20, true, false);
  // The selection stood on the stream itself, which counts as being inside it.
  EXPECT_EQ(&second, inside.currentNode());
  EXPECT_EQ(mParent.get(), outside.currentNode());
  EXPECT_GE(checks, 1);

  // A frame without a control frame, or a playing player, selects nothing.
  mClip.player().seek(15, true, false);
  EXPECT_EQ(&second, inside.currentNode());
  // While playing, even a frame that has a control frame leaves the selection as it is.
  mClip.player().setPlaying(true);
  mClip.player().seek(10, true, false);
  EXPECT_EQ(&second, inside.currentNode());
  mClip.player().setPlaying(false);
  const int before = checks;
  mClip.player().seek(10, true, false);
  EXPECT_EQ(&first, inside.currentNode());
  // One connection however often the links were restored: one check per frame change (the
  // selection's own seek to the frame adds one more).
  EXPECT_LE(checks - before, 2);
}

TEST(StreamWithoutPlayer, IgnoresFrameChanges) {
  ScriptedClip clip(40, 100, 100);
  clip.setHasPlayer(false);
  auto parent = std::make_shared<ClipNode>(&clip, "clip node");
  auto stream = std::make_shared<StreamNode>();
  parent->addChild(stream);
  stream->addChild(controlFrame(3, {polygon({{0, 0}, {10, 0}, {10, 10}})}));
  // Frame 3 does have a control frame, so it is the absent player that makes the slot select
  // nothing.
  EXPECT_NO_THROW(stream->handleFrameChanged(3));
  EXPECT_NO_THROW(stream->restoreLinks(*parent));
}

// The stream editor tells the vertex commands which vertices are marked through the stream; the
// commands the user runs are clones of the prototypes.
TEST(StreamVertexCommands, LearnTheMarkedVerticesFromTheStreamsGetter) {
  StreamNode stream;
  // Answers with the shape it was asked about and a fixed 7, so the result shows both that this
  // getter ran and that its argument arrived.
  stream.setVertexGetter([](int shape, std::vector<int>& vertices) { vertices = {shape, 7}; });
  int found = 0;
  for (int i = 0; i < stream.commandCount(); ++i) {
    const auto* prototype = dynamic_cast<const commands::VertexCommand*>(&stream.command(i));
    // The stream carries many other commands; only those built on VertexCommand take part.
    if (prototype == nullptr) continue;
    ++found;
    // Checks the clone, since a getter lost in cloning would not show on the prototype.
    const auto clone = std::dynamic_pointer_cast<commands::VertexCommand>(prototype->clone());
    ASSERT_TRUE(clone);
    ASSERT_TRUE(clone->getVertexGetter());
    std::vector<int> vertices;
    clone->getVertexGetter()(2, vertices);
    EXPECT_EQ((std::vector<int>{2, 7}), vertices);
  }
  // Guards against a loop that matched nothing: the stream has one command for inserting and one
  // for removing a vertex.
  EXPECT_EQ(2, found);
}

TEST(Streams, AreTheUnionOfTheirStreamsAndAnEmptyInclusionGroupIsTheMargins) {
  ScriptedClip clip(40, 100, 80);
  clip.setMargins(Rectangle<int>(5, 5, 90, 70));
  auto parent = std::make_shared<ClipNode>(&clip, "clip node");
  auto inclusion = std::make_shared<StreamsNode>(StreamsNode::Inclusion);
  auto avoidance = std::make_shared<StreamsNode>(StreamsNode::Avoidance);
  parent->addChild(inclusion);
  parent->addChild(avoidance);
  EXPECT_EQ("Inclusion Streams", inclusion->getPlainName().toStdString());
  EXPECT_EQ("Avoidance Streams", avoidance->getPlainName().toStdString());
  EXPECT_EQ("Action Streams", StreamsNode().getPlainName().toStdString());

  core::geometry::region::Region region;
  inclusion->getRegion(3, region);
  // With no streams in it, the inclusion group gives the clip's margins.
  EXPECT_EQ(clip.getMarginsRegion(), region);
  core::geometry::region::Region none;
  avoidance->getRegion(3, none);
  // The same empty state in an avoidance group gives an empty region instead.
  EXPECT_EQ(core::geometry::region::Region(), none);

  auto a = std::make_shared<StreamNode>();
  auto b = std::make_shared<StreamNode>();
  EXPECT_TRUE(avoidance->canAttach(a));
  // The streams join the group first, because they take control frames only once there is a clip
  // above them.
  avoidance->addChild(a);
  avoidance->addChild(b);
  a->addChild(controlFrame(3, {rectangle(0, 0, 10, 10)}));
  b->addChild(controlFrame(3, {rectangle(20, 20, 10, 10)}));
  core::geometry::region::Region both;
  avoidance->getRegion(3, both);
  EXPECT_EQ(
      core::geometry::region::unionOf(RectangleSubject(Rectangle<int>(0, 0, 10, 10)).getRegion(),
                                      RectangleSubject(Rectangle<int>(20, 20, 10, 10)).getRegion()),
      both);

  // A group takes streams, not control frames directly.
  EXPECT_FALSE(avoidance->canAttach(controlFrame(3)));
  ScriptedClip shorter(3, 100, 80);
  auto shortParent = std::make_shared<ClipNode>(&shorter, "short");
  auto shortGroup = std::make_shared<StreamsNode>(StreamsNode::Action);
  shortParent->addChild(shortGroup);
  // The clip has frames 0 to 2, so stream a, with its control frame at 3, does not fit. A stream
  // without control frames does.
  EXPECT_FALSE(shortGroup->canAttach(a));
  EXPECT_TRUE(shortGroup->canAttach(std::make_shared<StreamNode>()));
}

// A stream duplicated, or copied and pasted through the clipboard, keeps its control frames,
// their shapes and vertices.
class StreamCopies : public Stream {
 protected:
  void SetUp() override {
    Stream::SetUp();
    // The copies travel through the clipboard, so this comes before any test body copies or
    // pastes.
    framework::registerNodeClipboard();
    add(10, {rectangle(1, 2, 3, 4), polygon(pentagon(0))});
    add(20, {rectangle(5, 6, 7, 8), polygon(pentagon(9))});
    // Linear is what a stream starts with when it is read, so only the other method shows that the
    // value was carried over.
    mStream->setInterpolationMethod(StreamNode::CubicSplines);
  }

  // Compares by value, because the copy's nodes are other objects. An ASSERT here leaves only this
  // helper, not the calling test.
  static void expectSameStream(const StreamNode& expected, const framework::BaseNodePtr& node) {
    const auto* copy = dynamic_cast<const StreamNode*>(node.get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(expected.getInterpolationMethod(), copy->getInterpolationMethod());
    // Must stop on a mismatch, as the loop reads both streams by the same index; the shape counts
    // below are treated alike.
    ASSERT_EQ(expected.getControlFrameCount(), copy->getControlFrameCount());
    for (int i = 0; i < expected.getControlFrameCount(); ++i) {
      const ControlFrameNode& a = expected.getControlFrame(i);
      const ControlFrameNode& b = copy->getControlFrame(i);
      EXPECT_EQ(a.getFrameIndex(), b.getFrameIndex());
      EXPECT_EQ(a.getWidth(), b.getWidth());
      ASSERT_EQ(a.getShapeCount(), b.getShapeCount());
      for (int s = 0; s < a.getShapeCount(); ++s) {
        EXPECT_TRUE(a.shapeAt(s).isSameShape(b.shapeAt(s)));
        EXPECT_EQ(verticesOf(a.shapeAt(s)), verticesOf(b.shapeAt(s)));
        // A copied shape must be editable too, not merely have the right vertices.
        EXPECT_TRUE(b.shapeAt(s).hasEditCommand());
      }
    }
  }
};

TEST_F(StreamCopies, ADuplicateKeepsFramesShapesAndVertices) {
  // The sizes are recorded on the first reading.
  mStream->getControlFrame(0).getShape(0);
  mStream->getControlFrame(1).getShape(0);
  expectSameStream(*mStream, mStream->duplicate());
}

TEST_F(StreamCopies, APastedStreamKeepsFramesShapesAndVertices) {
  const auto group = std::make_shared<StreamsNode>(StreamsNode::Avoidance);
  // The group needs a clip above it as well, and it joins before the tree is shown.
  mParent->addChild(group);
  showInTree();
  mStream->getControlFrame(0).getShape(0);
  mStream->getControlFrame(1).getShape(0);

  auto copy = std::make_shared<framework::CopyNodeCmd>(*mStream);
  mController.execute(copy);
  // Checked before the paste, so a failed copy is not mistaken for a failed paste.
  ASSERT_EQ(framework::Command::Executed, copy->getState());
  auto paste = std::make_shared<framework::PasteNodeCmd>(*group);
  ASSERT_TRUE(paste->canExecute());
  mController.execute(paste);
  ASSERT_EQ(framework::Command::Executed, paste->getState());
  ASSERT_EQ(1, group->childCount());
  expectSameStream(*mStream, group->child(0));
}

// A control frame copied and pasted into a stream through the clipboard goes to the player's
// frame; undoing the paste shows that frame again.
TEST_F(StreamCopies, AControlFramePastesAtThePlayersFrame) {
  showInTree();

  auto copy = std::make_shared<framework::CopyNodeCmd>(mStream->getControlFrame(0));
  mController.execute(copy);
  ASSERT_EQ(framework::Command::Executed, copy->getState());
  // A free frame, different from the copied control frame's 10, so the paste adds a third one
  // instead of replacing.
  mClip.player().standAt(7);
  auto paste = std::make_shared<framework::PasteNodeCmd>(*mStream);
  ASSERT_TRUE(paste->canExecute());
  mController.execute(paste);
  ASSERT_EQ(framework::Command::Executed, paste->getState());
  ASSERT_EQ(3, mStream->getControlFrameCount());
  // Frame 7 sorts before 10, so the pasted control frame becomes the first child and the copied
  // one moves to index 1.
  EXPECT_EQ(7, mStream->getControlFrame(0).getFrameIndex());
  // The pasted node has the stream's layout, so it keeps the vertices it was copied with.
  EXPECT_EQ(verticesOf(mStream->getControlFrame(1).shapeAt(1)),
            verticesOf(mStream->getControlFrame(0).shapeAt(1)));

  // Moves the player away from 7, so a seek back to 7 can come only from the paste record.
  mClip.player().standAt(3);
  mClip.player().clearSeeks();
  mController.undo();
  EXPECT_EQ(2, mStream->getControlFrameCount());
  ASSERT_FALSE(mClip.player().seeks().empty());
  // Only the last seek is compared, since removing the child first seeks to the player's own frame
  // without waiting. The one to the recorded frame follows, and it waits.
  EXPECT_EQ((ScriptedPlayer::Seek{7, true, true}), mClip.player().seeks().back());
  mController.redo();
  EXPECT_EQ(3, mStream->getControlFrameCount());
  // Redo puts the same node back, still at frame 7.
  EXPECT_EQ(7, mStream->getControlFrame(0).getFrameIndex());
}

}  // namespace
}  // namespace marquelle::app::models
