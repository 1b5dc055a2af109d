// How a stream reads at a clip frame: its control frame there, or the shapes interpolated between
// the control frames around it.

#include <cmath>

#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/interpolated_frame.h"
#include "app/models/nodes/stream_node.h"
#include "core/exception/exception.h"
#include "core/geometry/curve_interpolator.h"

namespace marquelle::app::models {

using core::geometry::Point2;

// Looks for a control frame first, so the interpolation runs only for a frame strictly between two
// control frames. The caller owns neither possible result: one is a child of the stream, the other
// belongs to mInterpolatedFrame.
BaseStreamFrame* StreamNode::getStreamFrame(int frame) {
  if (ControlFrameNode* controlFrame = findControlFrameAt(frame)) return controlFrame;
  const int count = getControlFrameCount();
  // The empty check has to come first, because the comparisons after it read the first and the
  // last child. With control frames at 10 and 20, frames 9 and 21 both give null.
  if (count == 0 || frame < getControlFrame(0).getFrameIndex() ||
      frame > getControlFrame(count - 1).getFrameIndex())
    return nullptr;
  VideoClipModel* clip = getVideoClipModel();
  // One per stream, and per clip: a stream moved under another clip must not keep the old one.
  if (!mInterpolatedFrame || mInterpolatedFrame->getVideoClipModel() != clip)
    mInterpolatedFrame = std::make_unique<InterpolatedFrame>(clip);
  // Set before the shapes are computed, so the index is the new one even when the shapes stay as
  // they were.
  mInterpolatedFrame->setFrameIndex(frame);
  updateInterpolatedFrame(frame);
  return mInterpolatedFrame.get();
}

void StreamNode::updateInterpolatedFrame(int frame) {
  // Gathered in a local list and handed over only once complete, so an exception half way leaves
  // the interpolated frame's shapes untouched.
  std::vector<ShapeSubjectPtr> shapes;
  const int count = getControlFrameCount();
  // The spline needs three control frames here; with two, the cubic method takes the linear path.
  if (mInterpolationMethod == Linear || (mInterpolationMethod == CubicSplines && count < 3)) {
    const int previous = findBoundingControlFrames(frame);
    interpolateShapes(frame, getControlFrame(previous), getControlFrame(previous + 1), shapes);
    mInterpolatedFrame->setShapes(shapes);
  } else if (mInterpolationMethod == CubicSplines) {
    try {
      cubicInterpolateShapes(frame, shapes);
      mInterpolatedFrame->setShapes(shapes);
    } catch (const core::exception::Exception&) {
      // The frame keeps the shapes of its last computation.
    }
  }
}

// Walks up the control frames, relying on their ascending order. With control frames at 10 and 20,
// frame 15 stops at i = 1 and gives 0. Frame 20 would run past the end and throw, so
// getStreamFrame must answer exact hits itself.
int StreamNode::findBoundingControlFrames(int frame) const {
  const int count = getControlFrameCount();
  const ControlFrameNode* previous = nullptr;
  const ControlFrameNode* next = count > 0 ? &getControlFrame(0) : nullptr;
  int i = 0;
  while (next != nullptr && next->getFrameIndex() <= frame && i < count) {
    previous = next;
    ++i;
    next = i < count ? &getControlFrame(i) : nullptr;
  }
  core::exception::throwUnless(previous != nullptr && next != nullptr,
                               "StreamNode - failed to find bounding control frames");
  return i - 1;
}

void StreamNode::interpolateShapes(int frame, ControlFrameNode& previous, ControlFrameNode& next,
                                   std::vector<ShapeSubjectPtr>& shapes) {
  shapes.clear();
  std::vector<ShapeSubjectPtr> from;
  std::vector<ShapeSubjectPtr> to;
  previous.getShapes(from);
  next.getShapes(to);
  // The cast keeps this from being an integer division: frame 13 between 10 and 20 gives 0.3, not
  // 0. The divisor is not zero because control frames sit at distinct frames.
  const double t = static_cast<double>(frame - previous.getFrameIndex()) /
                   (next.getFrameIndex() - previous.getFrameIndex());
  // Checked before the loop, which indexes both lists by the same k.
  core::exception::throwUnless(
      from.size() == to.size(),
      "StreamNode::interpolateShapes - Control Frames have incompatible ShapeSet sizes");
  for (std::size_t k = 0; k < from.size(); ++k) {
    ShapeSubjectPtr shape = from[k]->clone();
    shapes.push_back(shape);
    core::exception::throwUnless(
        from[k]->isSameShape(*to[k]),
        "StreamNode::interpolateShapes, Control Frames have incompatible Shapes");
    const int vertices = shape->getVertexCount();
    for (int v = 0; v < vertices; ++v) {
      const Point2<int> a = from[k]->getVertex(v);
      const Point2<int> b = to[k]->getVertex(v);
      // Adding 0.5 and taking the floor rounds to the nearest integer for negative values too.
      // From 0 to -4 at t = 0.3 the sum is -0.7, which gives -1; a bare cast would cut it to 0.
      shape->setVertex(v,
                       Point2<int>(static_cast<int>(std::floor((1 - t) * a.mX + t * b.mX + 0.5)),
                                   static_cast<int>(std::floor((1 - t) * a.mY + t * b.mY + 0.5))));
    }
  }
}

// Builds one spline per shape, with a knot at every control frame and one value per vertex. The
// first control frame sets the number of shapes and their vertex counts, and another one that
// differs makes this throw before updateInterpolatedFrame stores anything.
void StreamNode::cubicInterpolateShapes(int frame, std::vector<ShapeSubjectPtr>& shapes) {
  shapes.clear();
  const int count = getControlFrameCount();
  std::vector<ShapeSubjectPtr> first;
  getControlFrame(0).getShapes(first);
  for (std::size_t k = 0; k < first.size(); ++k) {
    ShapeSubjectPtr shape = first[k]->clone();
    shapes.push_back(shape);
    const int vertices = shape->getVertexCount();
    core::geometry::CurveInterpolator spline(count, vertices);
    for (int j = 0; j < count; ++j) {
      ControlFrameNode& controlFrame = getControlFrame(j);
      core::exception::throwUnless(
          controlFrame.getShapeCount() == static_cast<int>(first.size()),
          "StreamNode: cubicInterpolateShapes control frames have incompatible shape set sizes");
      const ShapeSubjectPtr knotShape = controlFrame.getShape(static_cast<int>(k));
      core::exception::throwUnless(knotShape->getVertexCount() == vertices,
                                   "StreamNode: cubicInterpolateShapes shapes are incompatible");
      std::vector<Point2<int>> values;
      for (int v = 0; v < vertices; ++v) values.push_back(knotShape->getVertex(v));
      // The knot sits at the frame index, not at j, so unevenly spaced control frames keep their
      // true distances along the curve.
      spline.setControlPoint(j, controlFrame.getFrameIndex(), values);
    }
    std::vector<Point2<int>> results(static_cast<std::size_t>(vertices));
    spline.evaluate(frame, results);
    for (int v = 0; v < vertices; ++v) shape->setVertex(v, results[static_cast<std::size_t>(v)]);
  }
}

}  // namespace marquelle::app::models
