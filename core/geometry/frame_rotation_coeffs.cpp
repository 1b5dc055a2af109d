/*
 * Converts between the turn of a camera and the scaled parameter theta that stands for it. Angles,
 * quaternions and matrices come in through setFromAngle, which multiplies by the scale; reading
 * the angle divides by it again. Both directions need the same axis and lambda, so changing either
 * field alone keeps theta but can change the turn.
 */
#include "core/geometry/frame_rotation_coeffs.h"

#include <cmath>
#include <sstream>

namespace marquelle::core::geometry {

namespace {

constexpr double kE = 2.718281828459045;
constexpr double kCoeffsDegreesPerRadian = 57.29577951308232;

// Blends from 1 for the optical axis to lambda for an axis in the image plane: (0, 1, 0) with
// lambda 3 gives 1 × 2 + 1 = 3. For a unit axis and positive lambda the result is positive, so
// dividing by it is defined.
double scale(const Point3<double>& axis, double lambda) {
  return axis.planarLength() * (lambda - 1) + 1;
}

}  // namespace

FrameRotationCoeffs::FrameRotationCoeffs()
    : mAxis(0, 1, 0), mTheta(0), mLogLambda(kE), mZoomFactor(1.0) {}

FrameRotationCoeffs::FrameRotationCoeffs(const Point3<double>& axis, double theta,
                                         double logLambda, double zoomFactor)
    : mAxis(axis), mTheta(theta), mLogLambda(logLambda), mZoomFactor(zoomFactor) {}

FrameRotationCoeffs::FrameRotationCoeffs(const SphericalAngles& axis, double theta)
    : FrameRotationCoeffs(axis, theta, kE, 1.0) {}

FrameRotationCoeffs::FrameRotationCoeffs(const SphericalAngles& axis, double theta,
                                         double logLambda, double zoomFactor)
    : FrameRotationCoeffs(axis.getDirection(), theta, logLambda, zoomFactor) {}

FrameRotationCoeffs::FrameRotationCoeffs(const Quaternion& rotation, double logLambda,
                                         double zoomFactor)
    : FrameRotationCoeffs() {
  Point3<double> axis;
  double angle = 0;
  // The false asks for the unwrapped angle, which may exceed pi.
  rotation.getAxisAngle(axis, angle, false);
  setFromAngle(axis, angle, logLambda, zoomFactor);
}

FrameRotationCoeffs::FrameRotationCoeffs(const Rotation& rotation, double logLambda,
                                         double zoomFactor)
    : FrameRotationCoeffs() {
  // Scaled like every other route in, so that the coefficients name the matrix's turn.
  setFromRotation(rotation, logLambda, zoomFactor);
}

void FrameRotationCoeffs::setFromAngle(const Point3<double>& axis, double angle,
                                       double logLambda, double zoomFactor) {
  mAxis = axis;
  mLogLambda = logLambda;
  mZoomFactor = zoomFactor;
  // Uses the lambda stored with it, so that getAngle() gives the angle back up to rounding.
  mTheta = thetaFromAngle(axis, angle, std::exp(logLambda));
}

void FrameRotationCoeffs::setFromRotation(const Rotation& rotation, double logLambda,
                                          double zoomFactor) {
  Point3<double> axis;
  double angle = 0;
  rotation.getAxisAngle(axis.mX, axis.mY, axis.mZ, angle);
  setFromAngle(axis, angle, logLambda, zoomFactor);
}

// Takes the exponential on every call; the overload serves callers that already have lambda.
double FrameRotationCoeffs::getAngle() const { return getAngle(std::exp(mLogLambda)); }

double FrameRotationCoeffs::getAngle(double lambda) const {
  return angleFromTheta(mAxis, mTheta, lambda);
}

Quaternion FrameRotationCoeffs::getQuaternion() const { return Quaternion(mAxis, getAngle()); }

SphericalAngles FrameRotationCoeffs::getAxisAngles() const { return SphericalAngles(mAxis); }

// The inverse of angleFromTheta: an angle of 0.1 about the y axis with lambda 3 becomes theta 0.3.
double FrameRotationCoeffs::thetaFromAngle(const Point3<double>& axis, double angle,
                                           double lambda) {
  return angle * scale(axis, lambda);
}

double FrameRotationCoeffs::angleFromTheta(const Point3<double>& axis, double theta,
                                           double lambda) {
  return theta / scale(axis, lambda);
}

double FrameRotationCoeffs::getDefaultLogLambda() { return kE; }

std::ostream& operator<<(std::ostream& out, const FrameRotationCoeffs& coeffs) {
  // Theta is printed in degrees although it is scaled, so t and tn differ unless k is 1 or theta
  // is 0: theta 0.5 with lambda 1 prints 28.6479 for both.
  const SphericalAngles axis = coeffs.getAxisAngles();
  return out << "FR[(a:" << axis.mAlpha * kCoeffsDegreesPerRadian
             << ", b:" << axis.mBeta * kCoeffsDegreesPerRadian
             << ", t:" << coeffs.mTheta * kCoeffsDegreesPerRadian
             << ", tn:" << coeffs.getAngle() * kCoeffsDegreesPerRadian
             << ") FL: " << std::exp(coeffs.mLogLambda) << " Zf: " << coeffs.mZoomFactor << "]";
}

std::string toString(const FrameRotationCoeffs& coeffs) {
  std::ostringstream out;
  // A fresh stream has the default six significant digits, so the default lambda prints as 15.1543
  // whatever another stream is set to.
  out << coeffs;
  return out.str();
}

}  // namespace marquelle::core::geometry
