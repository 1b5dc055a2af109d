// The transforms against FFTW (single precision, FFTW_ESTIMATE plans, one thread) on the same
// data in the same binary. The goal is to stay within twice FFTW's time on the two-dimensional
// 256 × 256 transform and on the power spectra of a 32 × 32 section in three colour planes, the
// camera analysis's case. FFTW is linked into this benchmark only.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/numerics/fft.h"
#include "core/numerics/fft2d.h"
#include "core/numerics/fft_data.h"
#include "core/numerics/power_spectrum.h"
#include "core/numerics/rvfft.h"

namespace {

using namespace marquelle::core::numerics;

// The seed is fixed and the generator starts afresh on each call, so two calls with the same count
// return identical values, all in [-1, 1). That is how both sides of a pair get equal input
// without sharing a buffer.
std::vector<float> randomValues(size_t count) {
  std::mt19937 generator(42);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> values(count);
  for (auto& v : values) v = uniform(generator);
  return values;
}

// Repeated transforms of the same buffer let the values grow; neither library slows on that.

void BM_Ours_Complex1d_1024(benchmark::State& state) {
  const int n = 1024;
  FFTData data(n, 1);
  // The first 1024 values fill the real parts and the next 1024 the imaginary ones, because
  // FFTData keeps the two in separate arrays.
  const std::vector<float> values = randomValues(2 * n);
  std::memcpy(data.re(), values.data(), n * sizeof(float));
  std::memcpy(data.im(), values.data() + n, n * sizeof(float));
  // Built before the loop, so that its construction stays out of the measured time, just as
  // planning does on the FFTW side.
  FFT fft(n);
  for (auto _ : state) {
    fft.transform(true, data);
    benchmark::DoNotOptimize(data.re());
  }
}
BENCHMARK(BM_Ours_Complex1d_1024);

void BM_Fftw_Complex1d_1024(benchmark::State& state) {
  const int n = 1024;
  fftwf_complex* data = fftwf_alloc_complex(n);
  const std::vector<float> values = randomValues(2 * n);
  // FFTW wants real and imaginary parts interleaved, so element 0 is made of values[0] and
  // values[1], where the split layout above pairs values[0] with values[1024].
  std::memcpy(data, values.data(), 2 * n * sizeof(float));
  // Input and output are the same array, which makes the transform in-place. FFTW_ESTIMATE leaves
  // the arrays untouched while planning; a measuring plan would overwrite them, and the data would
  // then have to be filled in after this call.
  fftwf_plan plan = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(data);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(data);
}
BENCHMARK(BM_Fftw_Complex1d_1024);

void BM_Ours_Real1d_4096(benchmark::State& state) {
  const int n = 4096;
  RVFFTData data(n, 1);
  const std::vector<float> values = randomValues(n);
  std::memcpy(data.data(), values.data(), n * sizeof(float));
  RVFFT rvfft(n);
  for (auto _ : state) {
    rvfft.forward(data);
    benchmark::DoNotOptimize(data.data());
  }
}
BENCHMARK(BM_Ours_Real1d_4096);

void BM_Fftw_Real1d_4096(benchmark::State& state) {
  const int n = 4096;
  // In place, the n / 2 + 1 = 2049 complex bins of the output need 4098 floats, two more than the
  // 4096 real inputs.
  float* data = fftwf_alloc_real(n + 2);
  const std::vector<float> values = randomValues(n);
  std::memcpy(data, values.data(), n * sizeof(float));
  fftwf_plan plan =
      fftwf_plan_dft_r2c_1d(n, data, reinterpret_cast<fftwf_complex*>(data), FFTW_ESTIMATE);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(data);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(data);
}
BENCHMARK(BM_Fftw_Real1d_4096);

void BM_Ours_Real2d_256x256_ForwardInverse(benchmark::State& state) {
  const int n = 256;
  RVFFTData real(n, n);
  const std::vector<float> values = randomValues(n * n);
  std::memcpy(real.data(), values.data(), n * n * sizeof(float));
  FFTData spectrum;
  for (auto _ : state) {
    fft2d(real, spectrum);
    // The inverse writes back into the buffer the forward transform read, so each pass starts from
    // the previous pass's result.
    fft2d(spectrum, real);
    benchmark::DoNotOptimize(real.data());
  }
}
BENCHMARK(BM_Ours_Real2d_256x256_ForwardInverse);

void BM_Fftw_Real2d_256x256_ForwardInverse(benchmark::State& state) {
  const int n = 256;
  float* real = fftwf_alloc_real(n * n);
  // Real input has a conjugate-symmetric spectrum, so FFTW stores only columns 0 to n / 2: 256
  // rows of 129 bins, 33024 in all.
  fftwf_complex* spectrum = fftwf_alloc_complex(n * (n / 2 + 1));
  const std::vector<float> values = randomValues(n * n);
  std::memcpy(real, values.data(), n * n * sizeof(float));
  fftwf_plan forward = fftwf_plan_dft_r2c_2d(n, n, real, spectrum, FFTW_ESTIMATE);
  // A multi-dimensional complex-to-real transform destroys its input. That does no harm here,
  // since the forward plan refills the spectrum before each inverse; the two must stay in this
  // order.
  fftwf_plan inverse = fftwf_plan_dft_c2r_2d(n, n, spectrum, real, FFTW_ESTIMATE);
  for (auto _ : state) {
    fftwf_execute(forward);
    fftwf_execute(inverse);
    benchmark::DoNotOptimize(real);
  }
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
  fftwf_free(spectrum);
  fftwf_free(real);
}
BENCHMARK(BM_Fftw_Real2d_256x256_ForwardInverse);

constexpr int kSection = 32;
constexpr int kPlanes = 3;

void BM_Ours_SectionPowerSpectrum_32x32x3(benchmark::State& state) {
  // The planes lie one after another, 1024 floats each, so plane 2 starts at 2048.
  const std::vector<float> planes = randomValues(kSection * kSection * kPlanes);
  PowerSpectrum spectra[kPlanes];
  for (auto _ : state) {
    for (int p = 0; p < kPlanes; ++p) {
      powerSpectrum(planes.data() + p * kSection * kSection, kSection, kSection, spectra[p]);
    }
    benchmark::DoNotOptimize(spectra[kPlanes - 1].data());
  }
}
BENCHMARK(BM_Ours_SectionPowerSpectrum_32x32x3);

// FFTW at its best: one plan made beforehand, each plane copied into its input and the same
// 17 × 17 magnitudes kept.
void BM_Fftw_SectionPowerSpectrum_32x32x3(benchmark::State& state) {
  // Bins 0 to 16 on each axis are kept. The transform yields 32 rows of 17 bins, and rows 17 to
  // 31, the negative vertical frequencies, are computed but not read.
  const int cols = kSection / 2 + 1, rows = kSection / 2 + 1;
  const std::vector<float> planes = randomValues(kSection * kSection * kPlanes);
  float* in = fftwf_alloc_real(kSection * kSection);
  fftwf_complex* out = fftwf_alloc_complex(kSection * cols);
  fftwf_plan plan = fftwf_plan_dft_r2c_2d(kSection, kSection, in, out, FFTW_ESTIMATE);
  std::vector<float> spectra(kPlanes * cols * rows);
  for (auto _ : state) {
    for (int p = 0; p < kPlanes; ++p) {
      // The plan is bound to the arrays it was made with, so each plane has to pass through `in`;
      // the copy counts towards FFTW's time.
      std::memcpy(in, planes.data() + p * kSection * kSection,
                  kSection * kSection * sizeof(float));
      fftwf_execute(plan);
      float* power = spectra.data() + p * cols * rows;
      for (int l = 0; l < rows; ++l) {
        for (int k = 0; k < cols; ++k) {
          const fftwf_complex& bin = out[l * cols + k];
          // Squared magnitude, with no square root: a bin of 3 + 4i gives 25.
          power[l * cols + k] = bin[0] * bin[0] + bin[1] * bin[1];
        }
      }
    }
    benchmark::DoNotOptimize(spectra.data());
  }
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}
BENCHMARK(BM_Fftw_SectionPowerSpectrum_32x32x3);

}  // namespace
