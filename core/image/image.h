#pragma once

// A planar float image that owns its planes.
//
// The owner holds an image by value (or by std::shared_ptr where it is shared) and hands out views
// of it; the image must outlive every view taken of it. Images are moved, never copied
// implicitly: Image(view) makes an explicit copy of any view's pixels. No locks: a thread that
// writes the pixels must own the image.

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "core/image/image_view.h"

namespace marquelle::core::image {

// N planes of floats; T is float, or const float for an image that is only read once filled.
template <typename T, int N>
class Image {
 public:
  using View = ImageView<T, N>;
  using ConstView = ImageView<const float, N>;

  // An empty image of no pixels.
  Image() = default;

  // width × height pixels in each plane, every value 0.0.
  Image(int width, int height) { allocate(width, height, Start::kZeros); }

  // A copy of the pixels of a view (of any stride): the image holds exactly the window.
  template <typename U>
  explicit Image(const ImageView<U, N>& view) {
    // Every pixel is copied over: zeros first would only add a pass over the memory.
    allocate(view.width(), view.height(), Start::kUnset);
    copyPixels(view, writableView());
  }

  // From now on a copy of the pixels of a view (of any stride), in the planes the image has when
  // the sizes agree, so that refilling an image of the same size allocates nothing. Only for an
  // image of which no view is read any more.
  template <typename U>
  void assign(const ImageView<U, N>& view) {
    if (view.width() != width() || view.height() != height()) {
      allocate(view.width(), view.height(), Start::kUnset);
    }
    copyPixels(view, writableView());
  }

  // From now on width × height pixels that write(view) puts into every pixel of a writable view
  // of the image, in the planes the image has when the sizes agree, also when T is const: a
  // producer fills the image in place of a view of its own that would be copied. Only for an
  // image of which no view is read any more.
  template <typename Write>
  void assign(int width, int height, Write&& write) {
    if (width != this->width() || height != this->height()) {
      allocate(width, height, Start::kUnset);
    }
    write(writableView());
  }

  Image(Image&& other) noexcept { swap(other); }
  Image& operator=(Image&& other) noexcept {
    Image moved(std::move(other));
    swap(moved);
    return *this;
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() = default;

  int width() const { return mView.width(); }
  int height() const { return mView.height(); }

  // The full view (stride = width); a const image gives a read-only view.
  const View& view() { return mView; }
  ConstView view() const { return mView; }
  operator View() { return mView; }  // NOLINT: an image is used where its view is
  template <typename U = T, typename = std::enable_if_t<!std::is_const_v<U>>>
  operator ConstView() const {  // NOLINT
    return mView;
  }

 private:
  enum class Start { kZeros, kUnset };
  void allocate(int width, int height, Start start) {
    if (width < 0 || height < 0) throw std::bad_array_new_length();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    typename View::Planes planes{};
    for (int p = 0; p < N; ++p) {
      mPlaneData[p].reset(start == Start::kZeros ? new float[count]() : new float[count]);
      planes[p] = mPlaneData[p].get();
    }
    mView = View(width, height, width, planes);
  }

  // The view through which the image fills itself, also when T is const.
  ImageView<float, N> writableView() {
    typename ImageView<float, N>::Planes planes{};
    for (int p = 0; p < N; ++p) planes[p] = mPlaneData[p].get();
    return ImageView<float, N>(width(), height(), width(), planes);
  }

  void swap(Image& other) noexcept {
    std::swap(mPlaneData, other.mPlaneData);
    std::swap(mView, other.mView);
  }

  std::array<std::unique_ptr<float[]>, N> mPlaneData;
  View mView;
};

}  // namespace marquelle::core::image
