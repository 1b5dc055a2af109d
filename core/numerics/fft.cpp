#include "core/numerics/fft.h"

#include "core/exception/exception.h"

namespace marquelle::core::numerics {

using exception::throwUnless;

namespace {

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
  throwUnless(n <= mMaxSize, "Invalid FFT size, > maxSize");
  throwUnless(n >= 2 && isPowerOfTwo(n), "Invalid FFT size");
  mSize = n;
  mHalfSize = n / 2;
  mLog2Size = detail::log2OfPowerOfTwo(n);
}

void FFT::transform(bool forward, FFTData& data) {
  setSize(data.size());
  const detail::Direction direction =
      forward ? detail::Direction::Forward : detail::Direction::Inverse;
  const int n = mSize;
  const int count = data.nDatasets();
  int d = 0;
  // Four datasets at a time run as one vector transform; the rest one by one.
  if (count >= detail::kLanes && n >= 4) {
    mScratch.resize(2 * static_cast<size_t>(n));
    detail::Lane* re = mScratch.data();
    detail::Lane* im = re + n;
    for (; d + detail::kLanes <= count; d += detail::kLanes) {
      detail::loadLanes(data.re(d), data.im(d), n, detail::kLanes, n, re, im);
      detail::complexBatch(re, im, n, direction, *mTables);
      detail::storeLanesBitReversed(re, im, n, detail::kLanes, data.re(d), data.im(d), n,
                                    *mTables);
    }
  }
  for (; d < count; ++d) {
    detail::complexSingle(data.re(d), data.im(d), n, direction, *mTables);
    detail::bitReversePermute(data.re(d), data.im(d), n, *mTables);
  }
}

}  // namespace marquelle::core::numerics
