// The shape and vertex commands of a stream, through the controller: every control frame keeps
// the same shape layout, undo and redo alternate exactly, and a record that no longer fits the
// stream ends the command with a message, the stream as it was.

#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/models/commands/edit_shape_cmd.h"
#include "app/models/commands/shape_commands.h"
#include "app/models/commands/vertex_commands.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/stream_node.h"
#include "core/exception/exception.h"
#include "testing/scripted_clip.h"
#include "testing/signal_log.h"

namespace marquelle::app::models::commands {
namespace {

using core::geometry::Point2;
using core::geometry::Rectangle;
using framework::Command;
using framework::CommandPtr;
using Points = std::vector<Point2<int>>;

// A fresh clone of the node's command of exactly this type, so tests never run the registered
// prototype itself. EXPECT is used because ASSERT needs a function returning void; a missing
// command is reported and null returned.
template <class Kind>
std::shared_ptr<Kind> prototype(framework::BaseSubject& node) {
  Command* found = node.findCommand([](const Command& c) { return typeid(c) == typeid(Kind); });
  EXPECT_NE(nullptr, found) << typeid(Kind).name();
  return found == nullptr ? nullptr : std::dynamic_pointer_cast<Kind>(found->clone());
}

// Six corners shifted right by the offset. The closing edge, from vertex 5 at (-10, 10) to vertex
// 0 at (0, 0), lets the tests cover an edge that wraps round the end of the list.
Points hexagon(int offset) {
  return {{offset, 0},       {offset + 20, 0},  {offset + 30, 10},
          {offset + 20, 20}, {offset, 20},      {offset - 10, 10}};
}

// A stream with control frames at 0 and 10 of a 1920 × 1080 clip.
class ShapeCommands : public ::testing::Test {
 protected:
  // The stream needs a parent with a clip, or the create commands are refused. The log collects
  // the controller's error messages, so an empty log at the end of a test means that no command
  // reported a failure.
  void SetUp() override {
    mParent->addChild(mStream);
    for (int frame : {0, 10}) mStream->addChild(std::make_shared<ControlFrameNode>(frame));
    mLog.watch(&mController, &framework::Controller::errorOccured, "error",
               [](const CommandPtr&, const QString& message) { return message; });
  }

  // The first argument is the control frame's index, 0 or 1, not its frame number, 0 or 10.
  ShapeSubject& shape(int frame, int s) {
    return *mStream->getControlFrame(frame).getShape(s);
  }
  // The kinds of the shapes of every control frame, "R" rectangle, "P<vertices>" polygon.
  std::string layout() {
    // A bar closes each control frame, so two frames without shapes read "| | ".
    std::string text;
    for (int c = 0; c < mStream->getControlFrameCount(); ++c) {
      ControlFrameNode& frame = mStream->getControlFrame(c);
      for (int s = 0; s < frame.getShapeCount(); ++s) {
        ShapeSubject& one = *frame.getShape(s);
        text += dynamic_cast<RectangleSubject*>(&one) != nullptr
                    ? "R"
                    : "P" + std::to_string(one.getVertexCount());
        text += " ";
      }
      text += "| ";
    }
    return text;
  }
  // Takes one shape for each control frame, in order, so the list must be at least as long as the
  // stream has control frames. It goes past the stream's own addShape(), which lets a test give
  // the frames different shapes and even different layouts.
  void addToEach(const std::vector<ShapeSubjectPtr>& perFrame) {
    for (int c = 0; c < mStream->getControlFrameCount(); ++c) {
      mStream->getControlFrame(c).addShape(*perFrame[static_cast<std::size_t>(c)]);
    }
  }

  // Declared before the parent node that points to it, so it is destroyed after that node.
  marquelle::testing::ScriptedClip mClip{20, 1920, 1080};
  framework::Controller mController{20};
  std::shared_ptr<marquelle::testing::ClipNode> mParent =
      std::make_shared<marquelle::testing::ClipNode>(&mClip, "clip");
  std::shared_ptr<StreamNode> mStream = std::make_shared<StreamNode>(StreamNode::Linear);
  marquelle::testing::SignalLog mLog;
};

// The 5 by 3 clip shows the rounding down: 5/4 is 1, 3/4 is 0, 5/2 is 2 and 3/2 is 1.
TEST_F(ShapeCommands, CreateRectangleCentresHalfTheFrame) {
  const struct {
    int width;
    int height;
    Rectangle<int> expected;
  } cases[] = {{1920, 1080, {480, 270, 960, 540}}, {5, 3, {1, 0, 2, 1}}};
  for (const auto& c : cases) {
    marquelle::testing::ScriptedClip clip(20, c.width, c.height);
    auto parent = std::make_shared<marquelle::testing::ClipNode>(&clip, "sized");
    auto stream = std::make_shared<StreamNode>(StreamNode::Linear);
    parent->addChild(stream);
    for (int frame : {0, 10}) stream->addChild(std::make_shared<ControlFrameNode>(frame));
    const auto create = prototype<CreateRectangleCmd>(*stream);
    EXPECT_EQ("Create Rectangle", create->name());
    mController.execute(create);
    ASSERT_EQ(Command::Executed, create->getState());
    for (int frame = 0; frame < 2; ++frame) {
      auto* rectangle =
          dynamic_cast<RectangleSubject*>(stream->getControlFrame(frame).getShape(0).get());
      ASSERT_NE(nullptr, rectangle);
      EXPECT_EQ(c.expected, rectangle->getRect());
    }
    mController.undo();
    EXPECT_EQ(0, stream->getShapeCount());
    // The redo must give the same rectangle, checked in the second control frame this time.
    mController.redo();
    auto* back = dynamic_cast<RectangleSubject*>(stream->getControlFrame(1).getShape(0).get());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(c.expected, back->getRect());
  }
  EXPECT_EQ("", mLog.text());
}

TEST_F(ShapeCommands, CreateNeedsControlFramesAClipAndThreeVertices) {
  auto bare = std::make_shared<StreamNode>(StreamNode::Linear);
  mParent->addChild(bare);
  // This stream has a clip through its parent but no control frame to hold a shape.
  EXPECT_FALSE(prototype<CreateRectangleCmd>(*bare)->canExecute());
  const auto polygon = prototype<CreatePolygonCmd>(*mStream);
  EXPECT_EQ("Create Polygon", polygon->name());
  polygon->setVertices({{0, 0}, {5, 5}});
  EXPECT_FALSE(mController.checkCanExecute(polygon));
  polygon->setVertices({{0, 0}, {5, 5}, {0, 9}});
  mController.execute(polygon);
  EXPECT_EQ("P3 | P3 | ", layout());
}

// The two control frames start with different rectangles, which shows that each polygon takes its
// own frame's corners and not those of the first. The hexagon after them makes the change of
// position visible.
TEST_F(ShapeCommands, ConvertReplacesTheRectanglesByTheirOwnCorners) {
  addToEach({std::make_shared<RectangleSubject>(Rectangle<int>(10, 20, 30, 40)),
             std::make_shared<RectangleSubject>(Rectangle<int>(50, 60, 70, 80))});
  addToEach({std::make_shared<PolygonSubject>(hexagon(0)),
             std::make_shared<PolygonSubject>(hexagon(5))});
  const auto convert = prototype<ConvertRectangleToQuad>(*mStream);
  EXPECT_EQ("Convert Rectangle to Polygon", convert->name());
  mController.execute(convert);
  ASSERT_EQ(Command::Executed, convert->getState());
  // The new polygon goes last, so the hexagon moves up to index 0.
  EXPECT_EQ("P6 P4 | P6 P4 | ", layout());
  // Control frame 1 had corner (50, 60) and size 70 by 80, so the opposite corner is (120, 140).
  EXPECT_EQ((Points{{50, 60}, {120, 60}, {120, 140}, {50, 140}}),
            dynamic_cast<PolygonSubject&>(shape(1, 1)).getPolygon());
  mController.undo();
  // Undo returns the rectangle to its old place before the hexagon, not to the end.
  EXPECT_EQ("R P6 | R P6 | ", layout());
  mController.redo();
  EXPECT_EQ("P6 P4 | P6 P4 | ", layout());
  // Shape 0 is a polygon now.
  EXPECT_FALSE(mController.checkCanExecute(prototype<ConvertRectangleToQuad>(*mStream)));
  EXPECT_EQ("", mLog.text());
}

// Control frames that do not share the layout: nothing is added, and the command says why.
TEST_F(ShapeCommands, ConvertOfAMismatchedLayoutFailsWithAMessage) {
  addToEach({std::make_shared<RectangleSubject>(Rectangle<int>(10, 20, 30, 40)),
             std::make_shared<PolygonSubject>(hexagon(0))});
  const auto convert = prototype<ConvertRectangleToQuad>(*mStream);
  mController.execute(convert);
  // The controller turns the exception thrown by doExecute() into this state and an error signal.
  EXPECT_EQ(Command::ExecuteFailed, convert->getState());
  EXPECT_EQ("error(Convert Rectangle to Polygon: control frame 1 has no rectangle at shape 0)",
            mLog.text());
  EXPECT_EQ("R | P6 | ", layout());
}

// An undo whose kept shapes no longer fit the stream: a message, the stream unchanged.
TEST_F(ShapeCommands, UndoOfARecordThatNoLongerFitsFailsWithAMessage) {
  addToEach({std::make_shared<RectangleSubject>(Rectangle<int>(10, 20, 30, 40)),
             std::make_shared<RectangleSubject>(Rectangle<int>(1, 2, 3, 4))});
  const auto remove = prototype<DeleteShapeCmd>(*mStream);
  EXPECT_EQ("Delete Shape", remove->name());
  // The index is still -1 here. After that, 1 lies just past the single shape, and 0 is the only
  // index accepted.
  EXPECT_FALSE(mController.checkCanExecute(remove));
  remove->setShapeIndex(1);
  EXPECT_FALSE(mController.checkCanExecute(remove));
  remove->setShapeIndex(0);
  mController.execute(remove);
  EXPECT_EQ("| | ", layout());
  mController.undo();
  EXPECT_EQ("R | R | ", layout());
  mController.redo();
  // A third control frame: the record holds two shapes.
  mStream->addChild(std::make_shared<ControlFrameNode>(15));
  mController.undo();
  EXPECT_EQ(Command::UndoFailed, remove->getState());
  EXPECT_EQ("error(Delete Shape: the removed shapes no longer fit the stream at shape 0)",
            mLog.text());
  // The new control frame adds its own bar, and the two older ones did not get their rectangles
  // back.
  EXPECT_EQ("| | | ", layout());
  // Before any removal there is nothing to put back.
  const auto unrun = prototype<DeleteShapeCmd>(*mStream);
  // Called directly, since the controller is not needed to show that the command itself throws
  // without a record.
  EXPECT_THROW(unrun->doUndo(), core::exception::Exception);
}

// Vertex 0 is the rectangle's corner and vertex 1 the opposite one. With the corner moved to (10,
// 20) first, (110, 70) gives a size of 100 by 50; measured from the old corner (1, 2) it would be
// 109 by 68.
TEST_F(ShapeCommands, EditShapeMovesTheCornerBeforeTheSize) {
  addToEach({std::make_shared<RectangleSubject>(Rectangle<int>(1, 2, 3, 4)),
             std::make_shared<RectangleSubject>(Rectangle<int>(1, 2, 3, 4))});
  ShapeSubject& rectangle = shape(0, 0);
  const auto edit = prototype<EditShapeCmd>(rectangle);
  EXPECT_EQ("Edit Shape", edit->name());
  edit->setVertices({{0, {10, 20}}, {1, {110, 70}}});
  mController.execute(edit);
  EXPECT_EQ((Rectangle<int>(10, 20, 100, 50)), dynamic_cast<RectangleSubject&>(rectangle).getRect());
  mController.undo();
  EXPECT_EQ((Rectangle<int>(1, 2, 3, 4)), dynamic_cast<RectangleSubject&>(rectangle).getRect());
  const auto outside = prototype<EditShapeCmd>(rectangle);
  // Vertex 2 is outside what a rectangle accepts. The valid move of vertex 0 in the same edit must
  // not be applied either, so the rectangle is compared again after the throw.
  outside->setVertices({{0, {5, 5}}, {2, {9, 9}}});
  EXPECT_FALSE(mController.checkCanExecute(outside));
  EXPECT_THROW(outside->doExecute(), core::exception::Exception);
  EXPECT_EQ((Rectangle<int>(1, 2, 3, 4)), dynamic_cast<RectangleSubject&>(rectangle).getRect());
}

TEST_F(ShapeCommands, InsertVertexInTheMiddleOfAMarkedEdge) {
  addToEach({std::make_shared<PolygonSubject>(hexagon(0)),
             std::make_shared<PolygonSubject>(hexagon(100))});
  std::vector<int> marked;
  // The getter holds a reference to the list, so each case below changes the marks by assigning to
  // it.
  mStream->setVertexGetter([&marked](int, std::vector<int>& vertices) { vertices = marked; });
  const auto none = prototype<AddVertexCmd>(*mStream);
  EXPECT_EQ("Insert Vertex", none->name());
  // Nothing is marked yet, so there is no edge to split.
  EXPECT_FALSE(none->canExecute());
  const struct {
    std::vector<int> marked;
    int index;
    Point2<int> vertex;  // in control frame 0
  } cases[] = {{{2, 3}, 3, {25, 15}}, {{5, 0}, 0, {-5, 5}}, {{0, 5}, 0, {-5, 5}}};
  // The edge from (30, 10) to (20, 20) gets its middle (25, 15) at index 3, between its ends. The
  // closing edge from (-10, 10) to (0, 0) gets (-5, 5) at index 0, whichever end is marked first.
  for (const auto& c : cases) {
    marked = c.marked;
    const auto add = prototype<AddVertexCmd>(*mStream);
    mController.execute(add);
    ASSERT_EQ(Command::Executed, add->getState());
    EXPECT_EQ("P7 | P7 | ", layout());
    EXPECT_EQ(c.vertex, shape(0, 0).getVertex(c.index));
    // The second hexagon lies 100 further right, so its new vertex does too: each frame uses the
    // middle of its own edge.
    EXPECT_EQ((Point2<int>(c.vertex.mX + 100, c.vertex.mY)), shape(1, 0).getVertex(c.index));
    mController.undo();
    EXPECT_EQ(hexagon(0), dynamic_cast<PolygonSubject&>(shape(0, 0)).getPolygon());
  }
  // Vertices 1 and 3 are not neighbours, so they mark no edge.
  marked = {1, 3};
  EXPECT_FALSE(prototype<AddVertexCmd>(*mStream)->canExecute());
}

TEST_F(ShapeCommands, RemoveVertexAndBackAtEachFramesOwnPosition) {
  addToEach({std::make_shared<PolygonSubject>(Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
             std::make_shared<PolygonSubject>(Points{{1, 1}, {11, 1}, {12, 12}, {1, 11}})});
  addToEach({std::make_shared<PolygonSubject>(Points{{0, 0}, {10, 0}, {5, 5}}),
             std::make_shared<PolygonSubject>(Points{{0, 0}, {10, 0}, {5, 5}})});
  // Marks vertex 2 of shape 0 and vertex 1 of shape 1, so the triangle is asked to lose a vertex
  // as well.
  mStream->setVertexGetter([](int s, std::vector<int>& vertices) { vertices = {2 - s}; });
  const auto remove = prototype<RemoveVertexCmd>(*mStream);
  EXPECT_EQ("Remove Vertex", remove->name());
  mController.execute(remove);
  ASSERT_EQ(Command::Executed, remove->getState());
  // The triangle keeps its vertices.
  EXPECT_EQ("P3 P3 | P3 P3 | ", layout());
  mController.undo();
  EXPECT_EQ("P4 P3 | P4 P3 | ", layout());
  // The removed vertex differed between the frames, (12, 12) and (10, 10); undo must return each
  // to its own polygon.
  EXPECT_EQ((Point2<int>(12, 12)), shape(1, 0).getVertex(2));
  EXPECT_EQ((Point2<int>(10, 10)), shape(0, 0).getVertex(2));
  mController.redo();
  EXPECT_EQ("P3 P3 | P3 P3 | ", layout());
  // With an empty getter no vertex is marked, and the command is refused.
  mStream->setVertexGetter({});
  EXPECT_FALSE(prototype<RemoveVertexCmd>(*mStream)->canExecute());
  EXPECT_EQ("", mLog.text());
}

// The last vertex goes back last, at each frame's own position; once the shapes have changed
// so that a record no longer fits, the undo fails with a message and changes nothing.
TEST_F(ShapeCommands, UndoOfRemoveVertexPutsTheLastVertexBackOrFailsWithAMessage) {
  addToEach({std::make_shared<PolygonSubject>(hexagon(0)),
             std::make_shared<PolygonSubject>(hexagon(100))});
  addToEach({std::make_shared<PolygonSubject>(hexagon(200)),
             std::make_shared<PolygonSubject>(hexagon(300))});
  // Vertex 5 is the last of six. After its removal the list has five entries, so undo has to
  // insert at the very end, at index 5.
  mStream->setVertexGetter([](int, std::vector<int>& vertices) { vertices = {5}; });
  const auto remove = prototype<RemoveVertexCmd>(*mStream);
  mController.execute(remove);
  ASSERT_EQ(Command::Executed, remove->getState());
  EXPECT_EQ("P5 P5 | P5 P5 | ", layout());
  mController.undo();
  EXPECT_EQ(Command::Undone, remove->getState());
  EXPECT_EQ(hexagon(0), dynamic_cast<PolygonSubject&>(shape(0, 0)).getPolygon());
  EXPECT_EQ(hexagon(100), dynamic_cast<PolygonSubject&>(shape(1, 0)).getPolygon());
  EXPECT_EQ(hexagon(200), dynamic_cast<PolygonSubject&>(shape(0, 1)).getPolygon());
  EXPECT_EQ(hexagon(300), dynamic_cast<PolygonSubject&>(shape(1, 1)).getPolygon());
  EXPECT_EQ("", mLog.text());

  mController.redo();
  ASSERT_EQ(Command::Executed, remove->getState());
  // Takes another vertex from shape 1 in both control frames, outside the controller. Its polygons
  // now have four vertices, so index 5 lies beyond their end.
  mStream->removeVertex(1, 0);
  mController.undo();
  EXPECT_EQ(Command::UndoFailed, remove->getState());
  EXPECT_EQ("error(Remove Vertex: the removed vertex no longer fits the stream at shape 1, vertex 5)",
            mLog.text());
  // Shape 0 could still take its vertex back but stays at five: the undo restores either all the
  // vertices or none.
  EXPECT_EQ("P5 P4 | P5 P4 | ", layout());
}

}  // namespace
}  // namespace marquelle::app::models::commands
