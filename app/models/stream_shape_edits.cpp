// The edits of a stream's shapes and vertices: each applies to every control frame, so that the
// stream's shape layout stays the same in all of them.

#include "app/models/control_frame_node.h"
#include "app/models/stream_node.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {

// Control frame 0 answers for the whole stream, since the edits here keep the layout equal in all
// of them. A stream without control frames has no shapes.
int StreamNode::getShapeCount() const {
  return getControlFrameCount() == 0 ? 0 : getControlFrame(0).getShapeCount();
}

int StreamNode::getVertexCount(int shape) const {
  return getControlFrameCount() == 0 ? 0 : getControlFrame(0).shapeAt(shape).getVertexCount();
}

// The count is tested first, so control frame 0 is not asked for in an empty stream.
bool StreamNode::canEditVertices(int shape) const {
  return getControlFrameCount() > 0 && getControlFrame(0).shapeAt(shape).canEditVertices();
}

bool StreamNode::canRemoveVertex(int shape) const {
  return getControlFrameCount() > 0 && getControlFrame(0).shapeAt(shape).canRemoveVertex();
}

// Returns the new shape's index, or -1 without control frames. If each control frame held two
// shapes, each now holds three and the result is 2.
int StreamNode::addShape(const ShapeSubject& shape) {
  const int count = getControlFrameCount();
  if (count == 0) return -1;
  for (int i = 0; i < count; ++i) getControlFrame(i).addShape(shape);
  return getControlFrame(0).getShapeCount() - 1;
}

// Takes the shape out of each control frame and returns the record that insertShapes needs to put
// it back.
std::shared_ptr<ShapeRemovalReverser> StreamNode::removeShape(int shape) {
  const int count = getControlFrameCount();
  // Checked first: a shape taken from some control frames only would break the layout.
  for (int i = 0; i < count; ++i) {
    const int shapes = getControlFrame(i).getShapeCount();
    core::exception::throwUnless(shape >= 0 && shape < shapes,
                                 "StreamNode::removeShape, invalid shape index");
  }
  auto record = std::make_shared<ShapeRemovalReverser>();
  record->mShapeIndex = shape;
  for (int i = 0; i < count; ++i) {
    ControlFrameNode& controlFrame = getControlFrame(i);
    // Fetched before the removal, while the index still names this shape. Entry i of the record
    // belongs to control frame i.
    record->mShapes.push_back(controlFrame.getShape(shape));
    controlFrame.removeShape(shape);
  }
  return record;
}

// Undoes removeShape and returns the shape's index, or -1 if the record does not fit. An index
// equal to the shape count is allowed: after removing shape 2 of three, two remain, and 2 puts it
// back at the end.
int StreamNode::insertShapes(const ShapeRemovalReverser& record) {
  const int count = getControlFrameCount();
  if (static_cast<int>(record.mShapes.size()) != count || record.mShapeIndex < 0 ||
      record.mShapeIndex > getShapeCount())
    return -1;
  // A separate pass before the first insertion, so that a refusal leaves all control frames
  // unchanged.
  for (int i = 0; i < count; ++i) {
    if (record.mShapeIndex > getControlFrame(i).getShapeCount()) return -1;
  }
  for (int i = 0; i < count; ++i)
    getControlFrame(i).insertShape(record.mShapeIndex, record.mShapes[static_cast<std::size_t>(i)]);
  return record.mShapeIndex;
}

void StreamNode::insertVertex(int shape, int vertex, double fraction) {
  const int count = getControlFrameCount();
  for (int i = 0; i < count; ++i) getControlFrame(i).getShape(shape)->addVertex(vertex, fraction);
}

// The record keys each removed vertex by its shape, not by control frame number; splitEdge looks
// it up the same way.
std::shared_ptr<VertexRemovalReverser> StreamNode::removeVertex(int shape, int vertex) {
  auto record = std::make_shared<VertexRemovalReverser>();
  record->mShapeIndex = shape;
  record->mVertexIndex = vertex;
  const int count = getControlFrameCount();
  for (int i = 0; i < count; ++i) {
    const ShapeSubjectPtr subject = getControlFrame(i).getShape(shape);
    // Must be read before the removal, after which the index no longer names this vertex.
    record->mVertices[subject] = subject->getVertex(vertex);
    subject->removeVertex(vertex);
  }
  return record;
}

// Undoes removeVertex: the first loop adds a vertex at the recorded index in each control frame,
// the second moves it to its recorded place. The fraction 0.5 is therefore only a temporary
// position.
bool StreamNode::splitEdge(const VertexRemovalReverser& record) {
  const int count = getControlFrameCount();
  if (count == 0 || !canEditVertices(record.mShapeIndex)) return false;
  for (int i = 0; i < count; ++i)
    getControlFrame(i).getShape(record.mShapeIndex)->addVertex(record.mVertexIndex, 0.5);
  for (int i = 0; i < count; ++i) {
    const ShapeSubjectPtr subject = getControlFrame(i).getShape(record.mShapeIndex);
    // Found only if the control frame still holds the very shape that the vertex was taken from.
    const auto found = record.mVertices.find(subject);
    if (found == record.mVertices.end()) return false;
    subject->setVertex(record.mVertexIndex, found->second);
  }
  return true;
}

}  // namespace marquelle::app::models
