#pragma once

// The rotation, focal length and zoom between two frames as the handful of numbers that a
// minimiser varies: a rotation axis (expected of unit length; nothing here normalises it), a
// scaled rotation parameter theta, the natural logarithm of the focal length lambda and the ratio
// of the second frame's focal length to the first's.
//
// The camera turns by angle = theta / k about the axis, with k = |(axis.x, axis.y)| (lambda - 1)
// + 1: for a turn about the optical axis theta is the angle itself, for an axis in the image
// plane the angle times lambda, so that theta moves image points by about as many units whatever
// the axis. A plain value; the fields are public for the minimiser and the project file.

#include <ostream>
#include <string>

#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"
#include "core/geometry/rotation.h"
#include "core/geometry/spherical_angles.h"

namespace marquelle::core::geometry {

class FrameRotationCoeffs {
 public:
  // Axis (0, 1, 0), theta 0, log-lambda e (so lambda is exp(e), about 15.154), zoom factor 1.
  FrameRotationCoeffs();
  FrameRotationCoeffs(const Point3<double>& axis, double theta, double logLambda,
                      double zoomFactor);
  // The axis as the unit direction of the angles; log-lambda e and zoom factor 1.
  FrameRotationCoeffs(const SphericalAngles& axis, double theta);
  FrameRotationCoeffs(const SphericalAngles& axis, double theta, double logLambda,
                      double zoomFactor);
  // The quaternion's axis and unwrapped angle (0 to 2 pi), theta scaled by k.
  FrameRotationCoeffs(const Quaternion& rotation, double logLambda, double zoomFactor);
  // As setFromRotation.
  FrameRotationCoeffs(const Rotation& rotation, double logLambda, double zoomFactor);

  // Stores theta = angle k for that axis and lambda.
  void setFromAngle(const Point3<double>& axis, double angle, double logLambda,
                    double zoomFactor);
  // The matrix's axis, and theta = angle k from the matrix's angle.
  void setFromRotation(const Rotation& rotation, double logLambda, double zoomFactor);

  double getTheta() const { return mTheta; }
  // theta / k, with lambda = exp(mLogLambda) or as given.
  double getAngle() const;
  double getAngle(double lambda) const;
  Quaternion getQuaternion() const;
  SphericalAngles getAxisAngles() const;

  static double thetaFromAngle(const Point3<double>& axis, double angle, double lambda);
  static double angleFromTheta(const Point3<double>& axis, double theta, double lambda);
  // The constant e, also the analysis's default.
  static double getDefaultLogLambda();

  Point3<double> mAxis;
  double mTheta;
  double mLogLambda;
  double mZoomFactor;
};

// "FR[(a:alpha, b:beta, t:theta, tn:angle) FL: lambda Zf: zoom]": the axis as spherical angles,
// the four angles in degrees, the numbers in the stream's current settings.
std::ostream& operator<<(std::ostream& out, const FrameRotationCoeffs& coeffs);
std::string toString(const FrameRotationCoeffs& coeffs);

}  // namespace marquelle::core::geometry
