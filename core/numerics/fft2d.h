#pragma once

// Two-dimensional transforms between a real array of W × H values (RVFFTData: H rows of W) and
// its half spectrum of the W/2 + 1 non-negative horizontal frequencies (FFTData: dataset k holds
// the H vertical frequencies of horizontal frequency k):
//   X[k][l] = Σ over y, x of real(x, y) · e^(−2πi·(kx/W + ly/H)).
// A forward transform followed by the inverse returns the array multiplied by W·H/2.
//
// Each call works on its own transform objects and working space, so any number of threads may
// transform their own data at once.

#include "core/numerics/fft_data.h"

namespace marquelle::core::numerics {

// Forward: resizes the spectrum to (H, W/2 + 1) and fills it. The real data is only read.
void fft2d(const RVFFTData& real, FFTData& spectrum);

// Inverse: resizes the real data to (2 × spectrum datasets − 2, spectrum size) and fills it with
// W·H/2 times the inverse transform of the half spectrum, the negative horizontal frequencies
// being the conjugates of the positive ones (the imaginary parts of datasets 0 and W/2 are
// ignored). The spectrum is overwritten by its column transforms.
void fft2d(FFTData& spectrum, RVFFTData& real);

}  // namespace marquelle::core::numerics
