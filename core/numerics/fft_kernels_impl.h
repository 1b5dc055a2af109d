// The kernels of the transforms, written once for any vector width. Each kernel translation unit
// includes this file inside its own unnamed namespace after defining MARQUELLE_FFT_LANES (4 or
// 8) and selecting its instruction set, so every unit has private copies compiled for its
// target. Not a header for other uses.
//
// Complex data is split (separate real and imaginary arrays). Two shapes of kernel:
// - single: one sequence of floats, vectorised along the sequence where spans allow;
// - batch: L independent sequences at once, element j of lane l being element j of sequence l,
//   so every pass is vector arithmetic whatever its span.
// Both leave their result in bit-reversed order, which the loads and stores absorb.

constexpr int L = MARQUELLE_FFT_LANES;
typedef float Lane __attribute__((vector_size(4 * MARQUELLE_FFT_LANES)));
typedef float Quad __attribute__((vector_size(16)));

template <class V>
inline V loadu(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
inline void storeu(float* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

#if MARQUELLE_FFT_LANES == 8

// r[i] becomes element i of r[0] … r[7].
inline void transposeLanes(Lane* r) {
  __m256 t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_ps((__m256)r[i], (__m256)r[i + 1]);
    t[i + 1] = _mm256_unpackhi_ps((__m256)r[i], (__m256)r[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
    u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
    u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
    u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (int i = 0; i < 4; ++i) {
    r[i] = (Lane)_mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
    r[i + 4] = (Lane)_mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
  }
}

// The even and the odd elements of the 16 values a, b.
inline void deinterleave(Lane a, Lane b, Lane& even, Lane& odd) {
  const __m256 e = _mm256_shuffle_ps((__m256)a, (__m256)b, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 o = _mm256_shuffle_ps((__m256)a, (__m256)b, _MM_SHUFFLE(3, 1, 3, 1));
  even = (Lane)_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(e), 0xd8));
  odd = (Lane)_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(o), 0xd8));
}

// a0, b0, a1, b1, … as two lanes.
inline void interleave(Lane a, Lane b, Lane& low, Lane& high) {
  const __m256 lo = _mm256_unpacklo_ps((__m256)a, (__m256)b);
  const __m256 hi = _mm256_unpackhi_ps((__m256)a, (__m256)b);
  low = (Lane)_mm256_permute2f128_ps(lo, hi, 0x20);
  high = (Lane)_mm256_permute2f128_ps(lo, hi, 0x31);
}

#elif defined(__SSE__)

inline void transposeLanes(Lane* r) {
  __m128 a = (__m128)r[0], b = (__m128)r[1], c = (__m128)r[2], d = (__m128)r[3];
  _MM_TRANSPOSE4_PS(a, b, c, d);
  r[0] = (Lane)a;
  r[1] = (Lane)b;
  r[2] = (Lane)c;
  r[3] = (Lane)d;
}

inline void deinterleave(Lane a, Lane b, Lane& even, Lane& odd) {
  even = (Lane)_mm_shuffle_ps((__m128)a, (__m128)b, _MM_SHUFFLE(2, 0, 2, 0));
  odd = (Lane)_mm_shuffle_ps((__m128)a, (__m128)b, _MM_SHUFFLE(3, 1, 3, 1));
}

inline void interleave(Lane a, Lane b, Lane& low, Lane& high) {
  low = (Lane)_mm_unpacklo_ps((__m128)a, (__m128)b);
  high = (Lane)_mm_unpackhi_ps((__m128)a, (__m128)b);
}

#else

inline void transposeLanes(Lane* r) {
  Lane t[L];
  for (int i = 0; i < L; ++i)
    for (int j = 0; j < L; ++j) t[i][j] = r[j][i];
  for (int i = 0; i < L; ++i) r[i] = t[i];
}

inline void deinterleave(Lane a, Lane b, Lane& even, Lane& odd) {
  for (int i = 0; i < L / 2; ++i) {
    even[i] = a[2 * i];
    odd[i] = a[2 * i + 1];
    even[L / 2 + i] = b[2 * i];
    odd[L / 2 + i] = b[2 * i + 1];
  }
}

inline void interleave(Lane a, Lane b, Lane& low, Lane& high) {
  for (int i = 0; i < L / 2; ++i) {
    low[2 * i] = a[i];
    low[2 * i + 1] = b[i];
    high[2 * i] = a[L / 2 + i];
    high[2 * i + 1] = b[L / 2 + i];
  }
}

#endif

// Working space of one call, aligned for the lanes.
class LaneBuffer {
 public:
  explicit LaneBuffer(size_t count)
      : mData(static_cast<Lane*>(::operator new(count * sizeof(Lane), std::align_val_t(64)))) {}
  ~LaneBuffer() { ::operator delete(mData, std::align_val_t(64)); }
  LaneBuffer(const LaneBuffer&) = delete;
  LaneBuffer& operator=(const LaneBuffer&) = delete;
  Lane* data() { return mData; }

 private:
  Lane* mData;
};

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

// One radix-4 block of the single kernel with V-wide spans (q a multiple of the width of V).
template <Direction D, class V>
inline void radix4Spans(float* r, float* i, int q, const float* tw) {
  constexpr int w = sizeof(V) / sizeof(float);
  for (int j = 0; j < q; j += w) {
    V r0 = loadu<V>(r + j), r1 = loadu<V>(r + j + q), r2 = loadu<V>(r + j + 2 * q),
      r3 = loadu<V>(r + j + 3 * q);
    V i0 = loadu<V>(i + j), i1 = loadu<V>(i + j + q), i2 = loadu<V>(i + j + 2 * q),
      i3 = loadu<V>(i + j + 3 * q);
    radix4<D>(r0, i0, r1, i1, r2, i2, r3, i3, loadu<V>(tw + j), loadu<V>(tw + 3 * q + j),
              loadu<V>(tw + q + j), loadu<V>(tw + 4 * q + j), loadu<V>(tw + 2 * q + j),
              loadu<V>(tw + 5 * q + j));
    storeu(r + j, r0);
    storeu(r + j + q, r1);
    storeu(r + j + 2 * q, r2);
    storeu(r + j + 3 * q, r3);
    storeu(i + j, i0);
    storeu(i + j + q, i1);
    storeu(i + j + 2 * q, i2);
    storeu(i + j + 3 * q, i3);
  }
}

template <Direction D>
void complexBatch(Lane* re, Lane* im, int n, const FftTables& tables) {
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

void bitReversePermute(float* re, float* im, int n, const FftTables& tables) {
  const std::vector<int>& swaps = tables.mReversalSwaps[log2OfPowerOfTwo(n)];
  for (size_t s = 0; s < swaps.size(); s += 2) {
    std::swap(re[swaps[s]], re[swaps[s + 1]]);
    std::swap(im[swaps[s]], im[swaps[s + 1]]);
  }
}

// Loads `lanes` (1 … L) sequences of n values, sequence l starting at l × stride, into lanes;
// missing lanes become zero.
void loadLanes(const float* re, const float* im, long stride, int lanes, int n, Lane* outRe,
               Lane* outIm) {
  if (lanes == L && n % L == 0) {
    for (int j = 0; j < n; j += L) {
      for (int l = 0; l < L; ++l) outRe[j + l] = loadu<Lane>(re + l * stride + j);
      transposeLanes(outRe + j);
      for (int l = 0; l < L; ++l) outIm[j + l] = loadu<Lane>(im + l * stride + j);
      transposeLanes(outIm + j);
    }
    return;
  }
  for (int j = 0; j < n; ++j) {
    Lane r = {}, i = {};
    for (int l = 0; l < lanes; ++l) {
      r[l] = re[l * stride + j];
      i[l] = im[l * stride + j];
    }
    outRe[j] = r;
    outIm[j] = i;
  }
}

// Stores L full lanes of n values (n a multiple of L) into L sequences, order kept.
void storeLanes(Lane* re, Lane* im, int n, float* outRe, float* outIm, long stride) {
  for (int j = 0; j < n; j += L) {
    transposeLanes(re + j);
    for (int l = 0; l < L; ++l) storeu(outRe + l * stride + j, re[j + l]);
    transposeLanes(im + j);
    for (int l = 0; l < L; ++l) storeu(outIm + l * stride + j, im[j + l]);
  }
}

// Stores bit-reversed lanes in natural order into `lanes` sequences.
void storeLanesBitReversed(const Lane* re, const Lane* im, int n, int lanes, float* outRe,
                           float* outIm, long stride, const FftTables& tables) {
  const int log2n = log2OfPowerOfTwo(n);
  if (lanes == L && n % L == 0) {
    Lane block[L];
    for (int j = 0; j < n; j += L) {
      for (int l = 0; l < L; ++l) block[l] = re[tables.bitReverse(j + l, log2n)];
      transposeLanes(block);
      for (int l = 0; l < L; ++l) storeu(outRe + l * stride + j, block[l]);
      for (int l = 0; l < L; ++l) block[l] = im[tables.bitReverse(j + l, log2n)];
      transposeLanes(block);
      for (int l = 0; l < L; ++l) storeu(outIm + l * stride + j, block[l]);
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

// The passes of spans of at least L values run along the sequence; below that the sequence is
// a row of independent transforms of small contiguous blocks, which run L blocks at a time
// across the lanes.
template <Direction D>
void complexSingle(float* re, float* im, int n, const FftTables& tables) {
  int level = log2OfPowerOfTwo(n);
  for (; level >= 2 && (1 << (level - 2)) >= L; level -= 2) {
    const int block = 1 << level;
    const int q = block / 4;
    const float* tw = tables.mStageTwiddles[level].data();
    for (int base = 0; base < n; base += block) radix4Spans<D, Lane>(re + base, im + base, q, tw);
  }
  const int block = 1 << level;
  if (block % L == 0 && n >= L * block) {
    Lane r[2 * L], i[2 * L];
    for (int base = 0; base < n; base += L * block) {
      loadLanes(re + base, im + base, block, L, block, r, i);
      complexBatch<D>(r, i, block, tables);
      storeLanes(r, i, block, re + base, im + base, block);
    }
    return;
  }
  for (; level >= 2; level -= 2) {
    const int block = 1 << level;
    const int q = block / 4;
    const float* tw = tables.mStageTwiddles[level].data();
    for (int base = 0; base < n; base += block) {
      float* r = re + base;
      float* i = im + base;
      if (q >= 4) {
        radix4Spans<D, Quad>(r, i, q, tw);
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

// Loads `lanes` real rows of n values (row l at l × stride) as n/2 complex values each, the even
// elements as real and the odd ones as imaginary parts.
void loadRowsAsComplex(const float* rows, long stride, int lanes, int n, Lane* outRe,
                       Lane* outIm) {
  const int m = n / 2;
  if (lanes == L && m % L == 0) {
    for (int j = 0; j < m; j += L) {
      for (int l = 0; l < L; ++l) {
        const float* p = rows + l * stride + 2 * j;
        deinterleave(loadu<Lane>(p), loadu<Lane>(p + L), outRe[j + l], outIm[j + l]);
      }
      transposeLanes(outRe + j);
      transposeLanes(outIm + j);
    }
    return;
  }
  for (int j = 0; j < m; ++j) {
    Lane r = {}, i = {};
    for (int l = 0; l < lanes; ++l) {
      r[l] = rows[l * stride + 2 * j];
      i[l] = rows[l * stride + 2 * j + 1];
    }
    outRe[j] = r;
    outIm[j] = i;
  }
}

// Stores n/2 bit-reversed complex lanes as real rows, real parts at the even elements.
void storeRowsFromComplex(const Lane* re, const Lane* im, int n, int lanes, float* rows,
                          long stride, const FftTables& tables) {
  const int m = n / 2;
  const int log2m = log2OfPowerOfTwo(m);
  if (lanes == L && m % L == 0) {
    Lane r[L], i[L];
    for (int j = 0; j < m; j += L) {
      for (int l = 0; l < L; ++l) {
        const int p = tables.bitReverse(j + l, log2m);
        r[l] = re[p];
        i[l] = im[p];
      }
      transposeLanes(r);
      transposeLanes(i);
      for (int l = 0; l < L; ++l) {
        Lane low, high;
        interleave(r[l], i[l], low, high);
        float* p = rows + l * stride + 2 * j;
        storeu(p, low);
        storeu(p + L, high);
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

template <class T>
void transform(Direction direction, T* re, T* im, int n, const FftTables& tables) {
  if constexpr (std::is_same_v<T, Lane>) {
    if (direction == Direction::Forward) {
      complexBatch<Direction::Forward>(re, im, n, tables);
    } else {
      complexBatch<Direction::Inverse>(re, im, n, tables);
    }
  } else {
    if (direction == Direction::Forward) {
      complexSingle<Direction::Forward>(re, im, n, tables);
    } else {
      complexSingle<Direction::Inverse>(re, im, n, tables);
    }
  }
}

// A real row of n values transforms through the complex transform z of its n/2 (even, odd)
// pairs: from the bit-reversed z to the bins X[0 … n/2] in natural order (the imaginary parts of
// bins 0 and n/2 being 0), and back from bins to the natural-order input of the inverse complex
// transform, which then yields n/2 times the row.
template <class T>
void realFromHalf(const T* zRe, const T* zIm, int n, T* xRe, T* xIm, const FftTables& tables) {
  const int m = n / 2;
  const int log2m = log2OfPowerOfTwo(m);
  const int step = tables.mMaxSize / n;
  xRe[0] = zRe[0] + zIm[0];
  xIm[0] = T{};
  xRe[m] = zRe[0] - zIm[0];
  xIm[m] = T{};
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
void halfFromReal(const T* xRe, const T* xIm, int n, T* zRe, T* zIm, const FftTables& tables) {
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

// ---- Entry points ----

void complexTransform(float* re, float* im, int n, int count, Direction direction,
                      const FftTables& tables) {
  int d = 0;
  if (count >= L && n >= L) {
    LaneBuffer buffer(2 * static_cast<size_t>(n));
    Lane* r = buffer.data();
    Lane* i = r + n;
    for (; d + L <= count; d += L) {
      const long offset = static_cast<long>(d) * n;
      loadLanes(re + offset, im + offset, n, L, n, r, i);
      transform(direction, r, i, n, tables);
      storeLanesBitReversed(r, i, n, L, re + offset, im + offset, n, tables);
    }
  }
  for (; d < count; ++d) {
    const long offset = static_cast<long>(d) * n;
    transform(direction, re + offset, im + offset, n, tables);
    bitReversePermute(re + offset, im + offset, n, tables);
  }
}

// Working space of real rows of n values: the complex transform z of their n/2 pairs and their
// n/2 + 1 bins X, as T values (floats for one row, lanes for L rows at once), in a buffer of at
// least `minimum` lanes.
template <class T>
class RowWork {
 public:
  RowWork(int n, size_t minimum)
      : mSpan(n / 2 + 1), mBuffer(std::max(lanesFor(4 * mSpan), minimum)) {}
  T* zRe() { return values(); }
  T* zIm() { return values() + mSpan; }
  T* xRe() { return values() + 2 * mSpan; }
  T* xIm() { return values() + 3 * mSpan; }
  Lane* lanes() { return mBuffer.data(); }

 private:
  static size_t lanesFor(size_t count) {
    return (count * sizeof(T) + sizeof(Lane) - 1) / sizeof(Lane);
  }
  T* values() { return reinterpret_cast<T*>(mBuffer.data()); }

  size_t mSpan;
  LaneBuffer mBuffer;
};

void realForward(float* rows, int n, int count, const FftTables& tables) {
  const int m = n / 2;
  const std::vector<int>& index = tables.mRealIndex[log2OfPowerOfTwo(n)];
  RowWork<float> work(n, 0);
  float *zRe = work.zRe(), *zIm = work.zIm(), *xRe = work.xRe(), *xIm = work.xIm();
  for (int r = 0; r < count; ++r) {
    float* row = rows + static_cast<long>(r) * n;
    for (int j = 0; j < m; ++j) {
      zRe[j] = row[2 * j];
      zIm[j] = row[2 * j + 1];
    }
    transform(Direction::Forward, zRe, zIm, m, tables);
    realFromHalf(zRe, zIm, n, xRe, xIm, tables);
    row[0] = xRe[0];
    row[1] = xRe[m];
    for (int k = 1; k < m; ++k) {
      row[index[k]] = xRe[k];
      row[index[k] + 1] = xIm[k];
    }
  }
}

void realInverse(float* rows, int n, int count, const FftTables& tables) {
  const int m = n / 2;
  const int log2n = log2OfPowerOfTwo(n);
  const std::vector<int>& index = tables.mRealIndex[log2n];
  RowWork<float> work(n, 0);
  float *zRe = work.zRe(), *zIm = work.zIm(), *xRe = work.xRe(), *xIm = work.xIm();
  for (int r = 0; r < count; ++r) {
    float* row = rows + static_cast<long>(r) * n;
    xRe[0] = row[0];
    xIm[0] = 0.0f;
    xRe[m] = row[1];
    xIm[m] = 0.0f;
    for (int k = 1; k < m; ++k) {
      xRe[k] = row[index[k]];
      xIm[k] = row[index[k] + 1];
    }
    halfFromReal(xRe, xIm, n, zRe, zIm, tables);
    transform(Direction::Inverse, zRe, zIm, m, tables);
    for (int j = 0; j < m; ++j) {
      const int p = tables.bitReverse(j, log2n - 1);
      row[2 * j] = zRe[p];
      row[2 * j + 1] = zIm[p];
    }
  }
}

// Stores or loads `lanes` consecutive values of one spectrum dataset.
inline void storeSpan(Lane re, Lane im, int lanes, float* outRe, float* outIm) {
  if (lanes == L) {
    storeu(outRe, re);
    storeu(outIm, im);
    return;
  }
  for (int l = 0; l < lanes; ++l) {
    outRe[l] = re[l];
    outIm[l] = im[l];
  }
}

inline void loadSpan(const float* inRe, const float* inIm, int lanes, Lane& re, Lane& im) {
  if (lanes == L) {
    re = loadu<Lane>(inRe);
    im = loadu<Lane>(inIm);
    return;
  }
  re = Lane{};
  im = Lane{};
  for (int l = 0; l < lanes; ++l) {
    re[l] = inRe[l];
    im[l] = inIm[l];
  }
}

// The columns of the spectrum (datasets of height values), L at a time.
void transformColumns(float* re, float* im, int datasets, int height, Direction direction,
                      Lane* work, const FftTables& tables) {
  Lane* r = work;
  Lane* i = work + height;
  for (int k = 0; k < datasets; k += L) {
    const int lanes = std::min(L, datasets - k);
    const long offset = static_cast<long>(k) * height;
    loadLanes(re + offset, im + offset, height, lanes, height, r, i);
    transform(direction, r, i, height, tables);
    storeLanesBitReversed(r, i, height, lanes, re + offset, im + offset, height, tables);
  }
}

// Rows travel L at a time through the lanes: their bins land directly in the column layout of
// the spectrum (dataset k, row y), so the only reshuffling is one transposing load and one
// transposing store per direction.
void forward2d(const float* real, int width, int height, float* re, float* im,
               const FftTables& tables) {
  const int m = width / 2;
  RowWork<Lane> work(width, 2 * static_cast<size_t>(height));
  Lane *zRe = work.zRe(), *zIm = work.zIm(), *xRe = work.xRe(), *xIm = work.xIm();
  for (int y = 0; y < height; y += L) {
    const int lanes = std::min(L, height - y);
    loadRowsAsComplex(real + static_cast<long>(y) * width, width, lanes, width, zRe, zIm);
    transform(Direction::Forward, zRe, zIm, m, tables);
    realFromHalf(zRe, zIm, width, xRe, xIm, tables);
    for (int k = 0; k <= m; ++k) {
      const long offset = static_cast<long>(k) * height + y;
      storeSpan(xRe[k], xIm[k], lanes, re + offset, im + offset);
    }
  }
  transformColumns(re, im, m + 1, height, Direction::Forward, work.lanes(), tables);
}

void inverse2d(float* re, float* im, int width, int height, float* real,
               const FftTables& tables) {
  const int m = width / 2;
  RowWork<Lane> work(width, 2 * static_cast<size_t>(height));
  transformColumns(re, im, m + 1, height, Direction::Inverse, work.lanes(), tables);
  Lane *zRe = work.zRe(), *zIm = work.zIm(), *xRe = work.xRe(), *xIm = work.xIm();
  for (int y = 0; y < height; y += L) {
    const int lanes = std::min(L, height - y);
    for (int k = 0; k <= m; ++k) {
      const long offset = static_cast<long>(k) * height + y;
      loadSpan(re + offset, im + offset, lanes, xRe[k], xIm[k]);
    }
    halfFromReal(xRe, xIm, width, zRe, zIm, tables);
    transform(Direction::Inverse, zRe, zIm, m, tables);
    storeRowsFromComplex(zRe, zIm, width, lanes, real + static_cast<long>(y) * width, width,
                         tables);
  }
}

constexpr Kernels kKernels = {L, &complexTransform, &realForward, &realInverse, &forward2d,
                              &inverse2d};
