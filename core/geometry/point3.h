#pragma once

// A spatial point, direction or rotation axis. Its x and y are those of its Point2 base, so a
// Point3 can stand wherever the planar part is meant. A rotation axis need not be of unit length
// unless the code that takes it says so.

#include <cmath>
#include <ostream>

#include "core/geometry/point2.h"

namespace marquelle::core::geometry {

template <typename T>
class Point3 : public Point2<T> {
 public:
  constexpr Point3() : Point2<T>(), mZ() {}
  constexpr Point3(T x, T y, T z) : Point2<T>(x, y), mZ(z) {}

  auto length() const { return std::sqrt(this->mX * this->mX + this->mY * this->mY + mZ * mZ); }
  // The length of the (x, y) part alone: how far an axis leans out of the optical axis.
  auto planarLength() const { return Point2<T>::length(); }

  // Callers that can meet a zero vector test the length first: normalising one yields
  // infinities or not-a-number values.
  Point3& normalise() {
    const auto inverse = 1 / length();
    this->mX = static_cast<T>(this->mX * inverse);
    this->mY = static_cast<T>(this->mY * inverse);
    mZ = static_cast<T>(mZ * inverse);
    return *this;
  }
  Point3 normalised() const { return Point3(*this).normalise(); }

  // A unit vector perpendicular to this one, with no further orientation. Throws
  // core::exception::Exception for a vector without length (or with a not-a-number component).
  // Defined for double only.
  Point3 orthogonal() const;

  Point3& operator+=(const Point3& o) {
    Point2<T>::operator+=(o);
    mZ += o.mZ;
    return *this;
  }
  Point3& operator-=(const Point3& o) {
    Point2<T>::operator-=(o);
    mZ -= o.mZ;
    return *this;
  }
  Point3& operator*=(T k) {
    Point2<T>::operator*=(k);
    mZ *= k;
    return *this;
  }
  Point3& operator/=(T k) {
    Point2<T>::operator/=(k);
    mZ /= k;
    return *this;
  }

  T mZ;
};

template <>
Point3<double> Point3<double>::orthogonal() const;

template <typename T>
constexpr Point3<T> operator+(const Point3<T>& a, const Point3<T>& b) {
  return Point3<T>(a.mX + b.mX, a.mY + b.mY, a.mZ + b.mZ);
}
template <typename T>
constexpr Point3<T> operator-(const Point3<T>& a, const Point3<T>& b) {
  return Point3<T>(a.mX - b.mX, a.mY - b.mY, a.mZ - b.mZ);
}
template <typename T>
constexpr Point3<T> operator-(const Point3<T>& a) {
  return Point3<T>(-a.mX, -a.mY, -a.mZ);
}
template <typename T>
constexpr Point3<T> operator*(const Point3<T>& a, T k) {
  return Point3<T>(a.mX * k, a.mY * k, a.mZ * k);
}
template <typename T>
constexpr Point3<T> operator*(T k, const Point3<T>& a) {
  return a * k;
}
template <typename T>
constexpr Point3<T> operator/(const Point3<T>& a, T k) {
  return Point3<T>(a.mX / k, a.mY / k, a.mZ / k);
}
template <typename T>
constexpr T dot(const Point3<T>& a, const Point3<T>& b) {
  return a.mX * b.mX + a.mY * b.mY + a.mZ * b.mZ;
}
// Right-handed: cross((1,0,0), (0,1,0)) is (0,0,1).
template <typename T>
constexpr Point3<T> cross(const Point3<T>& a, const Point3<T>& b) {
  return Point3<T>(a.mY * b.mZ - a.mZ * b.mY, a.mZ * b.mX - a.mX * b.mZ,
                   a.mX * b.mY - a.mY * b.mX);
}
template <typename T>
constexpr bool operator==(const Point3<T>& a, const Point3<T>& b) {
  return a.mX == b.mX && a.mY == b.mY && a.mZ == b.mZ;
}
template <typename T>
constexpr bool operator!=(const Point3<T>& a, const Point3<T>& b) {
  return !(a == b);
}

// "[x:1, y:0.5, z:-2]", the numbers in the stream's current settings.
template <typename T>
std::ostream& operator<<(std::ostream& out, const Point3<T>& p) {
  return out << "[x:" << p.mX << ", y:" << p.mY << ", z:" << p.mZ << "]";
}

}  // namespace marquelle::core::geometry
