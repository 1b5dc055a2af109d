#pragma once

// How far measured inter-frame rotations of a synthetic nodal clip lie from the clip's truth:
//  - reprojection: a 9 × 7 grid of pixels of the first frame mapped through the measurement and
//    through the truth, compared in pixels of the second frame;
//  - rotation error: the angle of the turn that takes the measured camera rotation onto the true
//    one (not only the difference of the two angles, so a wrong axis shows as well);
//  - focal-length error of each pair, and of the focal-length model fitted to the whole clip.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/analyser/focal_length_model.h"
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
  const core::geometry::FrameRotation rotation(result.getCoeffs());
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

// The true turn from the camera of frame `from` to that of frame `to`, in the engine's sense:
// its rotation takes a direction seen by the second camera to the direction the first camera
// sees the same point in (A^T · B with A and B the cameras' camera-to-world rotations).
inline Matrix3 trueTurn(const NodalClipSpec& spec, int from, int to) {
  const Matrix3 a = cameraToWorld(spec.poses[from]);
  const Matrix3 b = cameraToWorld(spec.poses[to]);
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[k][i] * b[k][j];
  return r;
}

// Angle in radians of the turn between a measured rotation and a true one.
inline double rotationError(const core::geometry::Quaternion& measured, const Matrix3& truth) {
  // M^T · T, with M's columns the measured images of the unit vectors.
  Matrix3 m{};
  for (int j = 0; j < 3; ++j) {
    const core::geometry::Point3<double> column =
        measured.rotate(core::geometry::Point3<double>(j == 0, j == 1, j == 2));
    m[0][j] = column.mX;
    m[1][j] = column.mY;
    m[2][j] = column.mZ;
  }
  Matrix3 d{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) d[i][j] += m[k][i] * truth[k][j];
  // atan2 of sine and cosine keeps the precision of small angles.
  const double sx = d[2][1] - d[1][2];
  const double sy = d[0][2] - d[2][0];
  const double sz = d[1][0] - d[0][1];
  const double sine = 0.5 * std::sqrt(sx * sx + sy * sy + sz * sz);
  const double cosine = 0.5 * (d[0][0] + d[1][1] + d[2][2] - 1.0);
  return std::atan2(sine, cosine);
}

// The figures of one pair: frames `from` and `from + 1` of the clip.
struct PairAccuracy {
  double mRms = 0.0;
  double mMax = 0.0;  // px; huge when a grid point the truth sees falls behind the camera
  double mRotationError = 0.0;     // degrees
  double mFocalLengthError = 0.0;  // relative, of the first frame's focal length
};

inline PairAccuracy measurePair(const NodalClipSpec& spec, int from,
                                const core::analyser::InterFrameRotation& result) {
  Reprojection reprojection;
  addReprojection(spec, from, result, reprojection);
  PairAccuracy accuracy;
  accuracy.mRms = reprojection.rms();
  accuracy.mMax = reprojection.mLost > 0 ? 1e9 : reprojection.mMax;
  accuracy.mRotationError =
      rotationError(result.mRotation, trueTurn(spec, from, from + 1)) * 180.0 / M_PI;
  accuracy.mFocalLengthError =
      std::fabs(result.mLens.mFocalLength / spec.poses[from].focalLength - 1.0);
  return accuracy;
}

// The figures of a clip, pair k being frames k and k + 1 of the clip.
struct ClipAccuracy {
  Reprojection mReprojection;
  int mPairs = 0;
  double mMaxRotationError = 0.0;  // degrees
  double mSumRotationError = 0.0;
  double mMaxFocalLengthError = 0.0;  // relative
  double mSumFocalLengthError = 0.0;
  // The clip's focal-length model: relative error of its fit (the largest over the frames for a
  // variable model); negative when the fit is not valid.
  double mFittedFocalLengthError = -1.0;
  // The largest rotation error once every pair is re-expressed at the model's focal length, as
  // the clip's results use them; negative without a valid fixed model.
  double mMaxRotationErrorAtFit = -1.0;

  double meanRotationError() const { return mSumRotationError / std::max(1, mPairs); }
  double meanFocalLengthError() const { return mSumFocalLengthError / std::max(1, mPairs); }
};

// Pair k of `results` must be frames k and k + 1 of the clip (frame numbers k + 1 and k + 2).
inline ClipAccuracy measureClip(const NodalClipSpec& spec,
                                const std::vector<core::analyser::InterFrameRotation>& results,
                                bool fixedFocalLength) {
  ClipAccuracy accuracy;
  for (std::size_t k = 0; k < results.size(); ++k) {
    const int from = static_cast<int>(k);
    addReprojection(spec, from, results[k], accuracy.mReprojection);
    const PairAccuracy pair = measurePair(spec, from, results[k]);
    ++accuracy.mPairs;
    accuracy.mMaxRotationError = std::max(accuracy.mMaxRotationError, pair.mRotationError);
    accuracy.mSumRotationError += pair.mRotationError;
    accuracy.mMaxFocalLengthError = std::max(accuracy.mMaxFocalLengthError, pair.mFocalLengthError);
    accuracy.mSumFocalLengthError += pair.mFocalLengthError;
  }
  if (accuracy.mReprojection.mLost > 0) accuracy.mReprojection.mMax = 1e9;
  const core::analyser::FocalLengthModel model(results, fixedFocalLength);
  if (!model.isValid() || results.empty()) return accuracy;
  accuracy.mFittedFocalLengthError = 0.0;
  for (std::size_t k = 0; k <= results.size(); ++k) {
    const double fitted = model.getFocalLength(static_cast<int>(k) + 1);
    accuracy.mFittedFocalLengthError = std::max(
        accuracy.mFittedFocalLengthError, std::fabs(fitted / spec.poses[k].focalLength - 1.0));
  }
  if (!fixedFocalLength) return accuracy;
  accuracy.mMaxRotationErrorAtFit = 0.0;
  for (std::size_t k = 0; k < results.size(); ++k) {
    core::analyser::InterFrameRotation atFit = results[k];
    atFit.setFocalLength(model.getMeanFocalLength());
    accuracy.mMaxRotationErrorAtFit =
        std::max(accuracy.mMaxRotationErrorAtFit,
                 rotationError(atFit.mRotation, trueTurn(spec, static_cast<int>(k),
                                                         static_cast<int>(k) + 1)) *
                     180.0 / M_PI);
  }
  return accuracy;
}

}  // namespace marquelle::testing
