#pragma once

// BaseStreamFrame: a stream as seen at one clip frame, the interface through which views, scenes
// and camera moves read streams: the frame index (a row of the clip) and an ordered list of
// shapes whose vertices are pixel coordinates of that frame. Its region is the union of its
// shapes' regions. Kinds: ControlFrameNode (a key frame the user places, a tree node) and
// InterpolatedFrame (what a stream computes between two key frames). GUI thread only.

#include <vector>

#include "app/models/nodes/shape_subject.h"
#include "core/geometry/region/region.h"

namespace marquelle::app::models {

class VideoClipModel;

class BaseStreamFrame {
 public:
  virtual ~BaseStreamFrame();

  virtual int getFrameIndex() const = 0;
  virtual VideoClipModel* getVideoClipModel() = 0;
  virtual int getShapeCount() const = 0;
  // Shape i, 0 ≤ i < getShapeCount(); std::out_of_range otherwise.
  virtual ShapeSubjectPtr getShape(int i) = 0;
  // Appends getShape(i) for every shape in order.
  virtual void getShapes(std::vector<ShapeSubjectPtr>& shapes);

  // The union of the shapes' regions, in list order.
  core::geometry::region::Region getRegion();
};

}  // namespace marquelle::app::models
