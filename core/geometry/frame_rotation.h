#pragma once

// Frame-rotation coefficients together with the values derived from them, so that mapping an
// image point of the first frame into the second costs a few multiplications and one division.
// Built once per set of coefficients and then applied to many sample points; every constructor
// and setter recomputes the derived values.
//
// Threads: a plain value without locks; mapPoint only reads, so a frame rotation that no thread
// changes may be shared.

#include <array>
#include <ostream>

#include "core/geometry/frame_rotation_coeffs.h"
#include "core/geometry/point2.h"
#include "core/geometry/point3.h"
#include "core/geometry/rotation.h"
#include "core/geometry/spherical_angles.h"

namespace marquelle::core::geometry {

class FrameRotation {
 public:
  // The default coefficients: no turn.
  FrameRotation();
  explicit FrameRotation(const FrameRotationCoeffs& coeffs);
  FrameRotation(const Point3<double>& axis, double theta, double logLambda, double zoomFactor);
  FrameRotation(double x, double y, double z, double theta, double logLambda, double zoomFactor);
  FrameRotation(const SphericalAngles& axis, double theta, double logLambda, double zoomFactor);
  // The matrix's axis, and theta scaled from its angle as for the coefficients.
  FrameRotation(const Rotation& rotation, double logLambda, double zoomFactor);

  void setTheta(double theta);
  void setAxis(const Point3<double>& axis);
  // The unit direction of the angles.
  void setAxis(const SphericalAngles& axis);

  const FrameRotationCoeffs& getCoeffs() const { return mCoeffs; }
  // theta / k.
  double getAngle() const { return mAngle; }

  // Writes where the point of the first frame lies in the second and returns true; returns
  // false, leaving the result untouched, when the point lies behind the second camera. Inline:
  // the sampling cost of the camera analysis maps every sample through it for every evaluation.
  bool mapPoint(const Point2<double>& point, Point2<double>& result) const {
    const auto& m = mProjection;
    const double px = point.mX;
    const double py = point.mY;
    // The viewing ray (px, py, lambda) turned by the transpose of R.
    const double qx = m[6] * px + m[3] * py + m[9];
    const double qy = m[2] * px + m[7] * py + m[10];
    const double qz = m[1] * px + m[4] * py + m[11];
    // Written so that a not-a-number also counts as behind the camera.
    if (!(qz > 0)) return false;
    const double f = mCoeffs.mZoomFactor * mLambda / qz;
    result.mX = f * qx;
    result.mY = f * qy;
    return true;
  }

  // The same turn described by the opposite axis and angle.
  void negate();
  // Negates when the axis points the other way than the reference along the axis's dominant
  // component (ties go to z, then y); returns whether it negated.
  bool alignWith(const Point3<double>& reference);

 private:
  void update();

  FrameRotationCoeffs mCoeffs;
  double mLambda;
  double mAngle;
  // R20, R02, R01, R10, R12, R21, R00, R11, R22, lambda R20, lambda R21, lambda R22 of the turn
  // by mAngle about the axis.
  std::array<double, 12> mProjection;
};

// The form of its coefficients.
std::ostream& operator<<(std::ostream& out, const FrameRotation& rotation);

}  // namespace marquelle::core::geometry
