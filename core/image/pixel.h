#pragma once

// The channels of one pixel of a planar image, in plane order (red, green, blue, alpha).
// A plain value; a new pixel is all zeros.

#include <ostream>

namespace marquelle::core::image {

template <typename T, int N>
struct Pixel {
  static_assert(N > 0, "a pixel has at least one channel");
  static constexpr int kChannels = N;

  T mChannels[N] = {};

  constexpr T& operator[](int channel) { return mChannels[channel]; }
  constexpr const T& operator[](int channel) const { return mChannels[channel]; }

  friend constexpr bool operator==(const Pixel& a, const Pixel& b) {
    for (int c = 0; c < N; ++c) {
      if (a.mChannels[c] != b.mChannels[c]) return false;
    }
    return true;
  }
  friend constexpr bool operator!=(const Pixel& a, const Pixel& b) { return !(a == b); }

  friend std::ostream& operator<<(std::ostream& out, const Pixel& pixel) {
    out << '(';
    for (int c = 0; c < N; ++c) out << (c ? ", " : "") << pixel.mChannels[c];
    return out << ')';
  }
};

}  // namespace marquelle::core::image
