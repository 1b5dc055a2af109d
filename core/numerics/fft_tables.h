#pragma once

// Trigonometric and index tables of the transforms, for one maximum size. The tables of the
// standard maximum are built once per process and then only read, so any number of transform
// objects on any number of threads share them without locking.

#include <memory>
#include <vector>

namespace marquelle::core::numerics::detail {

struct FftTables {
  explicit FftTables(int maxSize);

  int mMaxSize;
  int mMaxLog2;
  // Complex transform: half waves cos(2πi/M) and -sin(2πi/M), i < M/2, and the bit reversal of
  // every index below M over log2 M bits.
  std::vector<float> mCos;
  std::vector<float> mMinusSin;
  std::vector<int> mBitReverse;
  // Real transform: the butterfly order of the packed layout and its inverse, M/2 entries each.
  std::vector<int> mOrder;
  std::vector<int> mOrderInverse;
  // Packed positions of the real and imaginary part of each bin, one level per log2 size.
  std::vector<std::vector<int>> mRealIndex;
  std::vector<std::vector<int>> mImagIndex;
  // Twiddles of the radix-4 passes, contiguous per block length B (level log2 B): for j < B/4
  // the real parts of w^j, w^2j, w^3j then their imaginary parts, w = e^(-2πi/B).
  std::vector<std::vector<float>> mStageTwiddles;

  // Pairs (i, j) with i < j and j the reversal of i over the level's bits, one level per log2
  // size: the swaps that put a bit-reversed sequence in natural order.
  std::vector<std::vector<int>> mReversalSwaps;

  // i reversed over log2 n bits, for i < n <= M.
  int bitReverse(int i, int log2n) const { return mBitReverse[i] >> (mMaxLog2 - log2n); }
};

// The shared tables of the standard maximum size 4096.
std::shared_ptr<const FftTables> standardTables();

// The shared tables when maxSize is the standard one, else tables of its own.
std::shared_ptr<const FftTables> tablesFor(int maxSize);

int log2OfPowerOfTwo(int n);

}  // namespace marquelle::core::numerics::detail
