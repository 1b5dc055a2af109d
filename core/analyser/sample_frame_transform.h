#pragma once

// Pixel positions of a frame against its normalised frame coordinates: origin at the frame
// centre, x growing to the left, y upwards, half the frame width one unit on both axes (y
// corrected by the pixel aspect ratio). The sampler builds one for the previous frame of a pair,
// turns its sample pixels into frame coordinates with it and maps every sample into the current
// frame through it for each candidate rotation, so it is a handful of constants and no more.

#include "core/geometry/frame_rotation.h"
#include "core/geometry/point2.h"

namespace marquelle::core::analyser {

class SampleFrameTransform {
 public:
  SampleFrameTransform(int width, int height, double pixelAspectRatio);

  // X = -2 (x - (W - 1) / 2) / W, Y = -2 (y - (H - 1) / 2) / (W A).
  geometry::Point2<double> toFrame(const geometry::Point2<double>& pixel) const;
  // (-X W / 2 + (W - 1) / 2, -Y W A / 2 + (H - 1) / 2). Inline, as mapPoint: the sampling cost
  // maps every sample through them for every evaluation.
  geometry::Point2<double> toPixel(const geometry::Point2<double>& frame) const {
    return geometry::Point2<double>(-frame.mX * mHalfWidth + mCentreX,
                                    -frame.mY * mHalfAspectWidth + mCentreY);
  }

  // Maps a point in frame coordinates of the previous frame through the rotation and writes its
  // pixel position in the current frame (of the same size); returns false, leaving out alone,
  // when the point falls behind the camera.
  bool mapPoint(const geometry::Point2<double>& point, const geometry::FrameRotation& rotation,
                geometry::Point2<double>& out) const {
    geometry::Point2<double> mapped;
    if (!rotation.mapPoint(point, mapped)) return false;
    out = toPixel(mapped);
    return true;
  }

  int getWidth() const { return mWidth; }
  int getHeight() const { return mHeight; }
  double getPixelAspectRatio() const { return mPixelAspectRatio; }
  // Width times pixel aspect ratio over height.
  double getFrameAspect() const { return mFrameAspect; }

 private:
  int mWidth;
  int mHeight;
  double mPixelAspectRatio;
  double mFrameAspect;
  double mCentreX;
  double mCentreY;
  double mHalfWidth;
  double mHalfAspectWidth;
};

}  // namespace marquelle::core::analyser
