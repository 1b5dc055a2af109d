#pragma once

// Views over planar float pixel data, the iterators that walk them in row order, and the copy
// between views.
//
// A view does not own its pixels: it is a window (the whole of an image, or a sub-view of a wider
// one) described by its size, its row stride in pixels and one pointer per plane at the window's
// top-left pixel. Copying a view copies the pointers, never the pixels, and the data must outlive
// every view of it. Views hold no lock: a thread that writes through a view must own the pixels.

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <type_traits>

#include "core/exception/exception.h"
#include "core/image/pixel.h"

namespace marquelle::core::image {

namespace detail {
template <typename View, typename Value>
class CoordIteratorImpl;
}  // namespace detail

// A read-only walk over a view in row order that knows the current pixel's coordinates.
template <typename View>
using ConstCoordIterator = detail::CoordIteratorImpl<View, const float>;
// The same walk with write access when the view's pixels are writable.
template <typename View>
using CoordIterator = detail::CoordIteratorImpl<View, typename View::Value>;

// Bounds-tested access to one pixel of a view, returned by ImageView::at: reads as a Pixel and,
// for a writable view, is assigned one.
template <typename T, int N>
class PixelReference {
 public:
  PixelReference(const std::array<T*, N>& planes, std::ptrdiff_t offset)
      : mPlanes(planes), mOffset(offset) {}

  T& operator[](int plane) const { return mPlanes[plane][mOffset]; }

  Pixel<float, N> get() const {
    Pixel<float, N> pixel;
    for (int p = 0; p < N; ++p) pixel[p] = mPlanes[p][mOffset];
    return pixel;
  }
  operator Pixel<float, N>() const { return get(); }

  template <typename U = T, typename = std::enable_if_t<!std::is_const_v<U>>>
  const PixelReference& operator=(const Pixel<float, N>& pixel) const {
    for (int p = 0; p < N; ++p) mPlanes[p][mOffset] = pixel[p];
    return *this;
  }

 private:
  std::array<T*, N> mPlanes;
  std::ptrdiff_t mOffset;
};

// A window over N planes of floats (T is float, or const float for a read-only view).
template <typename T, int N>
class ImageView {
  static_assert(std::is_same_v<std::remove_const_t<T>, float>, "image views hold floats");
  static_assert(N > 0, "an image view has at least one plane");

 public:
  using Value = T;
  using Planes = std::array<T*, N>;
  static constexpr int kPlanes = N;

  // The empty view: no pixels, null planes.
  ImageView() = default;

  // A view of width × height pixels whose rows lie stride pixels apart in every plane.
  // Throws "invalid image view dimensions" unless 0 ≤ width ≤ stride and 0 ≤ height.
  ImageView(int width, int height, int stride, const Planes& planes)
      : mWidth(width),
        mHeight(height),
        mStride(stride),
        mMaxX(width - 1),
        mMaxY(height - 1),
        mPlanes(planes) {
    exception::throwUnless(width >= 0 && height >= 0 && stride >= width,
                           "invalid image view dimensions");
  }

  // A writable view is also a read-only one.
  template <typename U, typename = std::enable_if_t<std::is_const_v<T> && std::is_same_v<U, float>>>
  ImageView(const ImageView<U, N>& other)  // NOLINT: implicit by intent
      : mWidth(other.width()),
        mHeight(other.height()),
        mStride(other.stride()),
        mMaxX(other.maxX()),
        mMaxY(other.maxY()) {
    for (int p = 0; p < N; ++p) mPlanes[p] = other.plane(p);
  }

  int width() const { return mWidth; }
  int height() const { return mHeight; }
  int stride() const { return mStride; }
  int maxX() const { return mMaxX; }
  int maxY() const { return mMaxY; }
  bool isEmpty() const { return mWidth == 0 || mHeight == 0; }
  // A sub-view is a window into a wider image: its rows are not contiguous with each other.
  bool isSubView() const { return mStride != mWidth; }

  // The pointer of plane index; throws "invalid plane index to ImageView::getPlane" outside 0 …
  // N−1.
  T* getPlane(int index) const {
    exception::throwUnless(index >= 0 && index < N, "invalid plane index to ImageView::getPlane");
    return mPlanes[index];
  }
  // Unchecked plane access for the inner loops of image algorithms.
  T* plane(int index) const { return mPlanes[index]; }
  const Planes& planes() const { return mPlanes; }

  // Throws "invalid image coordinates" unless 0 ≤ x < width and 0 ≤ y < height.
  PixelReference<T, N> at(int x, int y) const {
    exception::throwUnless(x >= 0 && x < mWidth && y >= 0 && y < mHeight,
                           "invalid image coordinates");
    return PixelReference<T, N>(mPlanes, static_cast<std::ptrdiff_t>(y) * mStride + x);
  }

  // The window of width × height pixels at (x, y) of this view; throws "invalid image coordinates"
  // unless it lies inside.
  ImageView subView(int x, int y, int width, int height) const {
    exception::throwUnless(x >= 0 && y >= 0 && width >= 0 && height >= 0 && x <= mWidth - width &&
                               y <= mHeight - height,
                           "invalid image coordinates");
    Planes planes = mPlanes;
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * mStride + x;
    for (auto& plane : planes) plane = plane ? plane + offset : plane;
    return ImageView(width, height, mStride, planes);
  }

  CoordIterator<ImageView> begin() const;
  CoordIterator<ImageView> end() const;
  ConstCoordIterator<ImageView> cbegin() const;
  ConstCoordIterator<ImageView> cend() const;

  friend std::ostream& operator<<(std::ostream& out, const ImageView& view) {
    return out << "ImageView(" << view.mWidth << "x" << view.mHeight << ", stride " << view.mStride
               << ", " << N << " planes)";
  }

 private:
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  std::int32_t mStride = 0;
  std::int32_t mMaxX = -1;
  std::int32_t mMaxY = -1;
  Planes mPlanes{};
};

namespace detail {

// Walks a view in row order, one pointer per plane; the end iterator has null planes. Two
// iterators over views of equal size advance in step whatever their strides.
template <typename View, typename Value>
class CoordIteratorImpl {
 public:
  static constexpr int kPlanes = View::kPlanes;
  using Planes = std::array<Value*, kPlanes>;

  // The first pixel of the view (the end iterator when the view is empty).
  explicit CoordIteratorImpl(const View& view)
      : mWidth(view.width()),
        mSize(static_cast<std::int64_t>(view.width()) * view.height()),
        mSkip(view.stride() - view.width()) {
    if (mSize == 0) {
      setEnd(view);
      return;
    }
    for (int p = 0; p < kPlanes; ++p) mPlanes[p] = view.plane(p);
  }

  static CoordIteratorImpl makeEnd(const View& view) {
    CoordIteratorImpl it(view);
    it.setEnd(view);
    return it;
  }

  CoordIteratorImpl& operator++() {
    ++mIndex;
    ++mX;
    for (auto& plane : mPlanes) ++plane;
    if (mX == mWidth) {
      mX = 0;
      ++mY;
      for (auto& plane : mPlanes) plane += mSkip;
    }
    if (mIndex == mSize) mPlanes = Planes{};
    return *this;
  }

  int x() const { return mX; }
  int y() const { return mY; }
  // Pixels are counted in 64 bits: a view may hold more than 2^31 of them.
  std::int64_t index() const { return mIndex; }

  // Channel plane of the current pixel.
  Value& operator[](int plane) const { return *mPlanes[plane]; }

  Pixel<float, kPlanes> pixel() const {
    Pixel<float, kPlanes> result;
    for (int p = 0; p < kPlanes; ++p) result[p] = *mPlanes[p];
    return result;
  }

  template <typename U = Value, typename = std::enable_if_t<!std::is_const_v<U>>>
  void set(const Pixel<float, kPlanes>& pixel) const {
    for (int p = 0; p < kPlanes; ++p) *mPlanes[p] = pixel[p];
  }

  friend bool operator==(const CoordIteratorImpl& a, const CoordIteratorImpl& b) {
    return a.mIndex == b.mIndex && a.mPlanes == b.mPlanes;
  }
  friend bool operator!=(const CoordIteratorImpl& a, const CoordIteratorImpl& b) {
    return !(a == b);
  }

 private:
  void setEnd(const View& view) {
    mIndex = mSize;
    mX = 0;
    mY = view.height();
    mPlanes = Planes{};
  }

  std::int64_t mIndex = 0;
  std::int32_t mWidth;
  std::int64_t mSize;
  std::int32_t mSkip;
  Planes mPlanes{};
  std::int32_t mX = 0;
  std::int32_t mY = 0;
};

}  // namespace detail

template <typename T, int N>
CoordIterator<ImageView<T, N>> ImageView<T, N>::begin() const {
  return CoordIterator<ImageView>(*this);
}
template <typename T, int N>
CoordIterator<ImageView<T, N>> ImageView<T, N>::end() const {
  return CoordIterator<ImageView>::makeEnd(*this);
}
template <typename T, int N>
ConstCoordIterator<ImageView<T, N>> ImageView<T, N>::cbegin() const {
  return ConstCoordIterator<ImageView>(*this);
}
template <typename T, int N>
ConstCoordIterator<ImageView<T, N>> ImageView<T, N>::cend() const {
  return ConstCoordIterator<ImageView>::makeEnd(*this);
}

// Copies every pixel of every plane from one view to another of the same size, each side with its
// own stride; throws "unequal image view dimensions", copying nothing, when the sizes differ.
template <typename T, int N>
void copyPixels(const ImageView<T, N>& from, const ImageView<float, N>& to) {
  exception::throwUnless(from.width() == to.width() && from.height() == to.height(),
                         "unequal image view dimensions");
  const std::size_t rowBytes = static_cast<std::size_t>(from.width()) * sizeof(float);
  if (rowBytes == 0) return;
  for (int p = 0; p < N; ++p) {
    const float* source = from.plane(p);
    float* target = to.plane(p);
    for (int y = 0; y < from.height(); ++y) {
      // memmove: a view may be copied onto an overlapping window of the same image.
      std::memmove(target, source, rowBytes);
      source += from.stride();
      target += to.stride();
    }
  }
}

}  // namespace marquelle::core::image
