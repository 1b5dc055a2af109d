/*
 * Pads a real array to powers of two, transforms it and stores the squared magnitude of each bin
 * it keeps. powerSpectrum does its size checks before it allocates, and calls reshape before it
 * takes the output pointer, since reshape may replace the buffer.
 */
#include "core/numerics/power_spectrum.h"

#include "core/exception/exception.h"
#include "core/numerics/fft2d.h"
#include "core/numerics/fft.h"
#include "core/numerics/fft_data.h"
#include "core/numerics/rvfft.h"

namespace marquelle::core::numerics {

using exception::throwUnless;

namespace {

int powerOfTwoNotBelow(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

void PowerSpectrum::reshape(int width, int height) {
  if (width == mWidth && height == mHeight) return;
  const int cols = width / 2 + 1;
  const int rows = height / 2 + 1;
  // Allocated before the sizes change, so a failed allocation leaves the old spectrum consistent.
  // The new values are uninitialised until powerSpectrum fills them.
  mData.reset(new float[static_cast<long>(cols) * rows]);
  mWidth = width;
  mHeight = height;
  mCols = cols;
  mRows = rows;
}

void powerSpectrum(const float* data, int width, int height, PowerSpectrum& out) {
  throwUnless(width > 0 && height > 0, "invalid fft data length");
  // Refused before the frame is allocated, with the messages of the transforms.
  throwUnless(width <= RVFFT::kDefaultMaxSize, "RVFFT size > maxSize");
  throwUnless(height <= FFT::kDefaultMaxSize, "Invalid FFT size, > maxSize");
  // Rounding cannot carry the width past its limit, because 4096 is itself a power of two: 3000
  // becomes 4096 and 4096 stays.
  const int w = powerOfTwoNotBelow(width);
  const int h = powerOfTwoNotBelow(height);
  // A width or height of 1 stays 1 and is refused here.
  throwUnless(w >= 2 && h >= 2, "Invalid RV FFT size");
  RVFFTData real(w, h);
  real.setData(data, width, height);
  FFTData spectrum;
  fft2d(real, spectrum);
  out.reshape(w, h);
  float* values = out.data();
  for (int l = 0; l < out.rows(); ++l) {
    for (int k = 0; k < out.cols(); ++k) {
      // The transform is addressed by column first and the output by row first, so the indices
      // change places.
      const float re = spectrum.re(k)[l];
      const float im = spectrum.im(k)[l];
      values[l * out.cols() + k] = re * re + im * im;
    }
  }
}

std::ostream& operator<<(std::ostream& os, const PowerSpectrum& spectrum) {
  return os << "PowerSpectrum(" << spectrum.width() << " x " << spectrum.height() << ", "
            << spectrum.cols() << " x " << spectrum.rows() << " values)";
}

}  // namespace marquelle::core::numerics
