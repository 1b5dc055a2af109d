#include "core/geometry/point3.h"

#include "core/exception/exception.h"

namespace marquelle::core::geometry {

template <>
Point3<double> Point3<double>::orthogonal() const {
  const double x = mX;
  const double y = mY;
  const double z = mZ;
  // With the factor 0.6 the component left out below is at most 0.6 of the length, so the
  // divisor is never below 0.8 of the length. "not l > 0" also refuses not-a-number components.
  const double l = 0.6 * std::sqrt(x * x + y * y + z * z);
  exception::throwUnless(l > 0, "zero length vector given to Point3.orthogonal");
  if (-l <= x && x <= l) return Point3<double>(0, z, -y) / std::sqrt(y * y + z * z);
  if (-l <= y && y <= l) return Point3<double>(-z, 0, x) / std::sqrt(x * x + z * z);
  return Point3<double>(y, -x, 0) / std::sqrt(x * x + y * y);
}

}  // namespace marquelle::core::geometry
