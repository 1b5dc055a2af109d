/*
 * Converts clip rows to 1-based frame numbers and looks up rotation and focal length in its own
 * copy of the results, which setAnalysisResults() replaces.
 */
#include "app/models/analysed_camera_move.h"

#include "app/models/osg_rotation.h"
#include "app/models/video_clip_model.h"

namespace marquelle::app::models {

AnalysedCameraMove::AnalysedCameraMove(VideoClipModel* clip,
                                       const core::clip::AnalysisResults& results)
    : mClip(clip), mAnalysisResults(results) {}

void AnalysedCameraMove::setAnalysisResults(const core::clip::AnalysisResults& results) {
  mAnalysisResults = results;
  // Emitted after the copy, so directly connected slots that query the move read the new results.
  emit mClip->transformChanged(0, mClip->getFrameCount());
}

osg::Matrixd AnalysedCameraMove::getRelativeTransform(int from, int to) {
  osg::Matrixd transform;
  // A default osg::Matrixd is the identity, so equal rows need no lookup.
  if (from == to) return transform;
  core::geometry::Quaternion rotation;
  mAnalysisResults.getRelativeRotation(mClip->getSourceFrameIndex(from) + 1,
                                       mClip->getSourceFrameIndex(to) + 1, rotation);
  osg::Quat quat;
  toOsgQuat(rotation, quat);
  transform.setRotate(quat);
  return transform;
}

osg::Matrixd AnalysedCameraMove::getOriginTransform() { return osg::Matrixd(); }

double AnalysedCameraMove::getFocalLength(int frame) {
  // A row whose sequence value is 41 reads the model at frame 42.
  return mAnalysisResults.getFocalLengthModel().getFocalLength(
      mClip->getFrameSequence().valueAt(frame) + 1);
}

}  // namespace marquelle::app::models
