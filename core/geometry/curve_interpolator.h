#pragma once

// A cubic spline through a series of knots that carries several integer points (channels) per
// knot: the shapes of a stream are interpolated between control frames with it (the knots are the
// control frames' frame numbers, the channels a shape's vertices).
//
// All tables hold integer points and every step of the computation rounds where it is defined to,
// so interpolated shapes stay exactly what stored projects were made with. The spline needs at
// least two knots at strictly increasing positions. An interpolator belongs to one thread.

#include <vector>

#include "core/geometry/point2.h"

namespace marquelle::core::geometry {

class CurveInterpolator {
 public:
  // knotCount knots of channelCount channels each, all zero; natural at both ends.
  CurveInterpolator(int knotCount, int channelCount);

  // Sets knot index's position and its channel values. Throws "spline control point has wrong
  // number of values" unless values holds one point per channel, then "spline invalid control
  // point index" unless 0 ≤ index < knot count, both before anything changes.
  void setControlPoint(int index, double position, const std::vector<Point2<int>>& values);

  // Clamped ends: the first derivatives at the first / last knot, one per channel, in place of a
  // zero second derivative there. Throws "spline slopes have wrong number of values" unless slopes
  // holds one point per channel.
  void setStartSlopes(const std::vector<Point2<int>>& slopes);
  void setEndSlopes(const std::vector<Point2<int>>& slopes);

  // Fills results with the channels at parameter t (extrapolating before the first knot and after
  // the last). Throws "spline results is wrong size" unless results holds one point per channel;
  // recomputes the second derivatives first when they are out of date.
  void evaluate(double t, std::vector<Point2<int>>& results);

  // Rebuilds the second derivatives. Throws "spline needs at least two knots in increasing order"
  // when the knots cannot define a spline.
  void recompute();

  int knotCount() const { return mKnotCount; }
  int channelCount() const { return mChannelCount; }
  // The second derivative of channel of knot (as last recomputed).
  const Point2<int>& secondDerivative(int knot, int channel) const {
    return mSecondDerivatives[knot * mChannelCount + channel];
  }
  // The bracketing knots of the last evaluation.
  int low() const { return mLow; }
  int high() const { return mHigh; }
  bool isDirty() const { return mDirty; }

 private:
  void clampEnd(const std::vector<Point2<int>>& slopes, std::vector<Point2<int>>& endSlopes,
                bool& natural);

  std::vector<double> mKnots;
  std::vector<Point2<int>> mValues;
  std::vector<Point2<int>> mWork;
  std::vector<Point2<int>> mSecondDerivatives;
  int mKnotCount;
  int mChannelCount;
  int mLow = 0;
  int mHigh = 1;
  bool mDirty = true;
  bool mNaturalStart = true;
  bool mNaturalEnd = true;
  std::vector<Point2<int>> mStartSlopes;
  std::vector<Point2<int>> mEndSlopes;
};

}  // namespace marquelle::core::geometry
