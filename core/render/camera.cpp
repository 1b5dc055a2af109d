/*
 * Builds the output frame's description from plain numbers or from a video track, whose size and
 * pixel aspect ratio are read at construction, so the camera keeps no link to the track.
 */
#include "core/render/camera.h"

#include "core/movie/video_track.h"

namespace marquelle::core::render {

Camera::Camera(int width, int height, double pixelAspectRatio)
    : mWidth(width), mHeight(height), mPixelAspectRatio(pixelAspectRatio) {}

Camera::Camera(const movie::VideoTrack& track)
    : Camera(track.getWidth(), track.getHeight(), track.getPixelAspectRatio()) {}

Camera::~Camera() = default;

// Virtual, so a derived camera can map the point elsewhere.
geometry::Point2<double> Camera::mapToIdeal(const geometry::Point2<double>& point) const {
  return point;
}

std::ostream& operator<<(std::ostream& out, const Camera& camera) {
  return out << "Camera(" << camera.getWidth() << "x" << camera.getHeight() << ", pixel aspect "
             << camera.getPixelAspectRatio() << ")";
}

}  // namespace marquelle::core::render
