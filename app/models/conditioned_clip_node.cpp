/*
 * Holds a private copy of a source clip and offers it as the node's clip until a written one takes
 * its place.
 */
#include "app/models/conditioned_clip_node.h"

#include "app/models/video_clip.h"

namespace marquelle::app::models {

ConditionedClipNode::ConditionedClipNode() : BaseMovieNode(QString(), QString()) {}

ConditionedClipNode::ConditionedClipNode(
    VideoClipModel& source, const core::clip::AnalysisResults& results,
    const std::shared_ptr<core::clip::FrameConditioner>& conditioner)
    : BaseMovieNode(QString(), QString()),
      mSourceVideoClipModel(source.clone()),
      mAnalysisResults(results),
      mFrameConditioner(conditioner) {}

// Called here because this class's members still exist; they are destroyed before the base
// destructor runs.
ConditionedClipNode::~ConditionedClipNode() { endMovieWork(); }

VideoClipModel* ConditionedClipNode::getVideoClipModel() {
  if (mVideoClipModel) return mVideoClipModel.get();
  // Null for a node built by the default constructor.
  return mSourceVideoClipModel.get();
}

}  // namespace marquelle::app::models
