#include "core/geometry/rotation.h"

#include <algorithm>
#include <cmath>

#include "core/exception/exception.h"
#include "core/utils/rounded_value.h"

namespace marquelle::core::geometry {

Rotation::Rotation() : mElements{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

Rotation::Rotation(const std::array<double, 9>& rowByRow) : mElements(rowByRow) {}

Rotation::Rotation(double x, double y, double z, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double t = 1 - c;
  mElements = {x * x + c * (1 - x * x), t * x * y - z * s,       t * x * z + y * s,
               t * x * y + z * s,       y * y + c * (1 - y * y), t * y * z - x * s,
               t * x * z - y * s,       t * y * z + x * s,       z * z + c * (1 - z * z)};
}

Rotation::Rotation(const Point3<double>& axis, double angle)
    : Rotation(axis.mX, axis.mY, axis.mZ, angle) {}

Rotation::Rotation(const SphericalAngles& axis, double angle)
    : Rotation(axis.getDirection(), angle) {}

double Rotation::at(int row, int column) const {
  exception::throwUnless(row >= 0 && row < 3 && column >= 0 && column < 3,
                         "bad index in Rotation::at()");
  return element(row, column);
}

Rotation Rotation::operator*(const Rotation& other) const {
  Rotation result;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      result.element(r, c) = element(r, 0) * other.element(0, c) +
                             element(r, 1) * other.element(1, c) +
                             element(r, 2) * other.element(2, c);
    }
  }
  return result;
}

Point3<double> Rotation::operator*(const Point3<double>& v) const {
  return Point3<double>(element(0, 0) * v.mX + element(0, 1) * v.mY + element(0, 2) * v.mZ,
                        element(1, 0) * v.mX + element(1, 1) * v.mY + element(1, 2) * v.mZ,
                        element(2, 0) * v.mX + element(2, 1) * v.mY + element(2, 2) * v.mZ);
}

void Rotation::transpose() {
  std::swap(element(0, 1), element(1, 0));
  std::swap(element(0, 2), element(2, 0));
  std::swap(element(1, 2), element(2, 1));
}

Rotation Rotation::product(const std::vector<Rotation>& rotations) {
  Rotation result;
  for (const Rotation& r : rotations) result = r * result;
  return result;
}

Rotation Rotation::relative(const Rotation& a, const Rotation& b) {
  Rotation inverse = a;
  inverse.transpose();
  return b * inverse;
}

void Rotation::getAxisAngle(double& x, double& y, double& z, double& angle) const {
  const double c = (element(0, 0) + element(1, 1) + element(2, 2) - 1) * 0.5;
  if (c >= 1) {
    x = 0;
    y = 0;
    z = 1;
    angle = 0;
    return;
  }
  // The antisymmetric part is sin(angle) times the axis. Taking the angle from both it and the
  // cosine, and the axis as its direction, keeps small angles exact where acos(c) alone would
  // lose half the digits and leave the axis off unit length.
  const double ax = 0.5 * (element(2, 1) - element(1, 2));
  const double ay = 0.5 * (element(0, 2) - element(2, 0));
  const double az = 0.5 * (element(1, 0) - element(0, 1));
  const double s = std::sqrt(ax * ax + ay * ay + az * az);
  angle = std::atan2(s, c);
  if (c > 0 || s > 1e-3) {
    x = ax / s;
    y = ay / s;
    z = az / s;
    return;
  }
  // Near a half turn the antisymmetric part vanishes and its direction is noise (at the half
  // turn itself, nothing). The symmetric part is (1 - c) a a^T + c I there: take the axis from
  // its largest column and its sign from what is left of the antisymmetric part.
  int k = 0;
  for (int i = 1; i < 3; ++i) {
    if (element(i, i) > element(k, k)) k = i;
  }
  double column[3];
  for (int i = 0; i < 3; ++i) {
    column[i] = 0.5 * (element(i, k) + element(k, i)) - (i == k ? c : 0.0);
  }
  const double length = std::sqrt(column[0] * column[0] + column[1] * column[1] +
                                  column[2] * column[2]);
  const double sign = (column[0] * ax + column[1] * ay + column[2] * az) < 0 ? -1.0 : 1.0;
  x = sign * column[0] / length;
  y = sign * column[1] / length;
  z = sign * column[2] / length;
}

void Rotation::getAxisAngles(SphericalAngles& angles, double& angle) const {
  double x = 0;
  double y = 0;
  double z = 0;
  getAxisAngle(x, y, z, angle);
  angles = SphericalAngles(Point3<double>(x, y, z));
}

namespace {
const utils::RoundedValueFormat kPrintFormat{6, 1e-10, 8, std::ios_base::fmtflags(),
                                             std::ios_base::fmtflags()};
}  // namespace

std::ostream& operator<<(std::ostream& out, const Rotation& rotation) {
  using utils::RoundedValue;
  for (int r = 0; r < 3; ++r) {
    if (r > 0) out << std::endl;
    out << "|" << RoundedValue(kPrintFormat, rotation.at(r, 0)) << ", "
        << RoundedValue(kPrintFormat, rotation.at(r, 1)) << ", "
        << RoundedValue(kPrintFormat, rotation.at(r, 2)) << "|";
  }
  return out;
}

}  // namespace marquelle::core::geometry
