/*
 * Stores computed shapes and clones one per read; an index outside the list, negative included,
 * throws std::out_of_range.
 */
#include "app/models/nodes/interpolated_frame.h"

namespace marquelle::app::models {

InterpolatedFrame::InterpolatedFrame(VideoClipModel* clip) : mClip(clip) {}

InterpolatedFrame::~InterpolatedFrame() = default;

ShapeSubjectPtr InterpolatedFrame::getShape(int i) {
  return mShapes.at(static_cast<std::size_t>(i))->clone();
}

}  // namespace marquelle::app::models
