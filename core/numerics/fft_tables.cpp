/*
 * Precomputes the lookup tables for transforms up to a maximum size M, which must be a power of
 * two. The constructor's order matters: the bit reversal is filled before the swap lists that read
 * it, and the butterfly order is inverted before the packed bin positions are taken from it. Sizes
 * below M reuse M's entries through a stride or a shift.
 */
#include "core/numerics/fft_tables.h"

#include <cmath>

namespace marquelle::core::numerics::detail {

namespace {

constexpr int kStandardMaxSize = 4096;
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Butterfly order of the packed real layout: 0, 2, 1, 3 for four entries; each doubling keeps the
// previous sequence at the even places and mirrors it about 4 × p[1] at the odd ones.
std::vector<int> butterflyOrder(int count) {
  // The mirror rule needs four entries to start from, so shorter orders are given directly: M = 4
  // gives {0, 1} and M = 2 gives {0}.
  if (count < 4) return count == 2 ? std::vector<int>{0, 1} : std::vector<int>(count, 0);
  std::vector<int> p = {0, 2, 1, 3};
  for (int c = 8; c <= count; c *= 2) {
    std::vector<int> q(c);
    q[0] = 0;
    // Set outside the loop because mirroring p[0] = 0 would give 4 × p[1] = c, one past the last
    // index. For c = 8 the result is 0, 4, 2, 6, 1, 7, 3, 5.
    q[1] = 2 * p[1];
    for (int j = 1; j < c / 2; ++j) {
      q[2 * j] = p[j];
      q[2 * j + 1] = 4 * p[1] - p[j];
    }
    p.swap(q);
  }
  return p;
}

}  // namespace

int log2OfPowerOfTwo(int n) {
  int log2 = 0;
  while ((1 << log2) < n) ++log2;
  return log2;
}

FftTables::FftTables(int maxSize) : mMaxSize(maxSize), mMaxLog2(log2OfPowerOfTwo(maxSize)) {
  const int m = maxSize;
  mCos.resize(m / 2);
  mMinusSin.resize(m / 2);
  for (int i = 0; i < m / 2; ++i) {
    mCos[i] = static_cast<float>(std::cos(kTwoPi * i / m));
    mMinusSin[i] = static_cast<float>(-std::sin(kTwoPi * i / m));
  }
  mBitReverse.resize(m);
  for (int i = 0; i < m; ++i) {
    int r = 0;
    for (int b = 0; b < mMaxLog2; ++b) r |= ((i >> b) & 1) << (mMaxLog2 - 1 - b);
    mBitReverse[i] = r;
  }
  mOrder = butterflyOrder(m / 2);
  mOrderInverse.resize(m / 2);
  for (int i = 0; i < m / 2; ++i) mOrderInverse[mOrder[i]] = i;

  mRealIndex.resize(mMaxLog2 + 1);
  mImagIndex.resize(mMaxLog2 + 1);
  for (int level = 1; level <= mMaxLog2; ++level) {
    const int n = 1 << level;
    const int stride = m / n;
    std::vector<int>& re = mRealIndex[level];
    std::vector<int>& im = mImagIndex[level];
    re.resize(n / 2 + 1);
    im.resize(n / 2 + 1);
    // Bins 0 and n/2 have no imaginary part; their reals share the first two places.
    re[0] = 0;
    im[0] = -1;
    re[n / 2] = 1;
    im[n / 2] = -1;
    for (int k = 1; k < n / 2; ++k) {
      // Bin k of size n has the frequency of bin k × stride of size M. With n = M = 8, bins 1, 2
      // and 3 start at places 4, 2 and 6.
      re[k] = 2 * mOrderInverse[k * stride];
      im[k] = re[k] + 1;
    }
  }

  mReversalSwaps.resize(mMaxLog2 + 1);
  for (int level = 1; level <= mMaxLog2; ++level) {
    const int n = 1 << level;
    for (int i = 0; i < n; ++i) {
      const int j = bitReverse(i, level);
      // Listing a pair once matters, since a second swap would undo the first; indices that are
      // their own reversal drop out. Level 3 gives (1, 4) and (3, 6).
      if (i < j) {
        mReversalSwaps[level].push_back(i);
        mReversalSwaps[level].push_back(j);
      }
    }
  }

  mStageTwiddles.resize(mMaxLog2 + 1);
  for (int level = 2; level <= mMaxLog2; ++level) {
    const int block = 1 << level;
    const int q = block / 4;
    std::vector<float>& t = mStageTwiddles[level];
    t.resize(6 * q);
    for (int j = 0; j < q; ++j) {
      for (int p = 1; p <= 3; ++p) {
        const double angle = kTwoPi * p * j / block;
        t[(p - 1) * q + j] = static_cast<float>(std::cos(angle));
        // The imaginary parts follow the 3q real ones: for block 8, q = 2 and p = 1 they start at
        // t[6].
        t[(p + 2) * q + j] = static_cast<float>(-std::sin(angle));
      }
    }
  }
}

std::shared_ptr<const FftTables> standardTables() {
  static const std::shared_ptr<const FftTables> tables =
      std::make_shared<const FftTables>(kStandardMaxSize);
  return tables;
}

std::shared_ptr<const FftTables> tablesFor(int maxSize) {
  if (maxSize == kStandardMaxSize) return standardTables();
  return std::make_shared<const FftTables>(maxSize);
}

}  // namespace marquelle::core::numerics::detail
