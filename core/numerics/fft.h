#pragma once

// Complex fast Fourier transform of power-of-two sizes from 2 to the maximum size (4096 unless
// another is given), in single precision, in place on FFTData. Forward is
// X[k] = Σ x[j]·e^(−2πi·jk/n), inverse uses e^(+2πi·jk/n); neither divides by n.
//
// A transform object belongs to one thread; make one per thread. The trigonometric tables of the
// standard maximum are built once per process and shared read-only by every object, so
// constructing one is cheap and many threads may transform at once.

#include <memory>

#include "core/numerics/fft_data.h"
#include "core/numerics/fft_tables.h"

namespace marquelle::core::numerics {

class FFT {
 public:
  static constexpr int kDefaultMaxSize = 4096;

  explicit FFT(int size, int maxSize = kDefaultMaxSize);

  // No change when n is the current size; n must be a power of two from 2 to the maximum.
  void setSize(int n);

  // Sets the size to data's and transforms each of its datasets in place.
  void transform(bool forward, FFTData& data);

  int getSize() const { return mSize; }
  int getMaxSize() const { return mMaxSize; }

 private:
  int mMaxSize;
  std::shared_ptr<const detail::FftTables> mTables;
  int mSize = 0;
};

}  // namespace marquelle::core::numerics
