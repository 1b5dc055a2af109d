#pragma once

// InterpolatedFrame: the shapes a stream computes for a clip frame between two of its control
// frames. Made and owned by its stream, which overwrites its frame index and shapes for every
// request (so its content is that of the last request), never saved. Every getShape hands out a
// new copy, so a caller may change what it receives without touching the stream. GUI thread only.

#include <vector>

#include "app/models/nodes/base_stream_frame.h"

namespace marquelle::app::models {

class InterpolatedFrame : public BaseStreamFrame {
 public:
  // No shapes, frame index 0.
  explicit InterpolatedFrame(VideoClipModel* clip);
  ~InterpolatedFrame() override;

  int getFrameIndex() const override { return mFrameIndex; }
  void setFrameIndex(int frame) { mFrameIndex = frame; }
  VideoClipModel* getVideoClipModel() override { return mClip; }
  int getShapeCount() const override { return static_cast<int>(mShapes.size()); }
  // A new clone of shape i.
  ShapeSubjectPtr getShape(int i) override;
  void setShapes(const std::vector<ShapeSubjectPtr>& shapes) { mShapes = shapes; }

 private:
  VideoClipModel* mClip;
  std::vector<ShapeSubjectPtr> mShapes;
  int mFrameIndex = 0;
};

}  // namespace marquelle::app::models
