/*
 * Derives focal lengths from pair rotations and looks them up by frame. estimate shifts the fits,
 * then takes either a clamped weighted mean or a search for the first frame's length, which the
 * zoom factors carry on to later frames. The variable fit fills two parallel lists, lengths and
 * frame numbers, which getFocalLength reads by the same index, so their order must agree.
 */
#include "core/analyser/focal_length_model.h"

#include <algorithm>
#include <cmath>

namespace marquelle::core::analyser {

namespace {

// Fits of pairs that were never fitted are -1; shifting makes the best fit 0 so that every
// weight's divisor fit + 1 stays at least 1.
std::vector<double> shiftedFits(const std::vector<InterFrameRotation>& rotations) {
  std::vector<double> fits;
  fits.reserve(rotations.size());
  for (const InterFrameRotation& r : rotations) fits.push_back(r.mFit);
  const double lowest = *std::min_element(fits.begin(), fits.end());
  if (lowest < 0.0) {
    for (double& fit : fits) fit -= lowest;
  }
  return fits;
}

}  // namespace

FocalLengthModel::FocalLengthModel()
    : mMeanFocalLength(10.0), mIsFixedFocalLength(true), mValid(false) {}

FocalLengthModel::FocalLengthModel(const std::vector<InterFrameRotation>& rotations, bool fixed)
    : FocalLengthModel() {
  estimate(rotations, fixed);
}

void FocalLengthModel::estimate(const std::vector<InterFrameRotation>& rotations, bool fixed) {
  if (rotations.empty()) {
    mValid = false;
    return;
  }
  mIsFixedFocalLength = fixed;
  const std::vector<double> fits = shiftedFits(rotations);
  if (fixed) {
    estimateFixed(rotations, fits);
  } else {
    estimateVariable(rotations, fits);
  }
}

double FocalLengthModel::weight(const InterFrameRotation& rotation, double fit) const {
  geometry::Point3<double> axis;
  double angle = 0.0;
  rotation.mRotation.getAxisAngle(axis, angle, false);
  const double c = std::sqrt(axis.mX * axis.mX + axis.mY * axis.mY);
  // The negated test also gives NaN the weight 0. An axis of (0.6, 0, 0.8) with angle 0.1 and fit
  // 1 weighs 0.6 * 0.1 / 2 = 0.03.
  if (!(c >= mConfiguration.mRotationAxisComponentThreshold)) return 0.0;
  return c * std::fabs(angle) / (fit + 1.0);
}

void FocalLengthModel::estimateFixed(const std::vector<InterFrameRotation>& rotations,
                                     const std::vector<double>& fits) {
  double weightSum = 0.0;
  double weightedSum = 0.0;
  for (std::size_t i = 0; i < rotations.size(); ++i) {
    const double w = weight(rotations[i], fits[i]);
    weightSum += w;
    weightedSum += rotations[i].mLens.mFocalLength * w;
  }
  // With rolls alone the sum is 0 and there is no mean to take; the earlier focal length stays,
  // marked invalid.
  if (!(weightSum > 0.0)) {
    mValid = false;
    return;
  }
  double f = weightedSum / weightSum;
  if (f < mConfiguration.mFocalLengthLowerLimit) f = mConfiguration.mFocalLengthLowerLimit;
  if (f > mConfiguration.mFocalLengthUpperLimit) f = mConfiguration.mFocalLengthUpperLimit;
  mMeanFocalLength = f;
  mValid = true;
}

void FocalLengthModel::estimateVariable(const std::vector<InterFrameRotation>& rotations,
                                        const std::vector<double>& fits) {
  const std::size_t n = rotations.size();
  std::vector<double> zooms(n);
  std::vector<double> weights(n);
  double zoom = 1.0;
  double weightSum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    zoom *= rotations[i].mLens.mZoom;
    zooms[i] = zoom;
    weights[i] = weight(rotations[i], fits[i]);
    weightSum += weights[i];
  }
  // bracketMinimum stops on cost differences below 1e-6, so the weights are scaled to a sum of 1
  // to keep the cost in focal-length units. Without usable weights all pairs count alike.
  for (double& w : weights) w = weightSum >= 1e-12 ? w / weightSum : 1.0 / n;

  const auto cost = [&](double b) {
    double c = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      c += weights[i] * std::fabs(zooms[i] * b - rotations[i].mLens.mFocalLength);
    }
    return c;
  };
  const double b = bracketMinimum(cost, 0.0, 1000000.0);

  mVariableFocalLengths.clear();
  mVariableFocalLengths.push_back(b);
  // zooms[i] belongs to the second frame of pair i. With b = 2 and zoom factors 1.1 and 1.2 the
  // three frames get 2, 2.2 and 2.64.
  for (double z : zooms) mVariableFocalLengths.push_back(z * b);
  setFrameNumbers(rotations);
  mMeanFocalLength = b;
  mValid = true;
}

double FocalLengthModel::getFocalLength(int frameNumber) const {
  if (mIsFixedFocalLength) return mMeanFocalLength;
  const auto at = std::find(mFrameNumbers.begin(), mFrameNumbers.end(), frameNumber);
  const std::size_t index = static_cast<std::size_t>(at - mFrameNumbers.begin());
  // An archive may hold fewer focal lengths than frame numbers.
  if (at == mFrameNumbers.end() || index >= mVariableFocalLengths.size()) {
    return mMeanFocalLength;
  }
  return mVariableFocalLengths[index];
}

void FocalLengthModel::setMeanFocalLength(double f) {
  // Checked before mValid, so a bad f throws even on an invalid model.
  exception::throwUnless(isValidFocalLength(f),
                         "FocalLengthModel::setMeanFocalLength, invalid focal length");
  if (!mValid) return;
  const double factor = f / mMeanFocalLength;
  for (double& value : mVariableFocalLengths) value *= factor;
  mMeanFocalLength = f;
}

void FocalLengthModel::setFrameNumbers(const std::vector<InterFrameRotation>& rotations) {
  exception::throwUnless(!rotations.empty(), "FocalLengthModel::setFrameNumbers, no rotations");
  mFrameNumbers.clear();
  // Pairs (1, 2) and (2, 3) give 1, 2, 3; the first frames of later pairs are not read, so the
  // pairs have to follow each other.
  mFrameNumbers.push_back(rotations.front().mFrameNumber1);
  for (const InterFrameRotation& r : rotations) mFrameNumbers.push_back(r.mFrameNumber2);
}

double bracketMinimum(const std::function<double(double)>& f, double lo, double hi) {
  double result = lo + 0.5 * (hi - lo);
  for (;;) {
    const double mid = lo + 0.5 * (hi - lo);
    // Ends the search when no double lies between lo and hi; the loop could otherwise run on
    // without narrowing.
    exception::throwUnless(lo < mid && mid < hi, "invalid bracket parameter values");
    const double fLo = f(lo);
    const double fMid = f(mid);
    const double fHi = f(hi);
    if (std::fabs(fLo - fMid) < 1e-6 && std::fabs(fMid - fHi) < 1e-6 &&
        std::fabs(fLo - fHi) < 1e-6) {
      return mid;
    }
    const double c1 = lo + 0.5 * (mid - lo);
    const double c2 = mid + 0.5 * (hi - mid);
    // For |x - 3| on [0, 8] the samples at 2, 4 and 6 are 1, 1 and 3, so the middle half [2, 6]
    // stays. Every branch halves the width, so 1000000 shrinks below 1e-6 within 40 passes.
    if (fMid > f(c1)) {
      hi = mid;
      result = c1;
    } else if (fMid > f(c2)) {
      lo = mid;
      result = c2;
    } else {
      lo = c1;
      hi = c2;
      result = mid;
    }
    if (hi - lo <= 1e-6) return result;
  }
}

}  // namespace marquelle::core::analyser
