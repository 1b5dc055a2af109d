#pragma once

// A 3x3 rotation matrix of doubles, row by row, acting on column vectors (the image of v is
// M v). Quaternions convert to and from it and frame rotations take their axis and angle from
// it. A plain value; angles in radians.

#include <array>
#include <ostream>
#include <vector>

#include "core/geometry/point3.h"
#include "core/geometry/spherical_angles.h"

namespace marquelle::core::geometry {

class Rotation {
 public:
  // The identity.
  Rotation();
  // The nine elements row by row (m00, m01, m02, m10, ..., m22), taken as they are.
  explicit Rotation(const std::array<double, 9>& rowByRow);
  // The turn by angle about the axis (Rodrigues' formula, right-handed). The axis is used
  // unchanged: only a unit axis gives a rotation.
  Rotation(double x, double y, double z, double angle);
  Rotation(const Point3<double>& axis, double angle);
  // The axis as the unit direction of the angles.
  Rotation(const SphericalAngles& axis, double angle);

  // Throws core::exception::Exception for a row or column outside 0 ... 2.
  double at(int row, int column) const;

  Rotation operator*(const Rotation& other) const;
  Point3<double> operator*(const Point3<double>& v) const;

  // In place; for a rotation, its inverse.
  void transpose();

  // M_n ... M_2 M_1 of the list M_1 ... M_n: the rotation that applies the first element first
  // (the identity for an empty list).
  static Rotation product(const std::vector<Rotation>& rotations);
  // b a^T: the rotation that, applied after a, gives b.
  static Rotation relative(const Rotation& a, const Rotation& b);

  // The unit axis and the angle in [0, pi]; (0, 0, 1) and 0 for the identity.
  void getAxisAngle(double& x, double& y, double& z, double& angle) const;
  void getAxisAngles(SphericalAngles& angles, double& angle) const;

 private:
  double& element(int row, int column) { return mElements[row * 3 + column]; }
  double element(int row, int column) const { return mElements[row * 3 + column]; }

  std::array<double, 9> mElements;
};

// Three lines "|m_r0, m_r1, m_r2|", each element rounded (precision 6, width 8, "0" for
// exactly zero, "~0" below 1e-10); no line break after the last row.
std::ostream& operator<<(std::ostream& out, const Rotation& rotation);

}  // namespace marquelle::core::geometry
