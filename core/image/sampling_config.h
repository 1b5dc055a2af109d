#pragma once

// Reading a colour from an image at a fractional position: nearest pixel, bilinear, bicubic or a
// windowed-sinc resampling kernel. Pixel (x, y) has its centre at (x, y), so an image of width w
// covers x from −0.5 to w − 0.5.
//
// Sampling runs for every sample point of the camera analysis and every pixel the renderers
// resample, so the methods are inline, allocate nothing and read the planes directly. Every
// method first refuses positions outside a range it could sample (not-a-number positions
// included) in double precision, so no position reaches an integer conversion out of range.
// A SamplingConfig is a plain value; sampling only reads the image.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>

#include "core/geometry/point2.h"
#include "core/image/image_view.h"
#include "core/image/pixel_interpolation.h"
#include "core/image/windowed_sinc_kernel.h"

namespace marquelle::core::image {

namespace detail {

inline float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

template <int N>
inline void clampUnit(Pixel<float, N>& pixel) {
  for (int c = 0; c < N; ++c) pixel[c] = clampUnit(pixel[c]);
}

inline int clampIndex(int i, int max) { return i < 0 ? 0 : (i > max ? max : i); }

// ⌊v⌋ for a v already known to lie well inside the int range; std::floor is a library call on
// the baseline instruction set, and it sits in the innermost loop of every resampler.
inline int floorToInt(double v) {
  const int i = static_cast<int>(v);
  return i - (v < i);
}

// The weights of the cubic on a unit cell whose value and central-difference slope match at both
// ends (t = 0 at the second tap, t = 1 at the third): the one-dimensional factor of the bicubic
// patch of bicubicPixel when its derivatives are central differences.
inline void cubicWeights(float t, float (&w)[4]) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  w[0] = 0.5f * (-t3 + 2.0f * t2 - t);
  w[1] = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
  w[2] = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
  w[3] = 0.5f * (t3 - t2);
}

// The cell index and fraction of a bilinear sample along one axis whose last pixel is max, or
// false when the position lies more than half a pixel beyond the outer pixel centres; the edge
// cells extrapolate (fractions −0.5 … 1.5).
inline bool bilinearEdgeCell(double p, int max, int& i, double& f) {
  if (!(p >= -1.0 && p <= max + 1.0)) return false;
  i = floorToInt(p);
  f = p - i;
  if (i < 0) {
    f -= 1.0;
    if (f < -0.5) return false;
    ++i;
  }
  if (i >= max) {
    if (f > 0.5) return false;
    --i;
    f += 1.0;
  }
  return i >= 0 && i < max;
}

}  // namespace detail

// Method 1: the pixel whose centre is nearest (half-way positions go up).
template <typename T, int N>
inline bool sampleNearest(const ImageView<T, N>& view, const geometry::Point2<double>& position,
                          Pixel<float, N>& output) {
  const double x = position.mX + 0.5;
  const double y = position.mY + 0.5;
  if (!(x >= 0.0 && x < view.width() && y >= 0.0 && y < view.height())) return false;
  // Non-negative here, so truncation is the floor.
  const std::ptrdiff_t offset =
      static_cast<std::ptrdiff_t>(static_cast<int>(y)) * view.stride() + static_cast<int>(x);
  for (int c = 0; c < N; ++c) output[c] = view.plane(c)[offset];
  return true;
}

// Method 2: bilinear over the cell that holds the position; within half a pixel of the outer
// pixel centres the edge cell is extrapolated linearly. Accepts −0.5 … width − 0.5 (both ends) and
// nothing on an image one pixel wide or high. Not clamped.
template <typename T, int N>
inline bool sampleBilinear(const ImageView<T, N>& view, const geometry::Point2<double>& position,
                           Pixel<float, N>& output) {
  const double px = position.mX;
  const double py = position.mY;
  int ix;
  int iy;
  double fx;
  double fy;
  if (px >= 0.0 && py >= 0.0 && px < view.maxX() && py < view.maxY()) {
    // Between the outer pixel centres, where no edge rule applies: the common case.
    ix = static_cast<int>(px);
    iy = static_cast<int>(py);
    fx = px - ix;
    fy = py - iy;
  } else if (!detail::bilinearEdgeCell(px, view.maxX(), ix, fx) ||
             !detail::bilinearEdgeCell(py, view.maxY(), iy, fy)) {
    return false;
  }

  const std::ptrdiff_t stride = view.stride();
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(iy) * stride + ix;
  Pixel<float, N> p00, p10, p01, p11;
  for (int c = 0; c < N; ++c) {
    const T* at = view.plane(c) + offset;
    p00[c] = at[0];
    p10[c] = at[1];
    p01[c] = at[stride];
    p11[c] = at[stride + 1];
  }
  output = bilinearPixel(p00, p10, p01, p11, static_cast<float>(fx), static_cast<float>(fy));
  return true;
}

// Method 3: the bicubic patch over the cell that holds the position, with central-difference
// derivatives at its corners (coordinates clamped into the view), clamped to [0, 1]. Accepts
// 0 … width − 1 and 0 … height − 1; on refusal the output is clamped and left otherwise alone.
//
// The patch of bicubicPixel with these derivatives is the tensor product of one cubic per axis,
// so it is evaluated here as two passes of four weights: the same surface, a quarter of the work.
template <typename T, int N>
inline bool sampleBicubic(const ImageView<T, N>& view, const geometry::Point2<double>& position,
                          Pixel<float, N>& output) {
  const double px = position.mX;
  const double py = position.mY;
  const int maxX = view.maxX();
  const int maxY = view.maxY();
  if (!(px >= 0.0 && px <= maxX && py >= 0.0 && py <= maxY) || maxX < 1 || maxY < 1) {
    detail::clampUnit(output);
    return false;
  }
  // Non-negative here, so truncation is the floor.
  int ix = static_cast<int>(px);
  int iy = static_cast<int>(py);
  float fx = static_cast<float>(px - ix);
  float fy = static_cast<float>(py - iy);
  // The last column and row belong to the cell before them.
  if (ix == maxX) {
    ix = maxX - 1;
    fx = 1.0f;
  }
  if (iy == maxY) {
    iy = maxY - 1;
    fy = 1.0f;
  }

  float wx[4];
  float wy[4];
  detail::cubicWeights(fx, wx);
  detail::cubicWeights(fy, wy);
  const std::ptrdiff_t stride = view.stride();
  int columns[4];
  std::ptrdiff_t rows[4];
  if (ix >= 1 && ix <= maxX - 2 && iy >= 1 && iy <= maxY - 2) {
    // The whole neighbourhood lies inside: nothing to clamp.
    for (int k = 0; k < 4; ++k) {
      columns[k] = ix - 1 + k;
      rows[k] = (iy - 1 + k) * stride;
    }
  } else {
    for (int k = 0; k < 4; ++k) {
      columns[k] = detail::clampIndex(ix - 1 + k, maxX);
      rows[k] = detail::clampIndex(iy - 1 + k, maxY) * stride;
    }
  }
  for (int c = 0; c < N; ++c) {
    const T* plane = view.plane(c);
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j) {
      const T* row = plane + rows[j];
      sum += wy[j] * (wx[0] * row[columns[0]] + wx[1] * row[columns[1]] +
                      wx[2] * row[columns[2]] + wx[3] * row[columns[3]]);
    }
    output[c] = detail::clampUnit(sum);
  }
  return true;
}

// Method 4: the windowed-sinc kernel centred on the nearest pixel (a fraction of exactly 0.5
// staying with the lower one), clipped to the view; with normaliseEdges the weights cut off at the
// edge are compensated. Accepts −0.5 ≤ x < width − 0.5 and likewise for y; the output is clamped
// to [0, 1], also on refusal.
template <typename T, int N>
inline bool sampleWindowedSinc(const ImageView<T, N>& view,
                               const geometry::Point2<double>& position, Pixel<float, N>& output,
                               bool normaliseEdges) {
  const double px = position.mX;
  const double py = position.mY;
  if (!(px >= -0.5 && px < view.width() - 0.5 && py >= -0.5 && py < view.height() - 0.5)) {
    detail::clampUnit(output);
    return false;
  }
  int ix = detail::floorToInt(px);
  int iy = detail::floorToInt(py);
  const double floorX = ix;
  const double floorY = iy;
  double fx = px - floorX;
  double fy = py - floorY;
  if (fx > 0.5) {
    fx -= 1.0;
    ++ix;
  }
  if (fy > 0.5) {
    fy -= 1.0;
    ++iy;
  }
  const WindowedSincKernel kernel(static_cast<float>(fx), static_cast<float>(fy));

  // Kernel cell (i, j) lies on pixel (ix + j − 3, iy + i − 3).
  constexpr int kCentre = WindowedSincKernel::kSize / 2;
  const int jBegin = std::max(WindowedSincKernel::kBegin, kCentre - ix);
  const int jEnd = std::min(WindowedSincKernel::kEnd, view.width() - ix + kCentre);
  const int iBegin = std::max(WindowedSincKernel::kBegin, kCentre - iy);
  const int iEnd = std::min(WindowedSincKernel::kEnd, view.height() - iy + kCentre);

  float weightSum = 0.0f;
  if (normaliseEdges) {
    for (int i = iBegin; i < iEnd; ++i) {
      for (int j = jBegin; j < jEnd; ++j) weightSum += kernel.weight(i, j);
    }
  }
  const float scale = normaliseEdges && weightSum != 1.0f && weightSum != 0.0f ? 1.0f / weightSum
                                                                                : 1.0f;
  const std::ptrdiff_t stride = view.stride();
  for (int c = 0; c < N; ++c) {
    const T* plane = view.plane(c);
    float total = 0.0f;
    for (int i = iBegin; i < iEnd; ++i) {
      const T* row = plane + static_cast<std::ptrdiff_t>(iy + i - kCentre) * stride;
      for (int j = jBegin; j < jEnd; ++j) total += kernel.weight(i, j) * row[ix + j - kCentre];
    }
    output[c] = detail::clampUnit(total * scale);
  }
  return true;
}

// How colours are read from images at fractional positions. Subsystems derive their own settings
// from it and choose the defaults; archived as version 3 (method, normalise edges).
class SamplingConfig {
 public:
  enum Method : std::int32_t {
    kNearest = 1,
    kBilinear = 2,
    kBicubic = 3,
    kResamplingKernel = 4,
  };

  SamplingConfig() = default;
  SamplingConfig(std::int32_t method, bool normaliseEdges)
      : mMethod(method), mNormaliseEdges(normaliseEdges) {}

  // Writes the colour at position to output and returns true, or returns false when the position
  // lies outside what the method can sample (the bicubic and resampling methods still clamp the
  // output then). Any method other than 1 … 4 samples nothing and leaves the output untouched.
  template <typename T>
  bool sample(const ImageView<T, 3>& view, const geometry::Point2<double>& position,
              Pixel<float, 3>& output) const {
    switch (mMethod) {
      case kNearest:
        return sampleNearest(view, position, output);
      case kBilinear:
        return sampleBilinear(view, position, output);
      case kBicubic:
        return sampleBicubic(view, position, output);
      case kResamplingKernel:
        return sampleWindowedSinc(view, position, output, mNormaliseEdges);
      default:
        return false;
    }
  }

  friend bool operator==(const SamplingConfig& a, const SamplingConfig& b) {
    return a.mMethod == b.mMethod && a.mNormaliseEdges == b.mNormaliseEdges;
  }
  friend bool operator!=(const SamplingConfig& a, const SamplingConfig& b) { return !(a == b); }
  friend std::ostream& operator<<(std::ostream& out, const SamplingConfig& config) {
    return out << "SamplingConfig(method " << config.mMethod << ", normalise edges "
               << (config.mNormaliseEdges ? "on" : "off") << ")";
  }

  std::int32_t mMethod = kBilinear;
  // Used by the resampling kernel only.
  bool mNormaliseEdges = true;
};

}  // namespace marquelle::core::image
