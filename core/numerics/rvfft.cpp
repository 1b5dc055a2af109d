#include "core/numerics/rvfft.h"

#include "core/exception/exception.h"

namespace marquelle::core::numerics {

using exception::throwUnless;

namespace {

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

RVFFT::RVFFT(int size, int maxSize) : mMaxSize(maxSize) {
  throwUnless(maxSize >= 4, "FFT max size less than minimum");
  throwUnless(isPowerOfTwo(maxSize), "Invalid RVFFT size");
  mTables = detail::tablesFor(maxSize);
  setSize(size);
}

void RVFFT::setSize(int n) {
  throwUnless(n <= mMaxSize, "RVFFT size > maxSize");
  throwUnless(n >= 2 && isPowerOfTwo(n), "Invalid RVFFT size");
  mSize = n;
  mHalfSize = n / 2;
  mLog2Size = detail::log2OfPowerOfTwo(n);
  mRealIndex = &mTables->mRealIndex[mLog2Size];
  mImagIndex = &mTables->mImagIndex[mLog2Size];
}

void RVFFT::forward(RVFFTData& data) {
  setSize(data.size());
  for (int r = 0; r < data.nDatasets(); ++r) forwardRow(data.row(r));
}

void RVFFT::inverse(RVFFTData& data) {
  setSize(data.size());
  for (int r = 0; r < data.nDatasets(); ++r) inverseRow(data.row(r));
}

void RVFFT::forwardRow(float* row) {
  const int m = mHalfSize;
  mScratch.resize(4 * static_cast<size_t>(m + 1));
  float* zRe = mScratch.data();
  float* zIm = zRe + m;
  float* xRe = zIm + m;
  float* xIm = xRe + m + 1;
  for (int j = 0; j < m; ++j) {
    zRe[j] = row[2 * j];
    zIm[j] = row[2 * j + 1];
  }
  detail::complexSingle(zRe, zIm, m, detail::Direction::Forward, *mTables);
  detail::realFromHalfSingle(zRe, zIm, mSize, xRe, xIm, *mTables);
  const std::vector<int>& re = *mRealIndex;
  row[0] = xRe[0];
  row[1] = xRe[m];
  for (int k = 1; k < m; ++k) {
    row[re[k]] = xRe[k];
    row[re[k] + 1] = xIm[k];
  }
}

void RVFFT::inverseRow(float* row) {
  const int m = mHalfSize;
  mScratch.resize(4 * static_cast<size_t>(m + 1));
  float* zRe = mScratch.data();
  float* zIm = zRe + m;
  float* xRe = zIm + m;
  float* xIm = xRe + m + 1;
  const std::vector<int>& re = *mRealIndex;
  xRe[0] = row[0];
  xIm[0] = 0.0f;
  xRe[m] = row[1];
  xIm[m] = 0.0f;
  for (int k = 1; k < m; ++k) {
    xRe[k] = row[re[k]];
    xIm[k] = row[re[k] + 1];
  }
  detail::halfFromRealSingle(xRe, xIm, mSize, zRe, zIm, *mTables);
  detail::complexSingle(zRe, zIm, m, detail::Direction::Inverse, *mTables);
  const int log2m = mLog2Size - 1;
  for (int j = 0; j < m; ++j) {
    const int p = mTables->bitReverse(j, log2m);
    row[2 * j] = zRe[p];
    row[2 * j + 1] = zIm[p];
  }
}

}  // namespace marquelle::core::numerics
