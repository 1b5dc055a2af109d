// The edits of a stream's shapes and vertices: each applies to every control frame, so that the
// stream's shape layout stays the same in all of them.

#include <utility>
#include <vector>

#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/stream_node.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {

using core::geometry::Point2;

int StreamNode::getShapeCount() const {
  return getControlFrameCount() == 0 ? 0 : getControlFrame(0).getShapeCount();
}

int StreamNode::getVertexCount(int shape) const {
  return getControlFrameCount() == 0 ? 0 : getControlFrame(0).shapeAt(shape).getVertexCount();
}

bool StreamNode::canEditVertices(int shape) const {
  return getControlFrameCount() > 0 && getControlFrame(0).shapeAt(shape).canEditVertices();
}

bool StreamNode::canRemoveVertex(int shape) const {
  return getControlFrameCount() > 0 && getControlFrame(0).shapeAt(shape).canRemoveVertex();
}

int StreamNode::addShape(const ShapeSubject& shape) {
  const int count = getControlFrameCount();
  if (count == 0) return -1;
  for (int i = 0; i < count; ++i) getControlFrame(i).addShape(shape);
  return getControlFrame(0).getShapeCount() - 1;
}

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
    record->mShapes.push_back(controlFrame.getShape(shape));
    controlFrame.removeShape(shape);
  }
  return record;
}

int StreamNode::insertShapes(const ShapeRemovalReverser& record) {
  const int count = getControlFrameCount();
  if (static_cast<int>(record.mShapes.size()) != count || record.mShapeIndex < 0 ||
      record.mShapeIndex > getShapeCount())
    return -1;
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

std::shared_ptr<VertexRemovalReverser> StreamNode::removeVertex(int shape, int vertex) {
  auto record = std::make_shared<VertexRemovalReverser>();
  record->mShapeIndex = shape;
  record->mVertexIndex = vertex;
  const int count = getControlFrameCount();
  for (int i = 0; i < count; ++i) {
    const ShapeSubjectPtr subject = getControlFrame(i).getShape(shape);
    record->mVertices[subject] = subject->getVertex(vertex);
    subject->removeVertex(vertex);
  }
  return record;
}

bool StreamNode::splitEdge(const VertexRemovalReverser& record) {
  const int count = getControlFrameCount();
  const int shape = record.mShapeIndex;
  const int vertex = record.mVertexIndex;
  if (count == 0 || shape < 0 || vertex < 0) return false;
  // Every frame is checked before any changes, so that a record that no longer fits leaves the
  // stream as it was.
  std::vector<std::pair<ShapeSubjectPtr, Point2<int>>> restored;
  for (int i = 0; i < count; ++i) {
    ControlFrameNode& controlFrame = getControlFrame(i);
    if (shape >= controlFrame.getShapeCount()) return false;
    const ShapeSubject& subject = controlFrame.shapeAt(shape);
    if (!subject.canEditVertices() || vertex > subject.getVertexCount()) return false;
    const ShapeSubjectPtr shared = controlFrame.getShape(shape);
    const auto found = record.mVertices.find(shared);
    if (found == record.mVertices.end()) return false;
    restored.emplace_back(shared, found->second);
  }
  for (const auto& [subject, point] : restored) {
    const int vertices = subject->getVertexCount();
    if (vertex < vertices) {
      subject->addVertex(vertex, 0.5);
      subject->setVertex(vertex, point);
    } else {
      // The removed vertex was the last: a vertex can only be added before another one, so the
      // new one goes before the last and the last moves up to its old place after it.
      subject->addVertex(vertices - 1, 0.5);
      subject->setVertex(vertices - 1, subject->getVertex(vertices));
      subject->setVertex(vertices, point);
    }
  }
  return true;
}

}  // namespace marquelle::app::models
