#pragma once

// A unit rotation quaternion (s, v): the turn by 2 acos(s) about v / |v|, right-handed, angles
// in radians. The camera-rotation representation of the whole program.
//
// The product a * b is the rotation a followed by b. Unit length is not enforced by the type:
// the product, the inverse, slerp and the four-value constructors renormalise their result.
//
// Threads: a plain value without locks, except that rotate() and getRotation() fill a hidden
// cache on first use. A quaternion that several threads rotate with at once must have been
// used once (or be copied per thread) before it is shared.

#include <array>
#include <ostream>
#include <string>

#include "core/geometry/point3.h"
#include "core/geometry/rotation.h"

namespace marquelle::core::geometry {

class Quaternion {
 public:
  // The identity (1, 0, 0, 0).
  Quaternion();
  // The turn by angle about the axis (any non-zero length; a zero axis gives not-a-number
  // components).
  Quaternion(const Point3<double>& axis, double angle);
  // The shortest rotation that turns the direction of `from` into the direction of `to`.
  // Throws core::exception::Exception when either has (nearly) no length.
  Quaternion(const Point3<double>& from, const Point3<double>& to);
  // From a rotation matrix; the scalar part is never negative. Not renormalised.
  explicit Quaternion(const Rotation& rotation);
  // Normalised, without a guard against all zeros.
  Quaternion(double s, double x, double y, double z);
  // Normalised; shorter than 1e-10, all four components become 0.
  Quaternion(double s, const Point3<double>& v);
  // The pure quaternion (0, v), not normalised.
  explicit Quaternion(const Point3<double>& v);
  // Exactly these components, not normalised: a stored rotation read back as it was written.
  static Quaternion fromComponents(double s, const Point3<double>& v);

  // Copies carry the components only; their rotation cache starts empty.
  Quaternion(const Quaternion& other);
  Quaternion& operator=(const Quaternion& other);

  double getS() const { return mS; }
  const Point3<double>& getV() const { return mV; }

  // angle = 2 acos(s) in [0, 2 pi]; with wrap, in (-pi, pi]. The axis is v / |v|, or (0, 0, 1)
  // when |v| is not above 1e-10.
  void getAxisAngle(Point3<double>& axis, double& angle, bool wrap = false) const;
  // limit > 2 acos(s), without wrapping: a negative s means an angle above pi.
  bool isAngleLessThan(double limit) const;
  // atan2(|v|, s): half the rotation angle, in [0, pi].
  double getHalfAngle() const;

  double norm() const;
  double normSquared() const;
  bool isScalarZero() const { return mS == 0; }

  // R p (equal to q p q* for a unit quaternion).
  Point3<double> rotate(const Point3<double>& p) const;
  Rotation getRotation() const;

  // Renormalised with e = 1 / |q|; the scalar part is clamped to [-1, 1].
  Quaternion inverse() const;
  // (s, -v), with the 1e-10 guard of the (s, v) constructor.
  Quaternion conjugate() const;
  // (-s, -v): the same rotation with the opposite sign, with the same guard.
  Quaternion operator-() const;

  bool operator==(const Quaternion& other) const {
    return mS == other.mS && mV == other.mV;
  }
  bool operator!=(const Quaternion& other) const { return !(*this == other); }

 private:
  void fillRotationCache() const;

  double mS;
  Point3<double> mV;
  // 2s^2, 2x^2, 2y^2, 2z^2, 2sx, 2sy, 2sz, 2xy, 2xz, 2yz, derived from the components.
  mutable std::array<double, 10> mRotationCache;
  mutable bool mRotationCacheValid;
};

// The rotation a followed by b, renormalised.
Quaternion operator*(const Quaternion& a, const Quaternion& b);
// (k s, k v) renormalised: q itself for k > 0, -q for k < 0.
Quaternion operator*(const Quaternion& q, double k);

// The rotation r for which r * a (r followed by a) equals b.
Quaternion relativeRotation(const Quaternion& a, const Quaternion& b);
// Spherical linear interpolation by the fraction t (0 gives a, 1 gives b, outside extrapolates),
// always along the shorter arc.
Quaternion slerp(const Quaternion& a, const Quaternion& b, double t);
// q itself when its unit axis and that of the reference point into the same half-space,
// otherwise -q.
Quaternion alignAxis(const Quaternion& q, const Quaternion& reference);
// Component-wise closeness after aligning a with b, so q and -q count as close.
bool isClose(const Quaternion& a, const Quaternion& b, double tolerance);
// 0 when b, aligned with a's axis, turns in the same sense as a; otherwise -1 or +1 by which of
// the two wrapped angles is the negative one (+1 when a's is). A zero or half-turn angle decides
// by the other angle alone.
int compareRotationSense(const Quaternion& a, const Quaternion& b);

// "Q[ angle deg, label, [x:..., y:..., z:...]": the unwrapped angle in degrees, a one-character
// label of the axis direction and the unit axis, each number rounded (precision 4, width 7).
std::ostream& operator<<(std::ostream& out, const Quaternion& q);
std::string toString(const Quaternion& q);

}  // namespace marquelle::core::geometry
