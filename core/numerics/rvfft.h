#pragma once

// Real-valued fast Fourier transform of power-of-two sizes from 2 to the maximum (4096), in
// place on the rows of RVFFTData, in single precision.
//
// Packed layout of a transformed row of n values: Re X[0] at position 0 and Re X[n/2] at
// position 1 (neither bin has an imaginary part); for 0 < k < n/2, Re X[k] at realIndex(k) and
// Im X[k] at imagIndex(k) = realIndex(k) + 1, where realIndex(k) = 2 × orderInverse[k × 4096/n]
// over the butterfly order of the maximum size. The inverse of a forward transform gives the
// row back multiplied by n/2.
//
// A transform object belongs to one thread; the tables are shared read-only between all objects.

#include <memory>
#include <vector>

#include "core/numerics/fft_data.h"
#include "core/numerics/fft_tables.h"

namespace marquelle::core::numerics {

class RVFFT {
 public:
  static constexpr int kDefaultMaxSize = 4096;

  explicit RVFFT(int size, int maxSize = kDefaultMaxSize);

  // n must be a power of two from 2 to the maximum.
  void setSize(int n);

  void forward(RVFFTData& data);
  void inverse(RVFFTData& data);

  int getSize() const { return mSize; }
  int getMaxSize() const { return mMaxSize; }

  // Positions of bin k (0 … n/2) of the current size in a packed row; the imaginary position of
  // bins 0 and n/2 is -1 (they have none).
  int realIndex(int k) const { return (*mRealIndex)[k]; }
  int imagIndex(int k) const { return (*mImagIndex)[k]; }

 private:
  int mMaxSize;
  std::shared_ptr<const detail::FftTables> mTables;
  int mSize = 0;
  const std::vector<int>* mRealIndex = nullptr;
  const std::vector<int>* mImagIndex = nullptr;
};

}  // namespace marquelle::core::numerics
