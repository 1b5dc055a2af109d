#pragma once

// A direction, usually a rotation axis, as two angles in radians: the azimuth mAlpha about the
// y axis, measured from the z axis towards the x axis, and the elevation mBeta, positive towards
// -y. (0, 0) is the optical axis (0, 0, 1). A plain value.

#include <ostream>

#include "core/geometry/point3.h"

namespace marquelle::core::geometry {

class SphericalAngles {
 public:
  constexpr SphericalAngles() : mAlpha(0), mBeta(0) {}
  constexpr SphericalAngles(double alpha, double beta) : mAlpha(alpha), mBeta(beta) {}
  // Any non-zero length: alpha = atan2(x, z), beta = atan2(-y, sqrt(x^2 + z^2)).
  explicit SphericalAngles(const Point3<double>& direction);

  // The unit direction (sin alpha cos beta, -sin beta, cos alpha cos beta).
  Point3<double> getDirection() const;

  // Brings the pair into alpha in (0, 2 pi], beta in [-pi/2, pi/2] without changing the direction.
  void normalise();

  double mAlpha;
  double mBeta;
};

inline bool operator==(const SphericalAngles& a, const SphericalAngles& b) {
  return a.mAlpha == b.mAlpha && a.mBeta == b.mBeta;
}
inline bool operator!=(const SphericalAngles& a, const SphericalAngles& b) { return !(a == b); }

// "[alpha: 0.5, beta:-0.25]", radians in the stream's current settings.
std::ostream& operator<<(std::ostream& out, const SphericalAngles& angles);

}  // namespace marquelle::core::geometry
