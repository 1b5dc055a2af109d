#pragma once

// CameraMove: where the camera of a clip looked at each of its frames, for the views and the
// renderers: the rotation between two frames, the orientation of the clip's origin, the focal
// length of a frame, and the rolling-shutter model of a frame. A stored clip answers it from its
// analysis results (AnalysedCameraMove), a virtual clip from its camera-move node (VirtualClip).
// Frames are clip rows, from 0.
//
// Its twin in the engine is core::render::CameraMove<T> (core/render/camera_move.h), the list of
// frame orientations a render reads; the renderer's move of a stored clip is built from the same
// analysis results as the AnalysedCameraMove here.
//
// Not a Qt object; owned by the clip that hands it out (VideoClipModel::getCameraMove) and used on
// that clip's thread.

#include <osg/Matrixd>

#include "core/geometry/point2.h"

namespace marquelle::app::models {

class CameraMove {
 public:
  virtual ~CameraMove();

  // The rotation that takes frame `from` to frame `to`, as a pure rotation matrix.
  virtual osg::Matrixd getRelativeTransform(int from, int to) = 0;
  // The rotation of the move's origin.
  virtual osg::Matrixd getOriginTransform() = 0;
  virtual double getFocalLength(int frame) = 0;
  // Whether the frame has a rolling-shutter model; then lastSlice is its last slice's index.
  // None here, lastSlice untouched.
  virtual bool getRollingShutterSliceCount(int frame, int& lastSlice);
  // The point corrected for the frame's rolling shutter; unchanged here.
  virtual core::geometry::Point2<double> correctPoint(int frame,
                                                      const core::geometry::Point2<double>& point);

 protected:
  CameraMove() = default;
  CameraMove(const CameraMove&) = default;
  CameraMove& operator=(const CameraMove&) = default;
};

}  // namespace marquelle::app::models
