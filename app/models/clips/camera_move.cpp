/*
 * Supplies the answers for moves without a rolling-shutter model, so that such a move implements
 * only rotations and focal length.
 */
#include "app/models/clips/camera_move.h"

namespace marquelle::app::models {

CameraMove::~CameraMove() = default;

bool CameraMove::getRollingShutterSliceCount(int /*frame*/, int& /*lastSlice*/) { return false; }

core::geometry::Point2<double> CameraMove::correctPoint(
    int /*frame*/, const core::geometry::Point2<double>& point) {
  return point;
}

}  // namespace marquelle::app::models
