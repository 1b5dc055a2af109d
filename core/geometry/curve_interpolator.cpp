/*
 * Solves a cubic spline for several integer channels in one tridiagonal sweep over the knots, then
 * reads it by bisection. Setting a knot or an end slope only stores numbers and marks the tables
 * stale; the next evaluation, or a direct recompute, checks the knots and rebuilds the second
 * derivatives. Intermediate points are rounded to whole numbers, so regrouping terms or merging
 * two divisions changes the resulting shapes.
 */
#include "core/geometry/curve_interpolator.h"

#include <cmath>
#include <cstddef>

#include "core/exception/exception.h"

namespace marquelle::core::geometry {

namespace {

using IntPoint = Point2<int>;

// The rounding of every step of the spline: half-way values go up.
int nearest(double z) { return static_cast<int>(std::floor(z + 0.5)); }

// v times r.
IntPoint times(const IntPoint& v, double r) { return {nearest(v.mX * r), nearest(v.mY * r)}; }
// v over r.
IntPoint over(const IntPoint& v, double r) { return {nearest(v.mX / r), nearest(v.mY / r)}; }
// r over v.
IntPoint over(double r, const IntPoint& v) { return {nearest(r / v.mX), nearest(r / v.mY)}; }
// Component-wise integer arithmetic, division truncating toward zero.
IntPoint product(const IntPoint& v, const IntPoint& w) { return {v.mX * w.mX, v.mY * w.mY}; }
// Differs from over: -8 by 3 is -2 here, while over with 3.0 gives nearest(-2.67) = -3.
IntPoint divided(const IntPoint& v, const IntPoint& w) { return {v.mX / w.mX, v.mY / w.mY}; }
IntPoint plus(const IntPoint& v, int k) { return {v.mX + k, v.mY + k}; }

}  // namespace

CurveInterpolator::CurveInterpolator(int knotCount, int channelCount)
    : mKnotCount(knotCount), mChannelCount(channelCount) {
  // Checked before the cast, which would turn a negative count into an enormous size. All knots
  // start at position 0, so evaluation throws until increasing positions are set.
  exception::throwUnless(knotCount >= 0 && channelCount >= 0, "spline invalid size");
  const std::size_t size = static_cast<std::size_t>(knotCount) * channelCount;
  mKnots.assign(knotCount, 0.0);
  mValues.assign(size, IntPoint());
  mWork.assign(size, IntPoint());
  mSecondDerivatives.assign(size, IntPoint());
  mStartSlopes.assign(channelCount, IntPoint());
  mEndSlopes.assign(channelCount, IntPoint());
}

// The position is not compared with its neighbours, so knots may be set in any sequence; recompute
// checks their order.
void CurveInterpolator::setControlPoint(int index, double position,
                                        const std::vector<Point2<int>>& values) {
  exception::throwUnless(values.size() == static_cast<std::size_t>(mChannelCount),
                         "spline control point has wrong number of values");
  exception::throwUnless(index >= 0 && index < mKnotCount, "spline invalid control point index");
  mKnots[index] = position;
  for (int j = 0; j < mChannelCount; ++j) mValues[index * mChannelCount + j] = values[j];
  mDirty = true;
}

void CurveInterpolator::setStartSlopes(const std::vector<Point2<int>>& slopes) {
  clampEnd(slopes, mStartSlopes, mNaturalStart);
}

void CurveInterpolator::setEndSlopes(const std::vector<Point2<int>>& slopes) {
  clampEnd(slopes, mEndSlopes, mNaturalEnd);
}

// Nothing sets natural back to true: an end once clamped stays clamped, though its slopes may be
// replaced.
void CurveInterpolator::clampEnd(const std::vector<Point2<int>>& slopes,
                                 std::vector<Point2<int>>& endSlopes, bool& natural) {
  exception::throwUnless(slopes.size() == static_cast<std::size_t>(mChannelCount),
                         "spline slopes have wrong number of values");
  endSlopes = slopes;
  natural = false;
  mDirty = true;
}

void CurveInterpolator::recompute() {
  const int n = mKnotCount;
  const int m = mChannelCount;
  // Fewer knots or knots out of order would index past the tables or divide by zero.
  bool increasing = n >= 2;
  for (int k = 1; increasing && k < n; ++k) increasing = mKnots[k] > mKnots[k - 1];
  exception::throwUnless(increasing, "spline needs at least two knots in increasing order");

  const auto& x = mKnots;
  auto y = [&](int k, int j) -> const IntPoint& { return mValues[k * m + j]; };
  auto y2 = [&](int k, int j) -> IntPoint& { return mSecondDerivatives[k * m + j]; };
  auto u = [&](int k, int j) -> IntPoint& { return mWork[k * m + j]; };

  for (int j = 0; j < m; ++j) {
    y2(0, j) = IntPoint();
    if (mNaturalStart) {
      u(0, j) = IntPoint();
    } else {
      // 3 / h is rounded before it multiplies: 3 for knots 1 apart, but 0 for knots 10 apart,
      // where u becomes 0 whatever the slope.
      const double h = x[1] - x[0];
      u(0, j) = product(over(y(1, j) - y(0, j), h) - mStartSlopes[j],
                        IntPoint(nearest(3 / h), nearest(3 / h)));
    }
  }
  for (int i = 1; i < n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / ((x[i] - x[i - 1]) + (x[i + 1] - x[i]));
    for (int j = 0; j < m; ++j) {
      // The row before holds factor 0, so p is 2 and never a zero divisor; the new factor
      // nearest((sig - 1) / 2) is 0 again. For values 0, 1000, 0 at 0, 10, 20, u is (-200 × 6 /
      // 20) / 2 = -30.
      const IntPoint p = plus(times(y2(i - 1, j), sig), 2);
      y2(i, j) = over(sig - 1, p);
      const IntPoint slopes = over(y(i + 1, j) - y(i, j), x[i + 1] - x[i]) -
                              over(y(i, j) - y(i - 1, j), x[i] - x[i - 1]);
      u(i, j) = divided(over(slopes * 6, x[i + 1] - x[i - 1]) - times(u(i - 1, j), sig), p);
    }
  }
  for (int j = 0; j < m; ++j) {
    if (mNaturalEnd) {
      y2(n - 1, j) = IntPoint();
      u(n - 1, j) = IntPoint();
    } else {
      const double h = x[n - 1] - x[n - 2];
      u(n - 1, j) = product(mEndSlopes[j] - over(y(n - 1, j) - y(n - 2, j), h),
                            IntPoint(nearest(3 / h), nearest(3 / h)));
      y2(n - 1, j) =
          divided(u(n - 1, j) - times(u(n - 2, j), 0.5), plus(times(y2(n - 2, j), 0.5), 1));
    }
  }
  // Runs downwards because each row needs the finished row after it; until then y2 holds the
  // sweep's factor, not a derivative.
  for (int k = n - 2; k >= 0; --k) {
    for (int j = 0; j < m; ++j) y2(k, j) = product(y2(k, j), y2(k + 1, j)) + u(k, j);
  }
  // Cleared last, so a throw above leaves the spline stale and the next evaluation checks again.
  mDirty = false;
}

void CurveInterpolator::evaluate(double t, std::vector<Point2<int>>& results) {
  exception::throwUnless(results.size() == static_cast<std::size_t>(mChannelCount),
                         "spline results is wrong size");
  if (mDirty) recompute();

  int lo = 0;
  int hi = mKnotCount - 1;
  while (hi - lo > 1) {
    const int k = (hi + lo) / 2;
    // A t equal to an inner knot moves lo, which picks the interval to its right; hi starts at the
    // last knot, so that knot belongs to the interval before it.
    if (mKnots[k] > t) {
      hi = k;
    } else {
      lo = k;
    }
  }
  mLow = lo;
  mHigh = hi;

  const double h = mKnots[hi] - mKnots[lo];
  const double a = (mKnots[hi] - t) / h;
  const double b = (t - mKnots[lo]) / h;
  // For h = 10 and a = 0.5 this is (0.125 - 0.5) × 100 / 6 = -6.25. At a knot both factors are 0
  // and the stored value comes back exactly.
  const double ca = (a * a * a - a) * h * h / 6;
  const double cb = (b * b * b - b) * h * h / 6;
  const int m = mChannelCount;
  for (int j = 0; j < m; ++j) {
    results[j] = times(mSecondDerivatives[lo * m + j], ca) +
                 times(mSecondDerivatives[hi * m + j], cb) + times(mValues[hi * m + j], b) +
                 times(mValues[lo * m + j], a);
  }
}

}  // namespace marquelle::core::geometry
