/*
 * Adds, converts and removes shapes through StreamNode, which applies each change to the stream's
 * control frames and names the shape by its index in the list. The creating commands remember the
 * index addShape() returned and undo by removing that shape. Converting and deleting keep the
 * record removeShape() returns and hand it to insertShapes() to put the shapes back. A negative
 * index from either stream call means nothing was placed, and the command throws.
 */
#include "app/models/commands/shape_commands.h"

#include <string>

#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/stream_undo_records.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

using core::exception::throwUnless;

framework::BaseSubject* ShapeEditCommand::subject() const { return mStream; }

bool ShapeEditCommand::canAddShapes() const {
  return mStream->getVideoClipModel() != nullptr && mStream->getControlFrameCount() > 0;
}

framework::CommandPtr CreateRectangleCmd::clone() const {
  return std::make_shared<CreateRectangleCmd>(*this);
}

QString CreateRectangleCmd::name() const { return QObject::tr("Create Rectangle"); }

bool CreateRectangleCmd::canExecute() { return canAddShapes() && isExecutable(); }

bool CreateRectangleCmd::canUndo() { return isExecuted(); }

void CreateRectangleCmd::setRectangle(const core::geometry::Rectangle<int>& rectangle) {
  mRectangle = rectangle;
  // Without this flag doExecute() would replace the rectangle by the centred default.
  mRectangleGiven = true;
}

int CreateRectangleCmd::doExecute() {
  StreamNode& stream = getStream();
  if (!mRectangleGiven) {
    VideoClipModel* clip = stream.getVideoClipModel();
    throwUnless(clip != nullptr, "Create Rectangle: the stream has no clip");
    const int w = clip->getFrameWidth();
    const int h = clip->getFrameHeight();
    // Integer division rounds each value down: a 5 by 3 frame gives corner (1, 0) and size 2 by 1.
    // The result then counts as given, so a redo places the same rectangle without asking the clip
    // again.
    mRectangle = core::geometry::Rectangle<int>(w / 4, h / 4, w / 2, h / 2);
    mRectangleGiven = true;
  }
  mShapeIndex = stream.addShape(RectangleSubject(mRectangle));
  throwUnless(mShapeIndex >= 0, "Create Rectangle: the stream has no control frame");
  return Executed;
}

int CreateRectangleCmd::doUndo() {
  // Relies on the shape still standing at the index that doExecute() got.
  getStream().removeShape(mShapeIndex);
  return Undone;
}

framework::CommandPtr CreatePolygonCmd::clone() const {
  return std::make_shared<CreatePolygonCmd>(*this);
}

QString CreatePolygonCmd::name() const { return QObject::tr("Create Polygon"); }

bool CreatePolygonCmd::canExecute() {
  return canAddShapes() && isExecutable() && mVertices.size() >= 3;
}

bool CreatePolygonCmd::canUndo() { return isExecuted(); }

int CreatePolygonCmd::doExecute() {
  mShapeIndex = getStream().addShape(PolygonSubject(mVertices));
  throwUnless(mShapeIndex >= 0, "Create Polygon: the stream has no control frame");
  return Executed;
}

int CreatePolygonCmd::doUndo() {
  getStream().removeShape(mShapeIndex);
  return Undone;
}

// Leaving the record out matters: doExecute() takes a present record as a redo, so a clone that
// had one would swap shapes and convert nothing.
ConvertRectangleToQuad::ConvertRectangleToQuad(const ConvertRectangleToQuad& other)
    : ShapeEditCommand(other), mShapeIndex(other.mShapeIndex) {}

framework::CommandPtr ConvertRectangleToQuad::clone() const {
  return std::make_shared<ConvertRectangleToQuad>(*this);
}

QString ConvertRectangleToQuad::name() const { return QObject::tr("Convert Rectangle to Polygon"); }

RectangleSubject* ConvertRectangleToQuad::getRectangle() const {
  StreamNode& stream = getStream();
  if (stream.getControlFrameCount() == 0) return nullptr;
  // Only the first control frame is looked at; doExecute() tests the others before it changes the
  // stream.
  ControlFrameNode& first = stream.getControlFrame(0);
  if (mShapeIndex < 0 || mShapeIndex >= first.getShapeCount()) return nullptr;
  return dynamic_cast<RectangleSubject*>(first.getShape(mShapeIndex).get());
}

bool ConvertRectangleToQuad::canExecute() {
  return mShapeIndex >= 0 && mShapeIndex < getStream().getShapeCount() && isExecutable() &&
         getRectangle() != nullptr;
}

bool ConvertRectangleToQuad::canUndo() { return isExecuted() && mReverser != nullptr; }

int ConvertRectangleToQuad::doExecute() {
  // A record here means the conversion was undone: it holds the polygons, which are swapped in
  // again.
  if (mReverser) {
    swapShapes();
    return Executed;
  }
  StreamNode& stream = getStream();
  const RectangleSubject* rectangle = getRectangle();
  throwUnless(rectangle != nullptr, "Convert Rectangle to Polygon: shape " +
                                        std::to_string(mShapeIndex) + " is no rectangle");
  // Every control frame must hold a rectangle at the index before anything is added.
  for (int i = 1; i < stream.getControlFrameCount(); ++i) {
    ControlFrameNode& frame = stream.getControlFrame(i);
    throwUnless(mShapeIndex < frame.getShapeCount() &&
                    dynamic_cast<RectangleSubject*>(frame.getShape(mShapeIndex).get()) != nullptr,
                "Convert Rectangle to Polygon: control frame " + std::to_string(i) +
                    " has no rectangle at shape " + std::to_string(mShapeIndex));
  }
  // Each control frame first gets a polygon from the first frame's rectangle; the loop below then
  // gives the later frames the corners of their own.
  const int added = stream.addShape(PolygonSubject(*rectangle));
  for (int i = 1; i < stream.getControlFrameCount(); ++i) {
    ControlFrameNode& frame = stream.getControlFrame(i);
    auto* own = dynamic_cast<RectangleSubject*>(frame.getShape(mShapeIndex).get());
    auto* polygon = added < frame.getShapeCount()
                        ? dynamic_cast<PolygonSubject*>(frame.getShape(added).get())
                        : nullptr;
    if (own == nullptr || polygon == nullptr) {
      // The polygons added go again: the stream stays as it was.
      stream.removeShape(added);
      throw core::exception::Exception("Convert Rectangle to Polygon: control frame " +
                                       std::to_string(i) + " does not match the first");
    }
    polygon->setFromRectangle(*own);
  }
  mReverser = stream.removeShape(mShapeIndex);
  // This index counts the rectangle as still present, which is what swapShapes() needs, as it
  // inserts before it removes. With a rectangle at 0 and a hexagon at 1, the polygon is added at 2
  // and moves to 1 once the rectangle is gone. Undo puts the rectangle back at 0, the polygon is
  // at 2 again, and 2 is removed.
  mShapeIndex = added;
  return Executed;
}

int ConvertRectangleToQuad::doUndo() {
  swapShapes();
  return Undone;
}

void ConvertRectangleToQuad::swapShapes() {
  StreamNode& stream = getStream();
  // Inserting comes first, so a record that does not fit throws while the shapes in place are
  // untouched.
  const int index = stream.insertShapes(*mReverser);
  throwUnless(index >= 0,
              "Convert Rectangle to Polygon: the kept shapes no longer fit the "
              "stream at shape " +
                  std::to_string(mReverser->mShapeIndex));
  std::shared_ptr<ShapeRemovalReverser> removed = stream.removeShape(mShapeIndex);
  mReverser = std::move(removed);
  // Record and index change roles together: the record now holds the shapes just taken out, and
  // the index names those just put in, ready for the next swap in the other direction.
  mShapeIndex = index;
}

DeleteShapeCmd::DeleteShapeCmd(StreamNode& stream) : NodeCommand(stream), mStream(&stream) {}

DeleteShapeCmd::DeleteShapeCmd(const DeleteShapeCmd& other)
    : NodeCommand(other), mStream(other.mStream), mShapeIndex(other.mShapeIndex) {}

framework::CommandPtr DeleteShapeCmd::clone() const {
  return std::make_shared<DeleteShapeCmd>(*this);
}

QString DeleteShapeCmd::name() const { return QObject::tr("Delete Shape"); }

bool DeleteShapeCmd::canExecute() {
  // The index starts at -1, so the command is refused until setShapeIndex() has given one inside
  // the list.
  return NodeCommand::canExecute() && mShapeIndex >= 0 && mShapeIndex < mStream->getShapeCount();
}

bool DeleteShapeCmd::canUndo() { return NodeCommand::canUndo() && mReverser != nullptr; }

int DeleteShapeCmd::doExecute() {
  // A redo comes through here too and replaces the record with a fresh one.
  mReverser = mStream->removeShape(mShapeIndex);
  return Executed;
}

int DeleteShapeCmd::doUndo() {
  throwUnless(mReverser != nullptr, "DeleteShapeCmd::doUndo has no reverser");
  // The record is kept after the undo, and the next removal overwrites it.
  throwUnless(mStream->insertShapes(*mReverser) >= 0,
              "Delete Shape: the removed shapes no longer fit the stream at shape " +
                  std::to_string(mReverser->mShapeIndex));
  return Undone;
}

}  // namespace marquelle::app::models::commands
