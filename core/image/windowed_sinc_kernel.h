#pragma once

// The kernel of the resampling method: a Lanczos-windowed sinc of three lobes whose outer taps
// are zero, so only a 5 × 5 neighbourhood contributes. Built afresh on the stack for each sample.

#include <cmath>

#include "core/image/bounded_generator.h"

namespace marquelle::core::image {

struct WindowedSincKernel {
  static constexpr int kSize = 7;
  // The valid range of rows and columns: the outer ring always holds zero weights.
  static constexpr int kBegin = 1;
  static constexpr int kEnd = 6;

  // Weights for a sample at fraction (fx, fy) from the nearest pixel centre, both in (−0.5, 0.5].
  WindowedSincKernel(float fx, float fy) {
    float wx[kSize];
    float wy[kSize];
    tapWeights(fx, wx);
    tapWeights(fy, wy);
    // The outer ring stays zero from the initialiser.
    for (int i = kBegin; i < kEnd; ++i) {
      for (int j = kBegin; j < kEnd; ++j) mWeights[i * kSize + j] = wy[i] * wx[j];
    }
  }

  float weight(int row, int column) const { return mWeights[row * kSize + column]; }

  // Row-major, row i and column j for the offsets i − 3 and j − 3 from the centre pixel.
  float mWeights[kSize * kSize] = {};

 private:
  // sin(x) for |x| ≤ π/2 by its series to x^15, whose remainder there lies below a float's
  // rounding; inline, unlike the library's sinf, in a kernel built for every sample.
  static float sinHalfTurn(float x) {
    const float x2 = x * x;
    float s = -1.0f / 1307674368000.0f;
    s = s * x2 + 1.0f / 6227020800.0f;
    s = s * x2 + -1.0f / 39916800.0f;
    s = s * x2 + 1.0f / 362880.0f;
    s = s * x2 + -1.0f / 5040.0f;
    s = s * x2 + 1.0f / 120.0f;
    s = s * x2 + -1.0f / 6.0f;
    s = s * x2 + 1.0f;
    return s * x;
  }

  // w(k) = sinc(π(k − f)) × sinc(πk / 3) for the taps k = −3 … 3, zero at ±3.
  static void tapWeights(float f, float (&weights)[kSize]) {
    constexpr float kPi = 3.14159265358979f;
    // sinc(πk / 3) for |k| = 0, 1, 2: the window depends on the tap alone.
    constexpr float kWindow[3] = {1.0f, 0.826993343f, 0.413496672f};
    // sin(π(k − f)) = −(−1)^k sin(πf): one sine serves every tap.
    const float sinePiF = sinHalfTurn(kPi * f);
    numerics::BoundedGenerator tap(-1);
    for (int n = 0; n < kSize; ++n) {
      const int j = tap();
      const int k = j - 3;
      if (k < -2 || k > 2) {
        weights[j] = 0.0f;
        continue;
      }
      const float t = kPi * (static_cast<float>(k) - f);
      float sinc;
      if (std::fabs(t) < 1e-2f) {
        const float t2 = t * t;
        sinc = 1.0f - t2 / 6.0f + t2 * t2 / 120.0f;
      } else {
        sinc = ((k & 1) ? sinePiF : -sinePiF) / t;
      }
      weights[j] = sinc * kWindow[k < 0 ? -k : k];
    }
  }
};

}  // namespace marquelle::core::image
