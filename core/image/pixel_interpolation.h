#pragma once

// Interpolation of pixels inside one pixel cell, for the bilinear and bicubic sampling.

#include <array>

#include "core/image/pixel.h"

namespace marquelle::core::image {

// One channel of bilinearPixel.
inline float bilinearValue(float p00, float p10, float p01, float p11, float fx, float fy) {
  return (1 - fy) * ((1 - fx) * p00 + fx * p10) + fy * ((1 - fx) * p01 + fx * p11);
}

// The pixels of a cell at (0,0), (1,0), (0,1), (1,1) weighted by the fractions fx, fy in the cell;
// fractions outside 0 … 1 extrapolate linearly.
template <int N>
inline Pixel<float, N> bilinearPixel(const Pixel<float, N>& p00, const Pixel<float, N>& p10,
                                     const Pixel<float, N>& p01, const Pixel<float, N>& p11,
                                     float fx, float fy) {
  Pixel<float, N> result;
  for (int c = 0; c < N; ++c) result[c] = bilinearValue(p00[c], p10[c], p01[c], p11[c], fx, fy);
  return result;
}

// Four pixels of a unit cell in the corner order (0,0), (1,0), (1,1), (0,1).
using CellCorners = std::array<Pixel<float, 3>, 4>;

// The bicubic patch on a unit cell whose value, x- and y-derivatives and cross derivative match
// the given ones at the four corners, evaluated at (fx, fy). Arithmetic in float.
Pixel<float, 3> bicubicPixel(const CellCorners& values, const CellCorners& dx,
                             const CellCorners& dy, const CellCorners& dxy, float fx, float fy);

}  // namespace marquelle::core::image
