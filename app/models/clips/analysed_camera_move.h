#pragma once

// AnalysedCameraMove: the camera move of a stored clip, read from the clip's analysis results.
// The results key their records by 1-based source frame numbers; a clip row r is asked for as
// the clip's getSourceFrameIndex(r) + 1. The clip's first frame is the reference orientation of
// its panorama (the origin is the identity), and a frame without an analysed orientation stands
// turned as the first.
//
// Owned by its clip, which it knows by a plain back pointer and on whose thread (the GUI thread)
// it is used.

#include <ostream>

#include "app/models/clips/camera_move.h"
#include "core/clip/analysis_results.h"

namespace marquelle::app::models {

class VideoClipModel;

class AnalysedCameraMove : public CameraMove {
 public:
  // Keeps a copy of the results.
  AnalysedCameraMove(VideoClipModel* clip, const core::clip::AnalysisResults& results);

  const core::clip::AnalysisResults& getAnalysisResults() const { return mAnalysisResults; }
  // The clip the move belongs to (it is stored with the move).
  VideoClipModel* getClip() const { return mClip; }
  // Takes a copy of the results renumbered onto the clip frames of the results held so far (so
  // that the clip keeps its own numbering), then the clip emits transformChanged over all its
  // rows. Results of another length throw "Cannot reassign frame numbers to a sequence of
  // different length" and change nothing.
  void setAnalysisResults(const core::clip::AnalysisResults& results);

  // The identity for the same row or a row without an analysed orientation.
  osg::Matrixd getRelativeTransform(int from, int to) override;
  // The identity: the clip's first frame is the reference orientation of its panorama.
  osg::Matrixd getOriginTransform() override;
  // The focal-length model's value at the row's frame; a row outside the clip's frame sequence
  // throws core::exception::Exception (empty message).
  double getFocalLength(int frame) override;
  // Whether the row's frame has a rolling-shutter model; then lastSlice is its last slice.
  bool getRollingShutterSliceCount(int frame, int& lastSlice) override;
  // The point of the row's frame moved to where it lies without the frame's rolling shutter.
  core::geometry::Point2<double> correctPoint(int frame,
                                              const core::geometry::Point2<double>& point) override;

 private:
  // The results' frame number of a clip row.
  int frameNumberOf(int row) const;

  VideoClipModel* mClip;
  core::clip::AnalysisResults mAnalysisResults;
};

// The held results' frame rotations, as AnalysisResults::printFrameRotations writes them.
std::ostream& operator<<(std::ostream& out, const AnalysedCameraMove& move);

}  // namespace marquelle::app::models
