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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// patch of bicubicPixel when its derivatives are central differences. Horner's rule per tap, the
// same operations in the scalar and the vector form, so both give the same weights.
inline void cubicWeights(float t, float (&w)[4]) {
  w[0] = 0.5f * (((-1.0f * t + 2.0f) * t + -1.0f) * t + 0.0f);
  w[1] = 0.5f * (((3.0f * t + -5.0f) * t + 0.0f) * t + 2.0f);
  w[2] = 0.5f * (((-3.0f * t + 4.0f) * t + 1.0f) * t + 0.0f);
  w[3] = 0.5f * (((1.0f * t + -1.0f) * t + 0.0f) * t + 0.0f);
}

#if defined(__SSE2__)
inline __m128 cubicWeights(float t) {
  const __m128 v = _mm_set1_ps(t);
  __m128 w = _mm_add_ps(_mm_mul_ps(_mm_setr_ps(-1.0f, 3.0f, -3.0f, 1.0f), v),
                        _mm_setr_ps(2.0f, -5.0f, 4.0f, -1.0f));
  w = _mm_add_ps(_mm_mul_ps(w, v), _mm_setr_ps(-1.0f, 0.0f, 1.0f, 0.0f));
  w = _mm_add_ps(_mm_mul_ps(w, v), _mm_setr_ps(0.0f, 2.0f, 0.0f, 0.0f));
  return _mm_mul_ps(w, _mm_set1_ps(0.5f));
}

// The four columns of the 4 × 4 neighbourhood from corner, each weighed down by wy and then by its
// wx; their sum is the patch, added as (s0 + s2) + (s1 + s3).
inline __m128 cubicColumns(const float* corner, std::ptrdiff_t stride, __m128 wx, __m128 wy) {
  __m128 sum = _mm_mul_ps(_mm_shuffle_ps(wy, wy, 0x00), _mm_loadu_ps(corner));
  sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(wy, wy, 0x55), _mm_loadu_ps(corner + stride)));
  sum =
      _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(wy, wy, 0xaa), _mm_loadu_ps(corner + 2 * stride)));
  sum =
      _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(wy, wy, 0xff), _mm_loadu_ps(corner + 3 * stride)));
  return _mm_mul_ps(sum, wx);
}

inline float cubicPatch(const float* corner, std::ptrdiff_t stride, __m128 wx, __m128 wy) {
  const __m128 columns = cubicColumns(corner, stride, wx, wy);
  const __m128 pairs = _mm_add_ps(columns, _mm_movehl_ps(columns, columns));
  return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 0x01)));
}

// The patches of three planes at once, clamped to [0, 1] (a not-a-number stays one).
inline void cubicPatches(const float* const (&corners)[3], std::ptrdiff_t stride, __m128 wx,
                         __m128 wy, float* output) {
  const __m128 t0 = cubicColumns(corners[0], stride, wx, wy);
  const __m128 t1 = cubicColumns(corners[1], stride, wx, wy);
  const __m128 t2 = cubicColumns(corners[2], stride, wx, wy);
  const __m128 zero = _mm_setzero_ps();
  const __m128 ab = _mm_add_ps(_mm_unpacklo_ps(t0, t1), _mm_unpackhi_ps(t0, t1));
  const __m128 cd = _mm_add_ps(_mm_unpacklo_ps(t2, zero), _mm_unpackhi_ps(t2, zero));
  __m128 total = _mm_add_ps(_mm_movelh_ps(ab, cd), _mm_movehl_ps(cd, ab));
  total = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(zero, total));
  output[0] = _mm_cvtss_f32(total);
  output[1] = _mm_cvtss_f32(_mm_shuffle_ps(total, total, 0x01));
  output[2] = _mm_cvtss_f32(_mm_movehl_ps(total, total));
}
#endif

// The same sum over any four rows and columns (clamped at the view's edges).
template <typename T>
inline float cubicPatch(const T* plane, const std::ptrdiff_t (&rows)[4], const int (&columns)[4],
                        const float (&wx)[4], const float (&wy)[4]) {
  float column[4];
  for (int i = 0; i < 4; ++i) {
    column[i] = wy[0] * plane[rows[0] + columns[i]] + wy[1] * plane[rows[1] + columns[i]] +
                wy[2] * plane[rows[2] + columns[i]] + wy[3] * plane[rows[3] + columns[i]];
  }
  return (wx[0] * column[0] + wx[2] * column[2]) + (wx[1] * column[1] + wx[3] * column[3]);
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

// Σ of the inner 5 × 5 weights of a resampling kernel times the pixels from corner (the pixel under
// kernel cell (1, 1)), or of the weights alone when corner is null.
inline float innerKernelSum(const float* weights, const float* corner, std::ptrdiff_t stride) {
  constexpr int kSize = WindowedSincKernel::kSize;
  constexpr int kBegin = WindowedSincKernel::kBegin;
#if defined(__SSE2__)
  __m128 sum = _mm_setzero_ps();
  float last = 0.0f;
  for (int i = 0; i < 5; ++i) {
    const float* w = weights + (kBegin + i) * kSize + kBegin;
    if (corner) {
      const float* row = corner + i * stride;
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(w), _mm_loadu_ps(row)));
      last += w[4] * row[4];
    } else {
      sum = _mm_add_ps(sum, _mm_loadu_ps(w));
      last += w[4];
    }
  }
  const __m128 pairs = _mm_add_ps(sum, _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_movehl_ps(pairs, pairs))) + last;
#else
  float sum = 0.0f;
  for (int i = 0; i < 5; ++i) {
    const float* w = weights + (kBegin + i) * kSize + kBegin;
    for (int j = 0; j < 5; ++j) sum += corner ? w[j] * corner[i * stride + j] : w[j];
  }
  return sum;
#endif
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
  const float cellX = static_cast<float>(fx);
  const float cellY = static_cast<float>(fy);
  // Channel by channel straight into the output (bilinearPixel's arithmetic): a whole pixel
  // returned by value is packed and unpacked through memory in this innermost loop.
  for (int c = 0; c < N; ++c) {
    const T* at = view.plane(c) + offset;
    output[c] = bilinearValue(at[0], at[1], at[stride], at[stride + 1], cellX, cellY);
  }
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

  const std::ptrdiff_t stride = view.stride();
  const bool inside = ix >= 1 && ix <= maxX - 2 && iy >= 1 && iy <= maxY - 2;
#if defined(__SSE2__)
  const __m128 weightsX = detail::cubicWeights(fx);
  const __m128 weightsY = detail::cubicWeights(fy);
  if (inside) {
    // The whole neighbourhood lies inside: four contiguous rows of four, nothing to clamp.
    const std::ptrdiff_t corner = (iy - 1) * stride + (ix - 1);
    if constexpr (N == 3) {
      const float* const corners[3] = {view.plane(0) + corner, view.plane(1) + corner,
                                       view.plane(2) + corner};
      detail::cubicPatches(corners, stride, weightsX, weightsY, output.mChannels);
    } else {
      for (int c = 0; c < N; ++c) {
        output[c] = detail::clampUnit(
            detail::cubicPatch(view.plane(c) + corner, stride, weightsX, weightsY));
      }
    }
    return true;
  }
  float wx[4];
  float wy[4];
  _mm_storeu_ps(wx, weightsX);
  _mm_storeu_ps(wy, weightsY);
#else
  float wx[4];
  float wy[4];
  detail::cubicWeights(fx, wx);
  detail::cubicWeights(fy, wy);
#endif
  int columns[4];
  std::ptrdiff_t rows[4];
  for (int k = 0; k < 4; ++k) {
    columns[k] = inside ? ix - 1 + k : detail::clampIndex(ix - 1 + k, maxX);
    rows[k] = (inside ? iy - 1 + k : detail::clampIndex(iy - 1 + k, maxY)) * stride;
  }
  for (int c = 0; c < N; ++c) {
    output[c] = detail::clampUnit(detail::cubicPatch(view.plane(c), rows, columns, wx, wy));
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

  const std::ptrdiff_t stride = view.stride();
  if (iBegin == WindowedSincKernel::kBegin && iEnd == WindowedSincKernel::kEnd &&
      jBegin == WindowedSincKernel::kBegin && jEnd == WindowedSincKernel::kEnd) {
    // The whole 5 × 5 neighbourhood lies inside: five contiguous rows of five.
    float scale = 1.0f;
    if (normaliseEdges) {
      const float weightSum = detail::innerKernelSum(kernel.mWeights, nullptr, 0);
      if (weightSum != 1.0f && weightSum != 0.0f) scale = 1.0f / weightSum;
    }
    const std::ptrdiff_t corner = static_cast<std::ptrdiff_t>(iy - 2) * stride + (ix - 2);
    for (int c = 0; c < N; ++c) {
      const float total = detail::innerKernelSum(kernel.mWeights, view.plane(c) + corner, stride);
      output[c] = detail::clampUnit(total * scale);
    }
    return true;
  }
  float weightSum = 0.0f;
  if (normaliseEdges) {
    for (int i = iBegin; i < iEnd; ++i) {
      for (int j = jBegin; j < jEnd; ++j) weightSum += kernel.weight(i, j);
    }
  }
  const float scale =
      normaliseEdges && weightSum != 1.0f && weightSum != 0.0f ? 1.0f / weightSum : 1.0f;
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
