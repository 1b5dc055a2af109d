#pragma once

// A planar point or vector: image points in frame coordinates, polygon vertices, offsets.
// A plain value without invariants; the components are public because every caller reads and
// writes them directly (vertex lists, sample points, archives).

#include <cmath>
#include <ostream>

namespace marquelle::core::geometry {

template <typename T>
class Point2 {
 public:
  constexpr Point2() : mX(), mY() {}
  constexpr Point2(T x, T y) : mX(x), mY(y) {}

  // The length is taken in the floating type the square root yields (double for integers).
  auto length() const { return std::sqrt(mX * mX + mY * mY); }

  // Callers that can meet a zero vector test the length first: normalising one yields
  // infinities or not-a-number values.
  Point2& normalise() {
    const auto inverse = 1 / length();
    mX = static_cast<T>(mX * inverse);
    mY = static_cast<T>(mY * inverse);
    return *this;
  }
  Point2 normalised() const { return Point2(*this).normalise(); }

  Point2& operator+=(const Point2& o) {
    mX += o.mX;
    mY += o.mY;
    return *this;
  }
  Point2& operator-=(const Point2& o) {
    mX -= o.mX;
    mY -= o.mY;
    return *this;
  }
  Point2& operator*=(T k) {
    mX *= k;
    mY *= k;
    return *this;
  }
  Point2& operator/=(T k) {
    mX /= k;
    mY /= k;
    return *this;
  }

  T mX;
  T mY;
};

template <typename T>
constexpr Point2<T> operator+(const Point2<T>& a, const Point2<T>& b) {
  return Point2<T>(a.mX + b.mX, a.mY + b.mY);
}
template <typename T>
constexpr Point2<T> operator-(const Point2<T>& a, const Point2<T>& b) {
  return Point2<T>(a.mX - b.mX, a.mY - b.mY);
}
template <typename T>
constexpr Point2<T> operator-(const Point2<T>& a) {
  return Point2<T>(-a.mX, -a.mY);
}
template <typename T>
constexpr Point2<T> operator*(const Point2<T>& a, T k) {
  return Point2<T>(a.mX * k, a.mY * k);
}
template <typename T>
constexpr Point2<T> operator*(T k, const Point2<T>& a) {
  return a * k;
}
template <typename T>
constexpr Point2<T> operator/(const Point2<T>& a, T k) {
  return Point2<T>(a.mX / k, a.mY / k);
}
template <typename T>
constexpr T dot(const Point2<T>& a, const Point2<T>& b) {
  return a.mX * b.mX + a.mY * b.mY;
}
template <typename T>
constexpr bool operator==(const Point2<T>& a, const Point2<T>& b) {
  return a.mX == b.mX && a.mY == b.mY;
}
template <typename T>
constexpr bool operator!=(const Point2<T>& a, const Point2<T>& b) {
  return !(a == b);
}

// "[x:1, y:2]", the numbers in the stream's current settings.
template <typename T>
std::ostream& operator<<(std::ostream& out, const Point2<T>& p) {
  return out << "[x:" << p.mX << ", y:" << p.mY << "]";
}

}  // namespace marquelle::core::geometry
