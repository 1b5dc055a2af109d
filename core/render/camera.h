#pragma once

// The output frame of a render: its width and height in pixels and its pixel aspect ratio. The
// render camera (render_camera.h) joins it with the output frames. A plain value, copied freely
// before a render starts and only read while it runs.

#include <ostream>

#include "core/geometry/point2.h"

namespace marquelle::core::movie {
class VideoTrack;
}

namespace marquelle::core::render {

class Camera {
 public:
  Camera(int width, int height, double pixelAspectRatio);
  // The track's width, height and pixel aspect ratio.
  explicit Camera(const movie::VideoTrack& track);
  Camera(const Camera&) = default;
  Camera& operator=(const Camera&) = default;
  virtual ~Camera();

  // The camera has no lens distortion: the point comes back unchanged.
  virtual geometry::Point2<double> mapToIdeal(const geometry::Point2<double>& point) const;

  int getWidth() const { return mWidth; }
  int getHeight() const { return mHeight; }
  double getPixelAspectRatio() const { return mPixelAspectRatio; }

 private:
  int mWidth;
  int mHeight;
  double mPixelAspectRatio;  // width of a pixel divided by its height
};

std::ostream& operator<<(std::ostream& out, const Camera& camera);

}  // namespace marquelle::core::render
