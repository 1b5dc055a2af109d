#pragma once

// How far a measured inter-frame rotation of a synthetic nodal clip lies from the clip's truth:
// a 9 × 7 grid of pixels of the first frame mapped through the measurement and through the
// truth, compared in pixels of the second frame.

#include <algorithm>
#include <cmath>

#include "core/analyser/inter_frame_rotation.h"
#include "core/analyser/sample_frame_transform.h"
#include "core/geometry/frame_rotation.h"
#include "testing/nodal_clip.h"

namespace marquelle::testing {

struct Reprojection {
  double mSumSquares = 0.0;
  double mMax = 0.0;
  int mCount = 0;
  // Grid points the truth sees but the measurement puts behind the camera.
  int mLost = 0;

  double rms() const { return std::sqrt(mSumSquares / std::max(1, mCount)); }
};

// Adds the grid of frame `from` against frame `from + 1` to the totals; returns the measured
// turn's angle in radians.
inline double addReprojection(const NodalClipSpec& spec, int from,
                              const core::analyser::InterFrameRotation& result,
                              Reprojection& totals) {
  const core::geometry::FrameRotation rotation(core::geometry::FrameRotationCoeffs(
      result.mRotation, std::log(result.mLens.mFocalLength), result.mLens.mZoom));
  const core::analyser::SampleFrameTransform transform(spec.width, spec.height, spec.pixelAspect);
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 9; ++i) {
      const double px = (i + 0.5) * spec.width / 9.0;
      const double py = (j + 0.5) * spec.height / 7.0;
      double qx;
      double qy;
      if (!mapPixel(spec, from, from + 1, px, py, qx, qy)) continue;
      core::geometry::Point2<double> mapped;
      if (!transform.mapPoint(transform.toFrame({px, py}), rotation, mapped)) {
        ++totals.mLost;
        continue;
      }
      const double d2 = (mapped.mX - qx) * (mapped.mX - qx) + (mapped.mY - qy) * (mapped.mY - qy);
      totals.mSumSquares += d2;
      totals.mMax = std::max(totals.mMax, std::sqrt(d2));
      ++totals.mCount;
    }
  }
  return rotation.getAngle();
}

}  // namespace marquelle::testing
