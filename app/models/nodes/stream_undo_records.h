#pragma once

// The undo records of a stream's operations, which the commands that called them keep and hand
// back to the inverse operation (StreamNode::undoPaste, insertShapes, splitEdge). Plain values
// held through std::shared_ptr; the shapes they hold stay alive with them. GUI thread only.

#include <map>
#include <vector>

#include "app/framework/base_node.h"
#include "app/models/nodes/shape_subject.h"
#include "core/geometry/point2.h"

namespace marquelle::app::models {

// A pasted control frame: the node pasted, the one it replaced (empty when it replaced none) and
// the frame the paste happened at.
class UndoPasteControlFrame : public framework::BaseNode::PasteReverser {
 public:
  UndoPasteControlFrame(framework::BaseNodePtr pasted, framework::BaseNodePtr replaced, int frame)
      : mPasted(std::move(pasted)), mReplaced(std::move(replaced)), mFrame(frame) {}

  framework::BaseNodePtr mPasted;
  framework::BaseNodePtr mReplaced;
  int mFrame;
};

// A removed shape: each control frame's shape, in control-frame order, and the index it had.
struct ShapeRemovalReverser {
  std::vector<ShapeSubjectPtr> mShapes;
  int mShapeIndex = 0;
};

// A removed vertex: the shape and vertex index, and the vertex each control frame's shape had
// there, by shape.
struct VertexRemovalReverser {
  int mShapeIndex = 0;
  int mVertexIndex = 0;
  std::map<ShapeSubjectPtr, core::geometry::Point2<int>> mVertices;
};

}  // namespace marquelle::app::models
