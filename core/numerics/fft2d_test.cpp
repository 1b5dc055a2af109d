/*
 * Checks the 2-D transforms and the power spectrum against a reference DFT, against closed-form
 * results and against the messages expected for refused sizes. Random input goes through the code
 * under test and through the reference, and whole result vectors are compared by relative error.
 * Other cases use input whose spectrum can be worked out by hand, or look at buffer reuse and at
 * the state left by refused calls.
 */
#include "core/numerics/fft2d.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "core/exception/exception.h"
#include "core/numerics/fft_data.h"
#include "core/numerics/power_spectrum.h"
#include "testing/exception_expectations.h"
#include "testing/random.h"
#include "testing/reference_dft.h"

namespace marquelle::core::numerics {
namespace {

using testing::ComplexVector;
using testing::referenceDft2d;
using testing::expectThrowsMessage;
using testing::relativeError;

constexpr double kTolerance = 1e-4;

std::vector<float> randomValues(int count) {
  std::vector<float> values(count);
  for (auto& v : values) v = static_cast<float>(testing::uniform(-1, 1));
  return values;
}

// Packs the values into a managed container row by row. Its array has no gaps between rows, so one
// copy suffices, but values must hold no more than width × height numbers.
RVFFTData realData(const std::vector<float>& values, int width, int height) {
  RVFFTData data(width, height);
  std::copy(values.begin(), values.end(), data.data());
  return data;
}

struct Size2d {
  int width;
  int height;
};

// Narrow and short arrays take the partial paths of the vector lanes; the others the full ones.
TEST(Fft2d, ForwardMatchesTheDirectTransform) {
  for (Size2d s : {Size2d{2, 2}, Size2d{4, 2}, Size2d{2, 8}, Size2d{8, 4}, Size2d{16, 16},
                   Size2d{64, 32}, Size2d{32, 128}, Size2d{256, 8}}) {
    SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height);
    const std::vector<float> values = randomValues(s.width * s.height);
    const RVFFTData real = realData(values, s.width, s.height);
    FFTData spectrum;
    fft2d(real, spectrum);
    ASSERT_EQ(s.height, spectrum.size());
    ASSERT_EQ(s.width / 2 + 1, spectrum.nDatasets());
    // The reference holds all W bins per vertical frequency, row after row, while the spectrum
    // holds one dataset per horizontal frequency. The loops below pair bin (k, l) of both layouts
    // and skip k > W/2, which the half spectrum does not store.
    const ComplexVector expected = referenceDft2d(values, s.width, s.height);
    ComplexVector actual, wanted;
    for (int k = 0; k <= s.width / 2; ++k) {
      for (int l = 0; l < s.height; ++l) {
        actual.emplace_back(spectrum.re(k)[l], spectrum.im(k)[l]);
        wanted.push_back(expected[l * s.width + k]);
      }
    }
    EXPECT_LT(relativeError(actual, wanted), kTolerance);
    // The input is only read.
    EXPECT_EQ(values, std::vector<float>(real.data(), real.data() + values.size()));
  }
}

TEST(Fft2d, ForwardThenInverseScalesByHalfTheArea) {
  for (Size2d s : {Size2d{64, 32}, Size2d{2, 2}, Size2d{4, 16}, Size2d{128, 2}}) {
    SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height);
    const std::vector<float> values = randomValues(s.width * s.height);
    RVFFTData real = realData(values, s.width, s.height);
    FFTData spectrum;
    fft2d(real, spectrum);
    RVFFTData back;
    fft2d(spectrum, back);
    ASSERT_EQ(s.width, back.size());
    ASSERT_EQ(s.height, back.nDatasets());
    // Neither direction normalises: the column transforms contribute a factor H and the
    // half-length row transforms W/2. For 64 × 32 the values come back 1024 times larger.
    const double scale = s.width * s.height / 2.0;
    ComplexVector actual, wanted;
    for (size_t i = 0; i < values.size(); ++i) {
      actual.emplace_back(back.data()[i]);
      wanted.emplace_back(scale * values[i]);
    }
    EXPECT_LT(relativeError(actual, wanted), kTolerance);
  }
}

// A single cosine of horizontal frequency 3 and vertical frequency 5 at half amplitude in the
// spectrum comes back as that cosine: the negative horizontal frequencies are the conjugates.
TEST(Fft2d, InverseOfOneBinIsACosine) {
  const int width = 16, height = 8;
  FFTData spectrum(height, width / 2 + 1);
  // The normalised inverse would give 2·cos/(W·H) for this bin and its implied conjugate. The
  // W·H/2 scaling turns that into a cosine of amplitude 1, so expected needs no factor.
  spectrum.re(3)[5] = 1.0f;
  RVFFTData real;
  fft2d(spectrum, real);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double expected = std::cos(2 * M_PI * (3.0 * x / width + 5.0 * y / height));
      EXPECT_NEAR(expected, real.row(y)[x], 1e-5) << x << ", " << y;
    }
  }
}

TEST(Fft2d, SizesAreChecked) {
  FFTData spectrum;
  // 8192 is a power of two, so the container itself accepts it and the refusal has to come from
  // the transform's own limit.
  expectThrowsMessage([&] { fft2d(RVFFTData(8192, 2), spectrum); }, "RVFFT size > maxSize");
  // A real container takes any number of rows, so height 3 is refused only when the spectrum is
  // resized to it.
  expectThrowsMessage([&] { fft2d(RVFFTData(8, 3), spectrum); }, "Invalid FFT size");
  expectThrowsMessage([&] { fft2d(RVFFTData(8, 8192), spectrum); },
                      "Invalid FFT size, > maxSize");
  RVFFTData real;
  // The refused calls above left the spectrum empty, so its 0 datasets give a width of −2.
  expectThrowsMessage([&] { fft2d(spectrum, real); }, "Invalid RV FFT size");
  FFTData oneColumn(8, 1);
  expectThrowsMessage([&] { fft2d(oneColumn, real); }, "Invalid RV FFT size");
  std::vector<float> values(16);
  // This borrows 16 floats, while a spectrum of 5 datasets of 8 asks for 8 × 8 = 64 real values.
  // An unmanaged container cannot reallocate, so it must refuse.
  RVFFTData tooSmall(values.data(), 4, 4);
  FFTData spectrum8(8, 5);
  expectThrowsMessage([&] { fft2d(spectrum8, tooSmall); },
                      "Trying to increase RV FFT size beyond unmanaged data size");
}

// The 100 × 60 block is padded to 128 × 64. The result keeps only non-negative frequencies in both
// directions: 128/2 + 1 = 65 columns and 64/2 + 1 = 33 rows.
TEST(PowerSpectrum, HundredBySixtyBlockUsesTheNextPowersOfTwo) {
  const int width = 100, height = 60;
  const std::vector<float> block = randomValues(width * height);
  PowerSpectrum out;
  powerSpectrum(block.data(), width, height, out);
  EXPECT_EQ(128, out.width());
  EXPECT_EQ(64, out.height());
  EXPECT_EQ(65, out.cols());
  EXPECT_EQ(33, out.rows());
  // Magnitudes do not depend on where the block sits in its frame, so the reference may put it
  // at the origin.
  std::vector<float> frame(128 * 64, 0.0f);
  for (int y = 0; y < height; ++y) {
    std::copy(block.begin() + y * width, block.begin() + (y + 1) * width, frame.begin() + y * 128);
  }
  const ComplexVector bins = referenceDft2d(frame, 128, 64);
  double scale = 0.0, error = 0.0;
  for (int l = 0; l < out.rows(); ++l) {
    for (int k = 0; k < out.cols(); ++k) {
      // std::norm is the squared magnitude, which is what the power spectrum holds. The largest
      // error is judged against the largest bin, so rounding noise in tiny bins cannot fail the
      // test.
      const double expected = std::norm(bins[l * 128 + k]);
      scale = std::max(scale, expected);
      error = std::max(error, std::abs(out.at(k, l) - expected));
    }
  }
  EXPECT_LT(error / scale, kTolerance);
}

TEST(PowerSpectrum, ConstantBlockHasOnlyTheZeroFrequency) {
  const std::vector<float> block(32 * 32, 0.25f);
  PowerSpectrum out;
  powerSpectrum(block.data(), 32, 32, out);
  // The zero bin is the plain sum 32 × 32 × 0.25 = 256, and its power is the square of that
  // without normalisation.
  EXPECT_FLOAT_EQ(256.0f * 256.0f, out.at(0, 0));
  float rest = 0.0f;
  for (int l = 0; l < out.rows(); ++l) {
    for (int k = 0; k < out.cols(); ++k) rest += (k || l) ? out.at(k, l) : 0.0f;
  }
  EXPECT_LT(rest, 1e-6f);
}

// Blocks of 30 × 20 and 32 × 18 both round up to a 32 × 32 frame, so the second call must reuse
// the array, which the pointer comparison shows.
TEST(PowerSpectrum, KeepsItsBufferForTheSameSize) {
  const std::vector<float> block = randomValues(30 * 20);
  PowerSpectrum out;
  powerSpectrum(block.data(), 30, 20, out);
  const float* first = out.data();
  powerSpectrum(block.data(), 32, 18, out);
  EXPECT_EQ(first, out.data());
  powerSpectrum(block.data(), 20, 30, out);
  EXPECT_EQ(32, out.width());
  EXPECT_EQ(32, out.height());
  EXPECT_EQ(17, out.rows());
}

// A length of 1 passes as a data length but is too short to transform, hence the different
// message. 5000 needs a frame of 8192, beyond the limit; the block has only 16 values, so that
// call must be refused before reading its input. The null data at the end shows that no refused
// call allocated anything.
TEST(PowerSpectrum, BadSizesAreRefused) {
  const std::vector<float> block(16, 1.0f);
  PowerSpectrum out;
  expectThrowsMessage([&] { powerSpectrum(block.data(), 0, 4, out); }, "invalid fft data length");
  expectThrowsMessage([&] { powerSpectrum(block.data(), 4, -1, out); }, "invalid fft data length");
  expectThrowsMessage([&] { powerSpectrum(block.data(), 1, 4, out); }, "Invalid RV FFT size");
  expectThrowsMessage([&] { powerSpectrum(block.data(), 4, 1, out); }, "Invalid RV FFT size");
  expectThrowsMessage([&] { powerSpectrum(block.data(), 5000, 2, out); }, "RVFFT size > maxSize");
  EXPECT_EQ(nullptr, out.data());
}

}  // namespace
}  // namespace marquelle::core::numerics
