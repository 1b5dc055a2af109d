#pragma once

// The mapping of a frame from normalised frame coordinates to image (pixel) coordinates.
//
// Normalised frame coordinates have their origin at the frame centre; x runs from +1 at the left
// edge to -1 at the right edge (one unit is half the frame width), y uses the same unit and points
// up, from +1/a at the top to -1/a at the bottom, a being the frame aspect ratio (pixel aspect
// ratio × width / height). Image coordinates have pixel (x, y) centred on (x, y), top row first.
// A plain value, built once per frame size and then only read.

#include <cmath>
#include <ostream>

#include "core/geometry/point2.h"

namespace marquelle::core::image {

class FrameToImage {
 public:
  FrameToImage(int width, int height, double pixelAspectRatio)
      : mNegHalfWidth(-width / 2.0),
        mNegHalfHeight(-height / 2.0),
        mCentreX((width - 1) / 2.0),
        mCentreY((height - 1) / 2.0),
        mFrameAspectRatio(pixelAspectRatio * width / height),
        mPixelAspectRatio(pixelAspectRatio) {}

  // ((w - 1)/2 - x·w/2, (h - 1)/2 - a·y·h/2).
  geometry::Point2<double> map(const geometry::Point2<double>& frame) const {
    return geometry::Point2<double>(mCentreX + frame.mX * mNegHalfWidth,
                                    mCentreY + mFrameAspectRatio * frame.mY * mNegHalfHeight);
  }
  geometry::Point2<double> map(double x, double y) const { return map({x, y}); }

  // |x| ≤ 1 and |y| ≤ 1/a.
  bool isWithinFrame(const geometry::Point2<double>& frame) const {
    return std::fabs(frame.mX) <= 1.0 && std::fabs(frame.mY) <= 1.0 / mFrameAspectRatio;
  }

  double getFrameAspectRatio() const { return mFrameAspectRatio; }
  double getPixelAspectRatio() const { return mPixelAspectRatio; }

  friend std::ostream& operator<<(std::ostream& out, const FrameToImage& m) {
    return out << "FrameToImage(" << -2.0 * m.mNegHalfWidth << "x" << -2.0 * m.mNegHalfHeight
               << ", aspect " << m.mFrameAspectRatio << ", pixel aspect " << m.mPixelAspectRatio
               << ")";
  }

 private:
  double mNegHalfWidth;   // -w/2
  double mNegHalfHeight;  // -h/2
  double mCentreX;        // (w-1)/2
  double mCentreY;        // (h-1)/2
  double mFrameAspectRatio;
  double mPixelAspectRatio;
};

}  // namespace marquelle::core::image
