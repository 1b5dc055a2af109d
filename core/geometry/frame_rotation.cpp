/*
 * Keeps the focal length, the angle and the projection entries in step with a set of rotation
 * coefficients. The constructors end in the one that takes coefficients, and it and the setters
 * call update, which derives everything again. Negating is the exception: it flips signs without
 * an update, because the projection does not change.
 */
#include "core/geometry/frame_rotation.h"

#include <cmath>

namespace marquelle::core::geometry {

FrameRotation::FrameRotation() : FrameRotation(FrameRotationCoeffs()) {}

FrameRotation::FrameRotation(const FrameRotationCoeffs& coeffs)
    : mCoeffs(coeffs), mLambda(0), mAngle(0), mProjection() {
  update();
}

FrameRotation::FrameRotation(const Point3<double>& axis, double theta, double logLambda,
                             double zoomFactor)
    : FrameRotation(FrameRotationCoeffs(axis, theta, logLambda, zoomFactor)) {}

FrameRotation::FrameRotation(double x, double y, double z, double theta, double logLambda,
                             double zoomFactor)
    : FrameRotation(Point3<double>(x, y, z), theta, logLambda, zoomFactor) {}

FrameRotation::FrameRotation(const SphericalAngles& axis, double theta, double logLambda,
                             double zoomFactor)
    : FrameRotation(FrameRotationCoeffs(axis, theta, logLambda, zoomFactor)) {}

FrameRotation::FrameRotation(const Rotation& rotation, double logLambda, double zoomFactor)
    : FrameRotation(FrameRotationCoeffs(rotation, logLambda, zoomFactor)) {}

void FrameRotation::setTheta(double theta) {
  mCoeffs.mTheta = theta;
  update();
}

// Theta is kept, not the angle: with lambda 3 and theta 0.3, going from the optical axis to the y
// axis takes the angle from 0.3 to 0.1.
void FrameRotation::setAxis(const Point3<double>& axis) {
  mCoeffs.mAxis = axis;
  update();
}

void FrameRotation::setAxis(const SphericalAngles& axis) { setAxis(axis.getDirection()); }

void FrameRotation::update() {
  // All the trigonometry and the exponential happen here, once per change, so that mapPoint
  // needs none.
  mLambda = std::exp(mCoeffs.mLogLambda);
  // Needs mLambda from the line above, and the matrix below needs this angle, so the order is
  // fixed.
  mAngle = FrameRotationCoeffs::angleFromTheta(mCoeffs.mAxis, mCoeffs.mTheta, mLambda);
  const Rotation r(mCoeffs.mAxis, mAngle);
  // mapPoint reads these entries by index, so a change of order must be made there too.
  mProjection = {r.at(2, 0), r.at(0, 2), r.at(0, 1), r.at(1, 0),
                 r.at(1, 2), r.at(2, 1), r.at(0, 0), r.at(1, 1),
                 r.at(2, 2), mLambda * r.at(2, 0), mLambda * r.at(2, 1), mLambda * r.at(2, 2)};
}

void FrameRotation::negate() {
  // A turn by -angle about -axis is the same turn: the projection stays as it is.
  mCoeffs.mAxis = -mCoeffs.mAxis;
  mCoeffs.mTheta = -mCoeffs.mTheta;
  // The scale depends only on the axis's planar length, which a change of sign leaves alone, so
  // -angle still equals -theta / k.
  mAngle = -mAngle;
}

bool FrameRotation::alignWith(const Point3<double>& reference) {
  const Point3<double>& a = mCoeffs.mAxis;
  const double ax = std::fabs(a.mX);
  const double ay = std::fabs(a.mY);
  const double az = std::fabs(a.mZ);
  double component = 0;
  double referenceComponent = 0;
  if (ax > ay) {
    if (ax > az) {
      component = a.mX;
      referenceComponent = reference.mX;
    } else {
      component = a.mZ;
      referenceComponent = reference.mZ;
    }
  } else if (ay > az) {
    component = a.mY;
    referenceComponent = reference.mY;
  } else {
    component = a.mZ;
    referenceComponent = reference.mZ;
  }
  // Zero is a sign of its own: a reference component of 0 against a non-zero axis component counts
  // as different and negates.
  auto sign = [](double d) { return (d > 0) - (d < 0); };
  if (sign(component) == sign(referenceComponent)) return false;
  negate();
  return true;
}

std::ostream& operator<<(std::ostream& out, const FrameRotation& rotation) {
  return out << rotation.getCoeffs();
}

}  // namespace marquelle::core::geometry
