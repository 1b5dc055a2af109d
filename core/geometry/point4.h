#pragma once

// A four-component value (a colour with alpha, a homogeneous point). Its first three components
// are those of its Point3 base.

#include <ostream>

#include "core/geometry/point3.h"

namespace marquelle::core::geometry {

template <typename T>
class Point4 : public Point3<T> {
 public:
  constexpr Point4() : Point3<T>(), mW() {}
  constexpr Point4(T x, T y, T z, T w) : Point3<T>(x, y, z), mW(w) {}

  T mW;
};

template <typename T>
constexpr bool operator==(const Point4<T>& a, const Point4<T>& b) {
  return a.mX == b.mX && a.mY == b.mY && a.mZ == b.mZ && a.mW == b.mW;
}
template <typename T>
constexpr bool operator!=(const Point4<T>& a, const Point4<T>& b) {
  return !(a == b);
}

template <typename T>
std::ostream& operator<<(std::ostream& out, const Point4<T>& p) {
  return out << "[x:" << p.mX << ", y:" << p.mY << ", z:" << p.mZ << ", w:" << p.mW << "]";
}

}  // namespace marquelle::core::geometry
