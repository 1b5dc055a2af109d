#pragma once

// An axis-aligned rectangle: (mX, mY) is the corner with the smallest coordinates and the
// rectangle spans mX ... mX + mWidth and mY ... mY + mHeight. Its corners in order are (x, y),
// (x + width, y), (x + width, y + height), (x, y + height), the order in which regions turn a
// rectangle into a polygon. A plain value; nothing checks that the extent is positive.

#include <ostream>

namespace marquelle::core::geometry {

template <typename T>
class Rectangle {
 public:
  constexpr Rectangle() : mX(), mY(), mWidth(), mHeight() {}
  constexpr Rectangle(T x, T y, T width, T height)
      : mX(x), mY(y), mWidth(width), mHeight(height) {}

  T mX;
  T mY;
  T mWidth;
  T mHeight;
};

template <typename T>
constexpr bool operator==(const Rectangle<T>& a, const Rectangle<T>& b) {
  return a.mX == b.mX && a.mY == b.mY && a.mWidth == b.mWidth && a.mHeight == b.mHeight;
}
template <typename T>
constexpr bool operator!=(const Rectangle<T>& a, const Rectangle<T>& b) {
  return !(a == b);
}

template <typename T>
std::ostream& operator<<(std::ostream& out, const Rectangle<T>& r) {
  return out << "[x:" << r.mX << ", y:" << r.mY << ", width:" << r.mWidth
             << ", height:" << r.mHeight << "]";
}

}  // namespace marquelle::core::geometry
