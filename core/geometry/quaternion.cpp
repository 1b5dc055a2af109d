/*
 * Represents rotations as a scalar mS, the cosine of half the angle, and a vector mV, the unit
 * axis times the sine of half the angle. Products, inverse() and slerp() all end in the
 * four-number constructor, which renormalises, so rounding errors do not build up; the constructor
 * from a lone vector and fromComponents() store their input unscaled. rotate() and getRotation()
 * share a cache of products, filled on first use. Since q and -q turn space alike but report
 * different angles and axes, alignAxis() chooses between them before two quaternions are compared.
 */
#include "core/geometry/quaternion.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/exception/exception.h"
#include "core/utils/rounded_value.h"

namespace marquelle::core::geometry {

namespace {

using Vector = Point3<double>;

constexpr double kQuaternionPi = 3.141592653589793;
constexpr double kQuaternionTwoPi = 6.283185307179586;
// Below this length a vector counts as having no direction in unitAxis(), and scalar and vector
// together count as zero in the constructor that takes both.
constexpr double kShortLength = 1e-10;

// 2 acos(s). A renormalised quaternion can carry s a rounding step beyond +-1, where acos
// would give not-a-number instead of the angle 0 (or 2 pi).
double fullAngle(double s) { return 2 * std::acos(std::clamp(s, -1.0, 1.0)); }

// v / |v|, or the optical axis when v is too short to have a direction.
Vector unitAxis(const Vector& v) {
  const double length = v.length();
  return length > kShortLength ? v / length : Vector(0, 0, 1);
}

}  // namespace

Quaternion::Quaternion() : mS(1), mV(0, 0, 0), mRotationCache(), mRotationCacheValid(false) {}

// The axis may have any length except zero, because the sine is divided by it; a zero axis yields
// not-a-number components.
Quaternion::Quaternion(const Vector& axis, double angle)
    : mS(std::cos(angle / 2)),
      mV(axis * (std::sin(angle / 2) / axis.length())),
      mRotationCache(),
      mRotationCacheValid(false) {}

Quaternion::Quaternion(const Vector& from, const Vector& to)
    : mS(0), mV(), mRotationCache(), mRotationCacheValid(false) {
  const double u = from.length() * to.length();
  // Written as "not u >= bound", the test also refuses not-a-number input. It guards the divisions
  // by u below.
  exception::throwUnless(u >= 1e-15, "vector given to quaternion( from, to ) is of zero length");
  const double h = dot(from, to);
  // Near opposite directions w goes to 0 and the cross product vanishes, so the general formula
  // below would divide by almost nothing. mS stays 0, the cosine of half a half turn.
  if (h < -0.999999999999998 * u) {
    // Opposite directions: any perpendicular axis serves for the half turn.
    mV = -from.orthogonal();
    return;
  }
  // h / u is the cosine of the full angle, and the half-angle formula turns it into mS. The cross
  // product has length 2 u sin(half) cos(half), so dividing by 2 w u leaves sin(half) along the
  // axis. From (1,0,0) to (0,1,0): u = 1, h = 0, w = 0.7071 and mV = (0,0,0.7071), a quarter turn
  // about z.
  const double w = std::sqrt((h / u + 1) * 0.5);
  mS = w;
  mV = cross(from, to) / (2 * w * u);
}

Quaternion::Quaternion(const Rotation& m) : mRotationCache(), mRotationCacheValid(false) {
  // max(0, .) written as a comparison so that a not-a-number also becomes 0.
  auto root = [](double d) { return 0.5 * std::sqrt(d > 0 ? d : 0.0); };
  auto sign = [](double d) { return d < 0 ? -1.0 : 1.0; };
  const double m00 = m.at(0, 0);
  const double m11 = m.at(1, 1);
  const double m22 = m.at(2, 2);
  // For a rotation matrix 1 + m00 + m11 + m22 is 4 s * s, so root() gives the magnitude of s,
  // taken as non-negative. The other diagonal sums give x, y and z likewise, and differences such
  // as m21 - m12 = 4 s x supply their signs.
  mS = root(1 + m00 + m11 + m22);
  mV.mX = root(1 + m00 - m11 - m22) * sign(m.at(2, 1) - m.at(1, 2));
  mV.mY = root(1 - m00 + m11 - m22) * sign(m.at(0, 2) - m.at(2, 0));
  mV.mZ = root(1 - m00 - m11 + m22) * sign(m.at(1, 0) - m.at(0, 1));
}

// Normalises without a guard: four zeros give not-a-number components.
Quaternion::Quaternion(double s, double x, double y, double z)
    : mRotationCache(), mRotationCacheValid(false) {
  const double length = std::sqrt(s * s + x * x + y * y + z * z);
  mS = s / length;
  mV = Vector(x / length, y / length, z / length);
}

Quaternion::Quaternion(double s, const Vector& v)
    : mS(0), mV(), mRotationCache(), mRotationCacheValid(false) {
  const double length = std::sqrt(s * s + dot(v, v));
  // Too short to normalise: the result stays all zero, which keeps conjugate() and negation of a
  // zero quaternion free of not-a-number values.
  if (length < kShortLength) return;
  mS = s / length;
  mV = v / length;
}

Quaternion::Quaternion(const Vector& v)
    : mS(0), mV(v), mRotationCache(), mRotationCacheValid(false) {}

// Goes through the vector constructor because the one taking a scalar and a vector would
// normalise.
Quaternion Quaternion::fromComponents(double s, const Vector& v) {
  Quaternion q(v);
  q.mS = s;
  return q;
}

// The cache is not copied; the new object fills its own when it first rotates.
Quaternion::Quaternion(const Quaternion& other)
    : mS(other.mS), mV(other.mV), mRotationCache(), mRotationCacheValid(false) {}

Quaternion& Quaternion::operator=(const Quaternion& other) {
  mS = other.mS;
  mV = other.mV;
  // The cached products belong to the old components. Any change of mS or mV after a fill has to
  // clear this flag, or rotate() keeps using the old rotation.
  mRotationCacheValid = false;
  return *this;
}

// Without wrap the angle lies in 0 to 2 pi, with it above -pi and up to pi; the axis is the same
// either way. For mS = -0.5 the angle is 240 degrees, or -120 when wrapped.
void Quaternion::getAxisAngle(Vector& axis, double& angle, bool wrap) const {
  angle = fullAngle(mS);
  if (wrap) {
    if (angle > kQuaternionPi) angle -= kQuaternionTwoPi;
    if (angle < -kQuaternionPi) angle += kQuaternionTwoPi;
  }
  axis = unitAxis(mV);
}

// Compares the unwrapped angle, so a quaternion with mS = -1 counts as a full turn, not as no
// turn.
bool Quaternion::isAngleLessThan(double limit) const { return limit > fullAngle(mS); }

// atan2 needs no unit length and stays accurate for small angles, where acos of a value near 1
// loses digits.
double Quaternion::getHalfAngle() const { return std::atan2(mV.length(), mS); }

double Quaternion::norm() const { return std::sqrt(normSquared()); }

double Quaternion::normSquared() const { return mS * mS + dot(mV, mV); }

void Quaternion::fillRotationCache() const {
  const double s = mS;
  const double x = mV.mX;
  const double y = mV.mY;
  const double z = mV.mZ;
  // The order is ss, xx, yy, zz, sx, sy, sz, xy, xz, yz, each doubled; rotate() and getRotation()
  // index it by position.
  mRotationCache = {2 * s * s, 2 * x * x, 2 * y * y, 2 * z * z, 2 * s * x,
                    2 * s * y, 2 * s * z, 2 * x * y, 2 * x * z, 2 * y * z};
  mRotationCacheValid = true;
}

Point3<double> Quaternion::rotate(const Vector& p) const {
  // Straight from the cache: rotating is the per-ray operation of the renderers.
  if (!mRotationCacheValid) fillRotationCache();
  const auto& k = mRotationCache;
  // The diagonal 2ss - 1 + 2xx equals ss + xx - yy - zz only at unit length, so unscaled
  // components do not give a rotation here. For a quarter turn about z, c = 0 and k[6] = 1, which
  // takes (1,0,0) to (0,1,0).
  const double c = k[0] - 1;
  return Vector((c + k[1]) * p.mX + (k[7] - k[6]) * p.mY + (k[8] + k[5]) * p.mZ,
                (k[7] + k[6]) * p.mX + (c + k[2]) * p.mY + (k[9] - k[4]) * p.mZ,
                (k[8] - k[5]) * p.mX + (k[9] + k[4]) * p.mY + (c + k[3]) * p.mZ);
}

Rotation Quaternion::getRotation() const {
  if (!mRotationCacheValid) fillRotationCache();
  const auto& k = mRotationCache;
  const double c = k[0] - 1;
  return Rotation({c + k[1], k[7] - k[6], k[8] + k[5],
                   k[7] + k[6], c + k[2], k[9] - k[4],
                   k[8] - k[5], k[9] + k[4], c + k[3]});
}

// A zero quaternion gives not-a-number components here, unlike in conjugate().
Quaternion Quaternion::inverse() const {
  const double e = 1 / norm();
  return Quaternion(std::clamp(mS * e, -1.0, 1.0), -mV.mX * e, -mV.mY * e, -mV.mZ * e);
}

Quaternion Quaternion::conjugate() const { return Quaternion(mS, -mV); }

Quaternion Quaternion::operator-() const { return Quaternion(-mS, -mV); }

namespace {

// The Hamilton product p q, renormalised.
Quaternion hamilton(const Quaternion& p, const Quaternion& q) {
  const Vector v = q.getV() * p.getS() + p.getV() * q.getS() + cross(p.getV(), q.getV());
  return Quaternion(p.getS() * q.getS() - dot(p.getV(), q.getV()), v.mX, v.mY, v.mZ);
}

}  // namespace

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  // Rotating by b after a is the Hamilton product b a.
  return hamilton(b, a);
}

// The constructor divides the magnitude of k out again, so for a unit q only its sign remains; k =
// 0 gives not-a-number components.
Quaternion operator*(const Quaternion& q, double k) {
  const Vector v = q.getV() * k;
  return Quaternion(q.getS() * k, v.mX, v.mY, v.mZ);
}

// Rotates by b first and then undoes a, so relativeRotation(a, b) * a is b again, and equal
// arguments give the identity.
Quaternion relativeRotation(const Quaternion& a, const Quaternion& b) {
  return hamilton(a.inverse(), b);
}

Quaternion slerp(const Quaternion& a, const Quaternion& b, double t) {
  double d = a.getS() * b.getS() + dot(a.getV(), b.getV());
  Quaternion end = b;
  // A negative d means that -b lies nearer to a; it is the same rotation, reached by the shorter
  // way.
  if (d < 0) {
    end = b * -1.0;
    d = -d;
  }
  double wa = 1 - t;
  double wb = t;
  // Close to each other, theta and g both approach 0, so the linear weights are kept and the
  // constructor restores unit length. Otherwise the weights follow the arc: d = 0 and t = 0.5 give
  // 0.7071 for both.
  if (1 - d > 0.01) {
    const double theta = std::acos(d);
    const double g = std::sqrt(1 - d * d);
    wa = std::sin((1 - t) * theta) / g;
    wb = std::sin(t * theta) / g;
  }
  const Vector v = a.getV() * wa + end.getV() * wb;
  return Quaternion(a.getS() * wa + end.getS() * wb, v.mX, v.mY, v.mZ);
}

// Returns q or -q, whichever has its axis within 90 degrees of the reference axis. Negating leaves
// the rotation alone but turns the angle into 2 pi minus itself.
Quaternion alignAxis(const Quaternion& q, const Quaternion& reference) {
  if (dot(unitAxis(q.getV()), unitAxis(reference.getV())) >= 0) return q;
  return -q;
}

// The comparisons are strict, so a tolerance of 0 rejects even equal quaternions.
bool isClose(const Quaternion& a, const Quaternion& b, double tolerance) {
  const Quaternion c = alignAxis(a, b);
  return std::fabs(c.getS() - b.getS()) < tolerance &&
         std::fabs(c.getV().mX - b.getV().mX) < tolerance &&
         std::fabs(c.getV().mY - b.getV().mY) < tolerance &&
         std::fabs(c.getV().mZ - b.getV().mZ) < tolerance;
}

int compareRotationSense(const Quaternion& a, const Quaternion& b) {
  Vector axis;
  double e = 0;
  a.getAxisAngle(axis, e, true);
  double g = 0;
  // Take a as +90 and b as -90 degrees about z. b is stored as +90 about -z, alignAxis() negates
  // it to 270 about z, and wrapping gives g = -90, so the result is -1.
  alignAxis(b, a).getAxisAngle(axis, g, true);
  // After aligning b's axis with a's, opposite signs of the wrapped angles mean opposite
  // senses; a zero or half-turn angle decides by the other angle alone.
  if (e == 0) return g < 0 ? -1 : 0;
  if (g == 0) return e < 0 ? 1 : 0;
  if (e == kQuaternionPi) return (0 < g && g < kQuaternionPi) ? -1 : 0;
  if (g == kQuaternionPi) return (0 < e && e < kQuaternionPi) ? 1 : 0;
  if (e < 0 && g > 0) return 1;
  if (g < 0 && e > 0) return -1;
  return 0;
}

namespace {

const utils::RoundedValueFormat kQuaternionPrintFormat{4, 1e-10, 7, std::ios_base::fmtflags(),
                                             std::ios_base::fmtflags()};
constexpr double kDegreesPerRadian = 57.29577951308232;

// Which way the axis points, as seen looking along the optical axis: "X" into the picture,
// "." out of it, "^" and "V" up and down, "<" and ">" for the x axis, "?" between.
char directionLabel(const Vector& a) {
  // Each test asks whether the axis lies within 45 degrees of a coordinate axis, so at most one
  // can succeed; an axis at exactly 45 degrees to two of them gets "?".
  if (std::fabs(a.mZ) > std::hypot(a.mX, a.mY)) return a.mZ < 0 ? '.' : 'X';
  if (std::fabs(a.mY) > std::hypot(a.mX, a.mZ)) return a.mY < 0 ? 'V' : '^';
  if (std::fabs(a.mX) > std::hypot(a.mY, a.mZ)) return a.mX < 0 ? '>' : '<';
  return '?';
}

}  // namespace

// Prints the unwrapped angle, 0 to 360 degrees, so q and -q print differently. The identity shows
// angle 0 with the substitute axis (0,0,1) and label X.
std::ostream& operator<<(std::ostream& out, const Quaternion& q) {
  const Vector axis = unitAxis(q.getV());
  using utils::RoundedValue;
  return out << "Q[ " << RoundedValue(kQuaternionPrintFormat, fullAngle(q.getS()) * kDegreesPerRadian)
             << " deg, " << directionLabel(axis) << ", [x:" << RoundedValue(kQuaternionPrintFormat, axis.mX)
             << ", y:" << RoundedValue(kQuaternionPrintFormat, axis.mY)
             << ", z:" << RoundedValue(kQuaternionPrintFormat, axis.mZ) << "]";
}

std::string toString(const Quaternion& q) {
  std::ostringstream out;
  out << q;
  return out.str();
}

}  // namespace marquelle::core::geometry
