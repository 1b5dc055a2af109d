/*
 * Checks sizes and hands the row transforms to the kernels. The constructor must fetch the tables
 * before it calls setSize, which points the two index lists into them. forward and inverse adopt
 * the size of their data, so afterwards realIndex and imagIndex answer for that size.
 */
#include "core/numerics/rvfft.h"

#include "core/exception/exception.h"
#include "core/numerics/fft_kernels.h"

namespace marquelle::core::numerics {

using exception::throwUnless;

namespace {

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
bool isPowerOfTwoSize(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

RVFFT::RVFFT(int size, int maxSize) : mMaxSize(maxSize) {
  throwUnless(maxSize >= 4, "FFT max size less than minimum");
  throwUnless(isPowerOfTwoSize(maxSize), "Invalid RVFFT size");
  mTables = detail::tablesFor(maxSize);
  setSize(size);
}

void RVFFT::setSize(int n) {
  // Both checks precede the assignments, so a refused size leaves the previous one in force.
  throwUnless(n <= mMaxSize, "RVFFT size > maxSize");
  throwUnless(n >= 2 && isPowerOfTwoSize(n), "Invalid RVFFT size");
  mSize = n;
  const int log2n = detail::log2OfPowerOfTwo(n);
  mRealIndex = &mTables->mRealIndex[log2n];
  mImagIndex = &mTables->mImagIndex[log2n];
}

void RVFFT::forward(RVFFTData& data) {
  setSize(data.size());
  detail::kernels().mRealForward(data.data(), mSize, data.nDatasets(), *mTables);
}

void RVFFT::inverse(RVFFTData& data) {
  setSize(data.size());
  detail::kernels().mRealInverse(data.data(), mSize, data.nDatasets(), *mTables);
}

}  // namespace marquelle::core::numerics
