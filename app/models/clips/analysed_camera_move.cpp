/*
 * Answers a clip's camera questions by turning each row into a source frame number and asking the
 * clip's analysis results for it. The results are the move's own copy, so new ones take effect
 * only through setAnalysisResults, which also makes the clip tell its views.
 */
#include "app/models/clips/analysed_camera_move.h"

#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/video_clip_model.h"

namespace marquelle::app::models {

AnalysedCameraMove::AnalysedCameraMove(VideoClipModel* clip,
                                       const core::clip::AnalysisResults& results)
    : mClip(clip), mAnalysisResults(results) {}

int AnalysedCameraMove::frameNumberOf(int row) const { return mClip->getSourceFrameIndex(row) + 1; }

void AnalysedCameraMove::setAnalysisResults(const core::clip::AnalysisResults& results) {
  core::clip::AnalysisResults renumbered(results);
  // Works on a copy because this may throw; the held results are replaced only afterwards. Fresh
  // frames 1 to 3 put onto held frames 11 to 13 become 11 to 13.
  renumbered.reassignFrameNumbers(mAnalysisResults.getClipFrameIndexes());
  mAnalysisResults = std::move(renumbered);
  emit mClip->transformChanged(0, mClip->getFrameCount());
}

osg::Matrixd AnalysedCameraMove::getRelativeTransform(int from, int to) {
  osg::Matrixd transform;
  if (from == to) return transform;
  core::geometry::Quaternion rotation;
  // When no rotation is found, the quaternion keeps its default, which yields the identity.
  mAnalysisResults.getRelativeRotation(frameNumberOf(from), frameNumberOf(to), rotation);
  osg::Quat quat;
  toOsgQuat(rotation, quat);
  transform.setRotate(quat);
  return transform;
}

osg::Matrixd AnalysedCameraMove::getOriginTransform() { return osg::Matrixd(); }

double AnalysedCameraMove::getFocalLength(int frame) {
  return mAnalysisResults.getFocalLengthModel().getFocalLength(
      mClip->getFrameSequence().valueAt(frame) + 1);
}

bool AnalysedCameraMove::getRollingShutterSliceCount(int frame, int& lastSlice) {
  const int frameNumber = frameNumberOf(frame);
  if (!mAnalysisResults.hasRollingShutterRotation(frameNumber)) return false;
  // Slices count from 0, so a model of 8 slices gives 7.
  lastSlice = mAnalysisResults.getRollingShutterRotation(frameNumber).getSliceCount() - 1;
  return true;
}

core::geometry::Point2<double> AnalysedCameraMove::correctPoint(
    int frame, const core::geometry::Point2<double>& point) {
  return mAnalysisResults.correctPoint(frameNumberOf(frame), point);
}

std::ostream& operator<<(std::ostream& out, const AnalysedCameraMove& move) {
  return move.getAnalysisResults().printFrameRotations(out);
}

}  // namespace marquelle::app::models
