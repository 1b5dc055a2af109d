#include "core/clip/frame_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "core/geometry/spherical_angles.h"

namespace marquelle::core::clip {

namespace {

using geometry::Point3;
using geometry::Quaternion;
using Vector = Point3<double>;

// The angle between two unit vectors, 0 to pi.
double angleBetween(const Vector& a, const Vector& b) {
  return std::acos(std::clamp(dot(a, b), -1.0, 1.0));
}

}  // namespace

FrameSet::FrameSet(Parameters parameters, const AnalysisResults& results)
    : mParameters(parameters), mResults(results), mMeanAxis(0, 0, 0) {
  mResults.collectFrameRotations(mRotations);
  if (mRotations.size() < 2) return;
  computeAxes();
  computeMeanAxis();
  computeMeanRotation();
  selectFrames();
}

FrameSet::FrameSet(const AnalysisResults& results) : FrameSet(Parameters(), results) {}

void FrameSet::computeAxes() {
  mAxes.reserve(mRotations.size());
  for (const Quaternion& q : mRotations) {
    mAxes.push_back(q.rotate(Vector(0, 0, 1)).normalised());
  }
}

void FrameSet::computeMeanAxis() {
  double cosAlpha = 0.0;
  double sinAlpha = 0.0;
  double cosBeta = 0.0;
  double sinBeta = 0.0;
  for (const Vector& axis : mAxes) {
    const geometry::SphericalAngles angles(axis);
    cosAlpha += std::cos(angles.mAlpha);
    sinAlpha += std::sin(angles.mAlpha);
    cosBeta += std::cos(angles.mBeta);
    sinBeta += std::sin(angles.mBeta);
  }
  const double w = 1.0 / static_cast<double>(mAxes.size());
  const geometry::SphericalAngles mean(std::atan2(w * sinAlpha, w * cosAlpha),
                                       std::atan2(w * sinBeta, w * cosBeta));
  const Vector d = mean.getDirection();
  double towards = 0.0;
  double away = 0.0;
  for (const Vector& axis : mAxes) {
    towards += angleBetween(d, axis);
    away += angleBetween(-d, axis);
  }
  // Averaged angles can point away from the axes (they spread over more than a hemisphere):
  // then the opposite direction is the nearer one.
  mMeanAxis = away > towards ? d : -d;
}

void FrameSet::computeMeanRotation() {
  std::size_t nearest = 0;
  double best = angleBetween(mAxes[0], mMeanAxis);
  for (std::size_t i = 1; i < mAxes.size(); ++i) {
    const double a = angleBetween(mAxes[i], mMeanAxis);
    if (a < best) {
      best = a;
      nearest = i;
    }
  }
  // The nearest record's own frame: when the analysis starts late in the clip, record k is not
  // clip position k.
  const AnalysisResults::InterFrameRotations& records = mResults.getFrameRotations();
  Quaternion r;
  mResults.getRelativeRotation(records.front().mFrameNumber1, records[nearest].mFrameNumber2, r);
  Vector up = r.rotate(Vector(0, 1, 0));
  up.mZ = 0;
  // A nearest frame looking straight up or down has no up in the image plane: no roll then.
  const Quaternion q1 =
      up.planarLength() < 1e-12 ? Quaternion() : Quaternion(Vector(0, 1, 0), up);
  const Quaternion q2(Vector(0, 0, 1), mMeanAxis);
  mMeanRotation = q1 * q2;
}

void FrameSet::selectFrames() {
  const int n = static_cast<int>(mRotations.size());
  const AnalysisResults::InterFrameRotations& records = mResults.getFrameRotations();
  const analyser::FocalLengthModel& model = mResults.getFocalLengthModel();

  // How far from the mean axis each frame reaches: its corner farthest from it.
  std::vector<double> reach(n);
  for (int i = 0; i < n; ++i) {
    const double f = model.getFocalLength(records[i].mFrameNumber2);
    analyser::InterFrameRotation record = records[i];
    record.setFocalLength(f);
    const std::array<Vector, 4> corners = {Vector(1, 1, f), Vector(-1, 1, f), Vector(-1, -1, f),
                                           Vector(1, -1, f)};
    double farthest = -1.0;
    for (const Vector& corner : corners) {
      const Vector p = record.mRotation.rotate(corner.normalised()).normalised();
      farthest = std::max(farthest, angleBetween(p, mMeanAxis));
    }
    reach[i] = farthest;
  }
  // Farthest reaching first.
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return reach[a] > reach[b]; });

  double threshold = 2.0 * mParameters.mSpacing / mResults.getMeanFocalLength();
  const std::size_t least = static_cast<std::size_t>(std::min(n, 2));

  // Phase one halves the threshold before its first pass, until at least two frames are in.
  for (int attempt = 0; mFrameIndexes.size() < least && attempt < n; ++attempt) {
    threshold *= 0.5;
    selectPass(threshold, order);
  }
  const std::vector<int> enough = mFrameIndexes;
  // Phase two widens it until no more than the wanted count are left.
  for (int attempt = 0;
       static_cast<int>(mFrameIndexes.size()) > mParameters.mFrameCount && attempt < n;
       ++attempt) {
    threshold *= 1.1;
    selectPass(threshold, order);
  }
  if (mFrameIndexes.size() < least) mFrameIndexes = enough;
  if (std::find(mFrameIndexes.begin(), mFrameIndexes.end(), n - 1) == mFrameIndexes.end()) {
    mFrameIndexes.push_back(n - 1);
  }
  std::sort(mFrameIndexes.begin(), mFrameIndexes.end());
}

void FrameSet::selectPass(double threshold, const std::vector<int>& order) {
  mFrameIndexes.assign(1, 0);
  for (int s : order) {
    double nearest = 4.0;  // above any angle
    for (int selected : mFrameIndexes) {
      nearest = std::min(nearest, angleBetween(mAxes[s], mAxes[selected]));
    }
    if (nearest > threshold) mFrameIndexes.push_back(s);
  }
}

}  // namespace marquelle::core::clip
