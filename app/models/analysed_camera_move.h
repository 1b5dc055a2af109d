#pragma once

// AnalysedCameraMove: the camera move of a stored clip, read from the clip's analysis results.
// The results key their records by 1-based source frame numbers; a clip row r is asked for as
// the clip's getSourceFrameIndex(r) + 1.
//
// Owned by its clip, which it knows by a plain back pointer and on whose thread (the GUI thread)
// it is used.

#include "app/models/camera_move.h"
#include "core/clip/analysis_results.h"

namespace marquelle::app::models {

class VideoClipModel;

class AnalysedCameraMove : public CameraMove {
 public:
  // Keeps a copy of the results.
  AnalysedCameraMove(VideoClipModel* clip, const core::clip::AnalysisResults& results);

  const core::clip::AnalysisResults& getAnalysisResults() const { return mAnalysisResults; }
  // Keeps a copy of the results, then the clip emits transformChanged over all its rows.
  void setAnalysisResults(const core::clip::AnalysisResults& results);

  // The identity for the same row or a row without an analysed orientation.
  osg::Matrixd getRelativeTransform(int from, int to) override;
  // The identity: the clip's first frame is the reference orientation of its panorama.
  osg::Matrixd getOriginTransform() override;
  // The focal-length model's value at the row's frame; a row outside the clip's frame sequence
  // throws core::exception::Exception (empty message).
  double getFocalLength(int frame) override;

 private:
  VideoClipModel* mClip;
  core::clip::AnalysisResults mAnalysisResults;
};

}  // namespace marquelle::app::models
