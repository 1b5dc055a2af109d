#include "core/numerics/fft_kernels.h"

#include <cstring>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace marquelle::core::numerics::detail {

namespace {

inline Lane loadu(const float* p) {
  Lane v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void storeu(float* p, Lane v) { std::memcpy(p, &v, sizeof v); }

// After the call a holds element 0 of a, b, c, d; b element 1; and so on.
inline void transpose4(Lane& a, Lane& b, Lane& c, Lane& d) {
#if defined(__SSE__)
  __m128 ma = (__m128)a, mb = (__m128)b, mc = (__m128)c, md = (__m128)d;
  _MM_TRANSPOSE4_PS(ma, mb, mc, md);
  a = (Lane)ma;
  b = (Lane)mb;
  c = (Lane)mc;
  d = (Lane)md;
#else
  Lane rows[4] = {a, b, c, d};
  a = Lane{rows[0][0], rows[1][0], rows[2][0], rows[3][0]};
  b = Lane{rows[0][1], rows[1][1], rows[2][1], rows[3][1]};
  c = Lane{rows[0][2], rows[1][2], rows[2][2], rows[3][2]};
  d = Lane{rows[0][3], rows[1][3], rows[2][3], rows[3][3]};
#endif
}

// (a0, a2, b0, b2) and (a1, a3, b1, b3).
inline void deinterleave(Lane a, Lane b, Lane& even, Lane& odd) {
#if defined(__SSE__)
  even = (Lane)_mm_shuffle_ps((__m128)a, (__m128)b, _MM_SHUFFLE(2, 0, 2, 0));
  odd = (Lane)_mm_shuffle_ps((__m128)a, (__m128)b, _MM_SHUFFLE(3, 1, 3, 1));
#else
  even = Lane{a[0], a[2], b[0], b[2]};
  odd = Lane{a[1], a[3], b[1], b[3]};
#endif
}

// (a0, b0, a1, b1) and (a2, b2, a3, b3).
inline void interleave(Lane a, Lane b, Lane& low, Lane& high) {
#if defined(__SSE__)
  low = (Lane)_mm_unpacklo_ps((__m128)a, (__m128)b);
  high = (Lane)_mm_unpackhi_ps((__m128)a, (__m128)b);
#else
  low = Lane{a[0], b[0], a[1], b[1]};
  high = Lane{a[2], b[2], a[3], b[3]};
#endif
}

// a × w forward, a × conj(w) inverse.
template <Direction D, class T, class W>
inline void twiddle(T ar, T ai, W wr, W wi, T& outR, T& outI) {
  if constexpr (D == Direction::Forward) {
    outR = ar * wr - ai * wi;
    outI = ar * wi + ai * wr;
  } else {
    outR = ar * wr + ai * wi;
    outI = ai * wr - ar * wi;
  }
}

// Two radix-2 decimation-in-frequency passes over x0 … x3 (a quarter block apart): the first
// pairs (x0, x2) and (x1, x3), the second the halves of each pair's result.
template <Direction D, class T>
inline void radix4Sums(T& r0, T& i0, T& r1, T& i1, T& r2, T& i2, T& r3, T& i3) {
  const T t0r = r0 + r2, t0i = i0 + i2, t2r = r0 - r2, t2i = i0 - i2;
  const T t1r = r1 + r3, t1i = i1 + i3, t3r = r1 - r3, t3i = i1 - i3;
  r0 = t0r + t1r;
  i0 = t0i + t1i;
  r1 = t0r - t1r;
  i1 = t0i - t1i;
  if constexpr (D == Direction::Forward) {
    r2 = t2r + t3i;  // t2 − i·t3
    i2 = t2i - t3r;
    r3 = t2r - t3i;  // t2 + i·t3
    i3 = t2i + t3r;
  } else {
    r2 = t2r - t3i;
    i2 = t2i + t3r;
    r3 = t2r + t3i;
    i3 = t2i - t3r;
  }
}

template <Direction D, class T, class W>
inline void radix4(T& r0, T& i0, T& r1, T& i1, T& r2, T& i2, T& r3, T& i3, W w1r, W w1i,
                   W w2r, W w2i, W w3r, W w3i) {
  radix4Sums<D>(r0, i0, r1, i1, r2, i2, r3, i3);
  twiddle<D>(r1, i1, w2r, w2i, r1, i1);
  twiddle<D>(r2, i2, w1r, w1i, r2, i2);
  twiddle<D>(r3, i3, w3r, w3i, r3, i3);
}

template <class T>
inline void radix2Pass(T* re, T* im, int n) {
  for (int base = 0; base < n; base += 2) {
    const T ar = re[base], ai = im[base], br = re[base + 1], bi = im[base + 1];
    re[base] = ar + br;
    im[base] = ai + bi;
    re[base + 1] = ar - br;
    im[base + 1] = ai - bi;
  }
}

template <Direction D>
void complexSingleT(float* re, float* im, int n, const FftTables& tables) {
  int level = log2OfPowerOfTwo(n);
  for (; level >= 2; level -= 2) {
    const int block = 1 << level;
    const int q = block / 4;
    const float* tw = tables.mStageTwiddles[level].data();
    for (int base = 0; base < n; base += block) {
      float* r = re + base;
      float* i = im + base;
      if (q >= 4) {
        for (int j = 0; j < q; j += 4) {
          Lane r0 = loadu(r + j), r1 = loadu(r + j + q), r2 = loadu(r + j + 2 * q),
               r3 = loadu(r + j + 3 * q);
          Lane i0 = loadu(i + j), i1 = loadu(i + j + q), i2 = loadu(i + j + 2 * q),
               i3 = loadu(i + j + 3 * q);
          radix4<D>(r0, i0, r1, i1, r2, i2, r3, i3, loadu(tw + j), loadu(tw + 3 * q + j),
                    loadu(tw + q + j), loadu(tw + 4 * q + j), loadu(tw + 2 * q + j),
                    loadu(tw + 5 * q + j));
          storeu(r + j, r0);
          storeu(r + j + q, r1);
          storeu(r + j + 2 * q, r2);
          storeu(r + j + 3 * q, r3);
          storeu(i + j, i0);
          storeu(i + j + q, i1);
          storeu(i + j + 2 * q, i2);
          storeu(i + j + 3 * q, i3);
        }
      } else if (q == 1) {
        radix4Sums<D>(r[0], i[0], r[1], i[1], r[2], i[2], r[3], i[3]);
      } else {
        for (int j = 0; j < q; ++j) {
          radix4<D>(r[j], i[j], r[j + q], i[j + q], r[j + 2 * q], i[j + 2 * q], r[j + 3 * q],
                    i[j + 3 * q], tw[j], tw[3 * q + j], tw[q + j], tw[4 * q + j],
                    tw[2 * q + j], tw[5 * q + j]);
        }
      }
    }
  }
  if (level == 1) radix2Pass(re, im, n);
}

template <Direction D>
void complexBatchT(Lane* re, Lane* im, int n, const FftTables& tables) {
  int level = log2OfPowerOfTwo(n);
  for (; level >= 2; level -= 2) {
    const int block = 1 << level;
    const int q = block / 4;
    const float* tw = tables.mStageTwiddles[level].data();
    // j = 0 has unit twiddles.
    for (int base = 0; base < n; base += block) {
      Lane* r = re + base;
      Lane* i = im + base;
      radix4Sums<D>(r[0], i[0], r[q], i[q], r[2 * q], i[2 * q], r[3 * q], i[3 * q]);
    }
    for (int j = 1; j < q; ++j) {
      const float w1r = tw[j], w2r = tw[q + j], w3r = tw[2 * q + j];
      const float w1i = tw[3 * q + j], w2i = tw[4 * q + j], w3i = tw[5 * q + j];
      for (int base = j; base < n; base += block) {
        Lane* r = re + base;
        Lane* i = im + base;
        radix4<D>(r[0], i[0], r[q], i[q], r[2 * q], i[2 * q], r[3 * q], i[3 * q], w1r, w1i, w2r,
                  w2i, w3r, w3i);
      }
    }
  }
  if (level == 1) radix2Pass(re, im, n);
}

template <class T>
void realFromHalfT(const T* zRe, const T* zIm, int n, T* xRe, T* xIm, const FftTables& tables) {
  const int m = n / 2;
  const int log2m = log2OfPowerOfTwo(m);
  const int step = tables.mMaxSize / n;
  const T zero = T{};
  xRe[0] = zRe[0] + zIm[0];
  xIm[0] = zero;
  xRe[m] = zRe[0] - zIm[0];
  xIm[m] = zero;
  for (int k = 1; k <= m / 2; ++k) {
    const int a = tables.bitReverse(k, log2m), b = tables.bitReverse(m - k, log2m);
    const T er = (zRe[a] + zRe[b]) * 0.5f, ei = (zIm[a] - zIm[b]) * 0.5f;
    const T dr = (zRe[a] - zRe[b]) * 0.5f, di = (zIm[a] + zIm[b]) * 0.5f;
    // o = −i·d, then w·o with w = e^(−2πik/n).
    const float c = tables.mCos[k * step], s = tables.mMinusSin[k * step];
    const T wor = c * di + s * dr;
    const T woi = s * di - c * dr;
    xRe[k] = er + wor;
    xIm[k] = ei + woi;
    xRe[m - k] = er - wor;
    xIm[m - k] = woi - ei;
  }
}

template <class T>
void halfFromRealT(const T* xRe, const T* xIm, int n, T* zRe, T* zIm, const FftTables& tables) {
  const int m = n / 2;
  const int step = tables.mMaxSize / n;
  zRe[0] = (xRe[0] + xRe[m]) * 0.5f;
  zIm[0] = (xRe[0] - xRe[m]) * 0.5f;
  for (int k = 1; k <= m / 2; ++k) {
    const T er = (xRe[k] + xRe[m - k]) * 0.5f, ei = (xIm[k] - xIm[m - k]) * 0.5f;
    const T fr = (xRe[k] - xRe[m - k]) * 0.5f, fi = (xIm[k] + xIm[m - k]) * 0.5f;
    // o = f·conj(w), w = e^(−2πik/n); z[k] = e + i·o, z[m − k] = conj(e − i·o).
    const float c = tables.mCos[k * step], s = tables.mMinusSin[k * step];
    const T orr = fr * c + fi * s;
    const T oi = fi * c - fr * s;
    zRe[k] = er - oi;
    zIm[k] = ei + orr;
    zRe[m - k] = er + oi;
    zIm[m - k] = orr - ei;
  }
}

}  // namespace

void complexSingle(float* re, float* im, int n, Direction direction, const FftTables& tables) {
  if (direction == Direction::Forward) {
    complexSingleT<Direction::Forward>(re, im, n, tables);
  } else {
    complexSingleT<Direction::Inverse>(re, im, n, tables);
  }
}

void complexBatch(Lane* re, Lane* im, int n, Direction direction, const FftTables& tables) {
  if (direction == Direction::Forward) {
    complexBatchT<Direction::Forward>(re, im, n, tables);
  } else {
    complexBatchT<Direction::Inverse>(re, im, n, tables);
  }
}

void bitReversePermute(float* re, float* im, int n, const FftTables& tables) {
  const std::vector<int>& swaps = tables.mReversalSwaps[log2OfPowerOfTwo(n)];
  for (size_t s = 0; s < swaps.size(); s += 2) {
    std::swap(re[swaps[s]], re[swaps[s + 1]]);
    std::swap(im[swaps[s]], im[swaps[s + 1]]);
  }
}

void loadLanes(const float* re, const float* im, long stride, int lanes, int n, Lane* outRe,
               Lane* outIm) {
  if (lanes == kLanes && n % 4 == 0) {
    for (int j = 0; j < n; j += 4) {
      Lane a = loadu(re + j), b = loadu(re + stride + j), c = loadu(re + 2 * stride + j),
           d = loadu(re + 3 * stride + j);
      transpose4(a, b, c, d);
      outRe[j] = a;
      outRe[j + 1] = b;
      outRe[j + 2] = c;
      outRe[j + 3] = d;
      a = loadu(im + j);
      b = loadu(im + stride + j);
      c = loadu(im + 2 * stride + j);
      d = loadu(im + 3 * stride + j);
      transpose4(a, b, c, d);
      outIm[j] = a;
      outIm[j + 1] = b;
      outIm[j + 2] = c;
      outIm[j + 3] = d;
    }
    return;
  }
  for (int j = 0; j < n; ++j) {
    Lane r = {0, 0, 0, 0}, i = {0, 0, 0, 0};
    for (int l = 0; l < lanes; ++l) {
      r[l] = re[l * stride + j];
      i[l] = im[l * stride + j];
    }
    outRe[j] = r;
    outIm[j] = i;
  }
}

void storeLanesBitReversed(const Lane* re, const Lane* im, int n, int lanes, float* outRe,
                           float* outIm, long stride, const FftTables& tables) {
  const int log2n = log2OfPowerOfTwo(n);
  if (lanes == kLanes && n % 4 == 0) {
    for (int j = 0; j < n; j += 4) {
      const int p0 = tables.bitReverse(j, log2n), p1 = tables.bitReverse(j + 1, log2n),
                p2 = tables.bitReverse(j + 2, log2n), p3 = tables.bitReverse(j + 3, log2n);
      Lane a = re[p0], b = re[p1], c = re[p2], d = re[p3];
      transpose4(a, b, c, d);
      storeu(outRe + j, a);
      storeu(outRe + stride + j, b);
      storeu(outRe + 2 * stride + j, c);
      storeu(outRe + 3 * stride + j, d);
      a = im[p0];
      b = im[p1];
      c = im[p2];
      d = im[p3];
      transpose4(a, b, c, d);
      storeu(outIm + j, a);
      storeu(outIm + stride + j, b);
      storeu(outIm + 2 * stride + j, c);
      storeu(outIm + 3 * stride + j, d);
    }
    return;
  }
  for (int j = 0; j < n; ++j) {
    const int p = tables.bitReverse(j, log2n);
    for (int l = 0; l < lanes; ++l) {
      outRe[l * stride + j] = re[p][l];
      outIm[l * stride + j] = im[p][l];
    }
  }
}

void loadRowsAsComplex(const float* rows, long stride, int lanes, int n, Lane* outRe,
                       Lane* outIm) {
  const int m = n / 2;
  if (lanes == kLanes && m % 4 == 0) {
    for (int j = 0; j < m; j += 4) {
      Lane even[4], odd[4];
      for (int l = 0; l < 4; ++l) {
        const float* p = rows + l * stride + 2 * j;
        deinterleave(loadu(p), loadu(p + 4), even[l], odd[l]);
      }
      transpose4(even[0], even[1], even[2], even[3]);
      transpose4(odd[0], odd[1], odd[2], odd[3]);
      for (int l = 0; l < 4; ++l) {
        outRe[j + l] = even[l];
        outIm[j + l] = odd[l];
      }
    }
    return;
  }
  for (int j = 0; j < m; ++j) {
    Lane r = {0, 0, 0, 0}, i = {0, 0, 0, 0};
    for (int l = 0; l < lanes; ++l) {
      r[l] = rows[l * stride + 2 * j];
      i[l] = rows[l * stride + 2 * j + 1];
    }
    outRe[j] = r;
    outIm[j] = i;
  }
}

void storeRowsFromComplex(const Lane* re, const Lane* im, int n, int lanes, float* rows,
                          long stride, const FftTables& tables) {
  const int m = n / 2;
  const int log2m = log2OfPowerOfTwo(m);
  if (lanes == kLanes && m % 4 == 0) {
    for (int j = 0; j < m; j += 4) {
      Lane r[4], i[4];
      for (int l = 0; l < 4; ++l) {
        const int p = tables.bitReverse(j + l, log2m);
        r[l] = re[p];
        i[l] = im[p];
      }
      transpose4(r[0], r[1], r[2], r[3]);
      transpose4(i[0], i[1], i[2], i[3]);
      for (int l = 0; l < 4; ++l) {
        Lane low, high;
        interleave(r[l], i[l], low, high);
        float* p = rows + l * stride + 2 * j;
        storeu(p, low);
        storeu(p + 4, high);
      }
    }
    return;
  }
  for (int j = 0; j < m; ++j) {
    const int p = tables.bitReverse(j, log2m);
    for (int l = 0; l < lanes; ++l) {
      rows[l * stride + 2 * j] = re[p][l];
      rows[l * stride + 2 * j + 1] = im[p][l];
    }
  }
}

void realFromHalfSingle(const float* zRe, const float* zIm, int n, float* xRe, float* xIm,
                        const FftTables& tables) {
  realFromHalfT(zRe, zIm, n, xRe, xIm, tables);
}

void realFromHalfBatch(const Lane* zRe, const Lane* zIm, int n, Lane* xRe, Lane* xIm,
                       const FftTables& tables) {
  realFromHalfT(zRe, zIm, n, xRe, xIm, tables);
}

void halfFromRealSingle(const float* xRe, const float* xIm, int n, float* zRe, float* zIm,
                        const FftTables& tables) {
  halfFromRealT(xRe, xIm, n, zRe, zIm, tables);
}

void halfFromRealBatch(const Lane* xRe, const Lane* xIm, int n, Lane* zRe, Lane* zIm,
                       const FftTables& tables) {
  halfFromRealT(xRe, xIm, n, zRe, zIm, tables);
}

}  // namespace marquelle::core::numerics::detail
