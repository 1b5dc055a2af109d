#pragma once

// The shape commands of a stream: Create Rectangle, Create Polygon, Convert Rectangle to Polygon
// and Delete Shape act on every control frame of the stream at once (the stream's shape layout
// stays the same in all of them). Undoable: the removals keep the removed shapes in their
// records, which undo and redo put back. A record that no longer fits the stream, or a shape of
// another kind than expected, ends the command with a message naming what did not fit, and the
// stream stays as it was. GUI thread only; the stream belongs to its tree.

#include <memory>
#include <vector>

#include "app/framework/command.h"
#include "app/framework/node_command.h"
#include "core/geometry/point2.h"
#include "core/geometry/rectangle.h"

namespace marquelle::app::models {
class RectangleSubject;
class StreamNode;
struct ShapeRemovalReverser;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

// A command on the shapes of one stream, its subject.
class ShapeEditCommand : public framework::Command {
 public:
  explicit ShapeEditCommand(StreamNode& stream) : mStream(&stream) {}
  framework::BaseSubject* subject() const override;
  StreamNode& getStream() const { return *mStream; }

 protected:
  ShapeEditCommand(const ShapeEditCommand& other) : Command(other), mStream(other.mStream) {}
  // The stream has a clip and at least one control frame.
  bool canAddShapes() const;

 private:
  StreamNode* mStream;
};

// "Create Rectangle": the given rectangle, else the centred one of half the frame size.
class CreateRectangleCmd : public ShapeEditCommand {
 public:
  using ShapeEditCommand::ShapeEditCommand;
  CreateRectangleCmd(const CreateRectangleCmd&) = default;
  framework::CommandPtr clone() const override;
  QString name() const override;
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

  void setRectangle(const core::geometry::Rectangle<int>& rectangle);
  const core::geometry::Rectangle<int>& getRectangle() const { return mRectangle; }

 private:
  core::geometry::Rectangle<int> mRectangle;
  bool mRectangleGiven = false;
  int mShapeIndex = -1;
};

// "Create Polygon": needs three vertices.
class CreatePolygonCmd : public ShapeEditCommand {
 public:
  using ShapeEditCommand::ShapeEditCommand;
  CreatePolygonCmd(const CreatePolygonCmd&) = default;
  framework::CommandPtr clone() const override;
  QString name() const override;
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

  void setVertices(const std::vector<core::geometry::Point2<int>>& vertices) {
    mVertices = vertices;
  }

 private:
  std::vector<core::geometry::Point2<int>> mVertices;
  int mShapeIndex = -1;
};

// "Convert Rectangle to Polygon": the rectangle at the shape index of every control frame becomes
// a polygon of its own corners, last in the shape list.
class ConvertRectangleToQuad : public ShapeEditCommand {
 public:
  using ShapeEditCommand::ShapeEditCommand;
  // The same stream, state and index; no record.
  ConvertRectangleToQuad(const ConvertRectangleToQuad& other);
  framework::CommandPtr clone() const override;
  QString name() const override;
  // Executable, an index inside the shape list, a rectangle there.
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

  void setShapeIndex(int index) { mShapeIndex = index; }
  int getShapeIndex() const { return mShapeIndex; }
  // The first control frame's rectangle at the index, or null.
  RectangleSubject* getRectangle() const;

 private:
  // Puts the kept shapes back and takes out the others; throws, changing nothing, when the kept
  // ones no longer fit.
  void swapShapes();

  std::shared_ptr<ShapeRemovalReverser> mReverser;
  int mShapeIndex = 0;
};

// "Delete Shape"
class DeleteShapeCmd : public framework::NodeCommand {
 public:
  explicit DeleteShapeCmd(StreamNode& stream);
  // The same stream, state and index; no record.
  DeleteShapeCmd(const DeleteShapeCmd& other);
  framework::CommandPtr clone() const override;
  QString name() const override;
  // The node command's test and an index inside the shape list.
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  // Throws "DeleteShapeCmd::doUndo has no reverser" before a removal, and a message naming the
  // shape when its record no longer fits the stream.
  int doUndo() override;

  void setShapeIndex(int index) { mShapeIndex = index; }

 private:
  StreamNode* mStream;
  std::shared_ptr<ShapeRemovalReverser> mReverser;
  int mShapeIndex = -1;
};

}  // namespace marquelle::app::models::commands
