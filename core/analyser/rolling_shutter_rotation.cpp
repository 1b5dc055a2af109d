/*
 * Models how a frame's rotation grows from the reference row at the top down through a stack of
 * slices. setSliceCount lays out the rows and resets every rotation, so distributeRotation has to
 * come after it; that gives each slice a part of the whole turn according to its depth in the
 * frame. Point mapping then looks up the rotation at the point's row, interpolated between the
 * neighbouring slices, and applies it or its inverse. The row lookup relies on slices being stored
 * from top to bottom, with falling y.
 */
#include "core/analyser/rolling_shutter_rotation.h"

#include <sstream>

namespace marquelle::core::analyser {

namespace {

// The interpolation from `from` to `to` at row y of a slice spanning the rows start to end.
geometry::Quaternion interpolateRow(const geometry::Quaternion& from,
                                    const geometry::Quaternion& to, double start, double end,
                                    double y) {
  // Rows fall down the frame, so span is normally negative and so is y - start; their quotient
  // runs from 0 at start to 1 at end. Going from 0.25 to 0, row 0.125 gives -0.125 / -0.25 = 0.5.
  // Rows outside the slice give a share below 0 or above 1, which extrapolates.
  const double span = end - start;
  if (span == 0.0) return to;
  return geometry::slerp(from, to, (y - start) / span);
}

geometry::Point3<double> mapOnImagePlane(const geometry::Quaternion& rotation,
                                         const geometry::Point3<double>& p) {
  const geometry::Point3<double> v = rotation.rotate(p);
  // Scales x and y by the ratio of the lengths before and after the turn; z is taken from p rather
  // than from the turned vector, which keeps the result on p's plane.
  const double m = p.length() / v.length();
  return geometry::Point3<double>(v.mX * m, v.mY * m, p.mZ);
}

}  // namespace

RollingShutterRotation::Slice::Slice()
    : mFrameY(1.0), mRotation(), mFocalLength(Lens::getDefaultFocalLength()) {}

RollingShutterRotation::Slice::Slice(double frameY, const geometry::Quaternion& rotation,
                                     double focalLength)
    : mFrameY(frameY), mRotation(rotation), mFocalLength(focalLength) {}

// The only slice ends on the reference row itself, so it has no height; rowShare and
// interpolateRow each handle that zero span before dividing.
RollingShutterRotation::RollingShutterRotation() : mSlices(1), mY0(1.0) {}

RollingShutterRotation::RollingShutterRotation(double aspect, int sliceCount, double rate,
                                               const InterFrameRotation& rotation)
    : RollingShutterRotation(aspect, sliceCount) {
  // The slices must already have their rows, since each one's share of the turn is computed from
  // them.
  distributeRotation(rate, rotation);
}

RollingShutterRotation::RollingShutterRotation(double aspect, int sliceCount) : mY0(1.0) {
  // A count of 0 or less means 8 slices here, whereas setSliceCount itself would make a single
  // one.
  setSliceCount(sliceCount < 1 ? 8 : sliceCount, aspect);
}

void RollingShutterRotation::setSliceCount(int count, double aspect) {
  mY0 = 1.0 / aspect;
  mSlices.clear();
  const double focalLength = Lens::getDefaultFocalLength();
  for (int i = 1; i < count; ++i) {
    // With aspect 2 and count 4, mY0 is 0.5 and this loop adds the rows 0.25, 0 and -0.25.
    mSlices.emplace_back(mY0 - 2.0 * mY0 * i / count, geometry::Quaternion(), focalLength);
  }
  // Added outside the loop so that the bottom row is exactly -mY0 and at least one slice exists
  // whatever the count.
  mSlices.emplace_back(-mY0, geometry::Quaternion(), focalLength);
}

void RollingShutterRotation::checkIndex(int i) const {
  exception::throwUnless(i >= 0 && i < getSliceCount(),
                         "rolling shutter rotation invalid slice index");
}

RollingShutterRotation::Slice& RollingShutterRotation::getSlice(int i) {
  checkIndex(i);
  return mSlices[i];
}

const RollingShutterRotation::Slice& RollingShutterRotation::getSlice(int i) const {
  checkIndex(i);
  return mSlices[i];
}

geometry::Quaternion RollingShutterRotation::getSliceRotation(int i) const {
  return getSlice(i).mRotation;
}

void RollingShutterRotation::setSliceRotation(int i, const geometry::Quaternion& rotation) {
  getSlice(i).mRotation = rotation;
}

void RollingShutterRotation::getSliceLineEnds(int i, geometry::Point3<double>& first,
                                              geometry::Point3<double>& second) const {
  const Slice& slice = getSlice(i);
  first = slice.mRotation.rotate(geometry::Point3<double>(1.0, slice.mFrameY, slice.mFocalLength));
  second =
      slice.mRotation.rotate(geometry::Point3<double>(-1.0, slice.mFrameY, slice.mFocalLength));
}

std::pair<double, double> RollingShutterRotation::getSliceRowRange(
    int i, geometry::Quaternion& from, geometry::Quaternion& to) const {
  // The index is checked here first, so the reads of slice i - 1 below stay in range.
  const Slice& slice = getSlice(i);
  from = i == 0 ? geometry::Quaternion() : mSlices[i - 1].mRotation;
  to = slice.mRotation;
  const double start = i == 0 ? mY0 : mSlices[i - 1].mFrameY;
  // The reciprocal is negative for falling rows: a slice from 0.25 to 0 returns {0.25, -4}, and
  // row 0.125 then has the share (0.125 - 0.25) * -4 = 0.5.
  return {start, 1.0 / (slice.mFrameY - start)};
}

double RollingShutterRotation::rowShare(const Slice& slice) const {
  const double span = mY0 - mSlices.back().mFrameY;
  // Only a model whose last slice lies on the reference row has no span; its slices all stand
  // at that row and take the whole turn.
  if (span == 0.0) return 1.0;
  return (mY0 - slice.mFrameY) / span;
}

void RollingShutterRotation::distributeRotation(const geometry::Quaternion& q) {
  for (Slice& slice : mSlices) {
    slice.mRotation = geometry::slerp(geometry::Quaternion(), q, rowShare(slice));
  }
}

void RollingShutterRotation::distributeRotation(double rate, const geometry::Quaternion& q,
                                                double focalLength) {
  geometry::Point3<double> axis;
  double angle = 0.0;
  q.getAxisAngle(axis, angle, false);
  for (Slice& slice : mSlices) {
    // Replaces the slice's rotation instead of adding to it, so distributing again starts afresh.
    // An angle of 0.2 at rate 0.5 gives the slice with share 0.5 a turn of 0.05.
    slice.mRotation = geometry::Quaternion(axis, angle * rate * rowShare(slice));
    slice.mFocalLength = focalLength;
  }
}

void RollingShutterRotation::distributeRotation(double rate, const InterFrameRotation& rotation) {
  distributeRotation(rate, rotation.mRotation, rotation.mLens.mFocalLength);
}

geometry::Quaternion RollingShutterRotation::getRowRotation(double y) const {
  if (mSlices.empty()) return geometry::Quaternion();
  const std::size_t n = mSlices.size();
  const double y0 = mSlices.front().mFrameY;
  // Slice 0 has no predecessor, so it starts from the identity at mY0. A single slice serves every
  // row, which also guarantees two slices for the n - 2 reads at the end.
  if (y >= y0 || n == 1) {
    return interpolateRow(geometry::Quaternion(), mSlices.front().mRotation, mY0, y0, y);
  }
  for (std::size_t i = 1; i < n; ++i) {
    // The first slice whose end row is not above y contains y, because the rows fall with i.
    if (y >= mSlices[i].mFrameY) {
      return interpolateRow(mSlices[i - 1].mRotation, mSlices[i].mRotation,
                            mSlices[i - 1].mFrameY, mSlices[i].mFrameY, y);
    }
  }
  // Below the last slice row the motion of the last slice carries on.
  return interpolateRow(mSlices[n - 2].mRotation, mSlices[n - 1].mRotation,
                        mSlices[n - 2].mFrameY, mSlices[n - 1].mFrameY, y);
}

geometry::Point3<double> RollingShutterRotation::rotatePoint(
    const geometry::Point3<double>& p) const {
  return mapOnImagePlane(getRowRotation(p.mY), p);
}

geometry::Point3<double> RollingShutterRotation::correctPoint(
    const geometry::Point3<double>& p) const {
  // The row is that of the point as passed in, before any correction moves it.
  return mapOnImagePlane(getRowRotation(p.mY).inverse(), p);
}

std::string RollingShutterRotation::toString() const {
  // A stream of its own prints with default settings, so the precision set on the stream given to
  // operator<< does not change these numbers.
  std::ostringstream out;
  out << "RS: " << getSliceCount() << " slices: ";
  for (const Slice& slice : mSlices) out << slice.mFrameY << ", " << slice.mRotation << " ";
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const RollingShutterRotation& rotation) {
  return out << rotation.toString();
}

}  // namespace marquelle::core::analyser
