/*
 * Works out the frame's centre and half extents once, so that each conversion needs only a
 * subtraction and a division per axis.
 */
#include "core/analyser/sample_frame_transform.h"

namespace marquelle::core::analyser {

SampleFrameTransform::SampleFrameTransform(int width, int height, double pixelAspectRatio)
    : mWidth(width),
      mHeight(height),
      mPixelAspectRatio(pixelAspectRatio),
      mFrameAspect(width * pixelAspectRatio / height),
      mCentreX((width - 1) / 2.0),
      mCentreY((height - 1) / 2.0),
      mHalfWidth(width / 2.0),
      mHalfAspectWidth(width * pixelAspectRatio / 2.0) {}

geometry::Point2<double> SampleFrameTransform::toFrame(
    const geometry::Point2<double>& pixel) const {
  // With 160 columns the centre is 79.5, so pixel 0 maps to 79.5 / 80 = 0.99375.
  return geometry::Point2<double>(-(pixel.mX - mCentreX) / mHalfWidth,
                                  -(pixel.mY - mCentreY) / mHalfAspectWidth);
}

}  // namespace marquelle::core::analyser
