/*
 * Checks transform sizes and runs the complex kernel in place, with tables fetched once for the
 * maximum size serving smaller sizes too.
 */
#include "core/numerics/fft.h"

#include "core/exception/exception.h"
#include "core/numerics/fft_kernels.h"

namespace marquelle::core::numerics {

using exception::throwUnless;

namespace {

// Clearing the lowest set bit leaves zero only for powers of two: 8 & 7 is 0, 6 & 5 is 4.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

FFT::FFT(int size, int maxSize) : mMaxSize(maxSize) {
  throwUnless(maxSize >= 4, "FFT max size less than minimum");
  throwUnless(isPowerOfTwo(maxSize), "Invalid FFT size");
  throwUnless(size >= 1, "Invalid FFT size");
  mTables = detail::tablesFor(maxSize);
  setSize(size);
}

void FFT::setSize(int n) {
  if (n == mSize) return;
  // Both checks precede the assignment, so a rejected size leaves the current one.
  throwUnless(n <= mMaxSize, "Invalid FFT size, > maxSize");
  throwUnless(n >= 2 && isPowerOfTwo(n), "Invalid FFT size");
  mSize = n;
}

void FFT::transform(bool forward, FFTData& data) {
  setSize(data.size());
  detail::kernels().mComplex(data.re(), data.im(), mSize, data.nDatasets(),
                             forward ? detail::Direction::Forward : detail::Direction::Inverse,
                             *mTables);
}

}  // namespace marquelle::core::numerics
