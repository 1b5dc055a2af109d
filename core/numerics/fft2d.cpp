/*
 * Checks the sizes against the transforms' limits, reshapes the output container, then hands the
 * raw arrays and the standard tables to the chosen kernel set. The output's resize refuses lengths
 * that are not powers of two of at least 2, so no kernel runs on them.
 */
#include "core/numerics/fft2d.h"

#include "core/exception/exception.h"
#include "core/numerics/fft.h"
#include "core/numerics/fft_kernels.h"
#include "core/numerics/fft_tables.h"
#include "core/numerics/rvfft.h"

namespace marquelle::core::numerics {

using exception::throwUnless;

void fft2d(const RVFFTData& real, FFTData& spectrum) {
  const int width = real.size();
  const int height = real.nDatasets();
  // Sizes the transforms refuse are refused before the spectrum is reallocated.
  throwUnless(width <= RVFFT::kDefaultMaxSize, "RVFFT size > maxSize");
  throwUnless(width >= 2, "Invalid RVFFT size");
  throwUnless(height <= FFT::kDefaultMaxSize, "Invalid FFT size, > maxSize");
  spectrum.resize(height, width / 2 + 1);
  detail::kernels().mForward2d(real.data(), width, height, spectrum.re(), spectrum.im(),
                               *detail::standardTables());
}

void fft2d(FFTData& spectrum, RVFFTData& real) {
  // Inverts W/2 + 1: 9 datasets give width 16. With 1 or 0 datasets the width is 0 or −2, which
  // real.resize refuses.
  const int width = 2 * spectrum.nDatasets() - 2;
  const int height = spectrum.size();
  throwUnless(width <= RVFFT::kDefaultMaxSize, "RVFFT size > maxSize");
  throwUnless(height <= FFT::kDefaultMaxSize, "Invalid FFT size, > maxSize");
  real.resize(width, height);
  detail::kernels().mInverse2d(spectrum.re(), spectrum.im(), width, height, real.data(),
                               *detail::standardTables());
}

}  // namespace marquelle::core::numerics
