#pragma once

// ConditionedClipNode: the node of a conditioned (exposure-balanced) copy of an analysed clip. It
// keeps a copy of the source clip and of the analysis results it was made from, and the frame
// conditioner that will write the conditioned frames; until a written clip exists it shows its
// copy of the source, which follows the analysis's results whenever they are replaced. Writing,
// its streams and its properties are not built yet. GUI thread only.

#include <memory>

#include "app/models/base_movie_node.h"
#include "core/clip/analysis_results.h"
#include "core/clip/frame_conditioner.h"

namespace marquelle::app::models {

class VideoClip;

class ConditionedClipNode : public BaseMovieNode {
  Q_OBJECT

 public:
  // For reading: no source, results or conditioner.
  ConditionedClipNode();
  // Copies the source clip (VideoClipModel::clone) and the results.
  ConditionedClipNode(VideoClipModel& source, const core::clip::AnalysisResults& results,
                      const std::shared_ptr<core::clip::FrameConditioner>& conditioner);
  ~ConditionedClipNode() override;

  // The written clip once there is one, else the copy of the source.
  VideoClipModel* getVideoClipModel() override;
  const core::clip::AnalysisResults& getAnalysisResults() const { return mAnalysisResults; }
  const std::shared_ptr<core::clip::FrameConditioner>& getFrameConditioner() const {
    return mFrameConditioner;
  }

 private:
  std::unique_ptr<VideoClipModel> mSourceVideoClipModel;
  std::unique_ptr<VideoClip> mVideoClipModel;
  core::clip::AnalysisResults mAnalysisResults;
  std::shared_ptr<core::clip::FrameConditioner> mFrameConditioner;
};

}  // namespace marquelle::app::models
