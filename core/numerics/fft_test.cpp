/*
 * Checks the complex and the real transforms, and the data holders they work on in place, against
 * direct transforms and small cases worked by hand. The accuracy tests fill a holder with random
 * values, keep a copy of the input because the transform overwrites it, and compare the result
 * with the direct transform of that copy. The real transform's packed rows are read and written
 * through an index order rebuilt here, so an error in the transform's own tables can't cancel out.
 * The remaining tests pin down size limits, zeroing, buffer reuse and the state left after a
 * refused call.
 */
#include "core/numerics/fft.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "core/exception/exception.h"
#include "core/numerics/fft_data.h"
#include "core/numerics/rvfft.h"
#include "testing/exception_expectations.h"
#include "testing/random.h"
#include "testing/reference_dft.h"

namespace marquelle::core::numerics {
namespace {

using testing::ComplexVector;
using testing::referenceDft;
using testing::expectThrowsMessage;
using testing::relativeError;

// Bound on the relative error, not on single values, because the unscaled results grow with the
// size.
constexpr double kTolerance = 1e-4;

ComplexVector randomComplex(int n) {
  ComplexVector x(n);
  for (auto& v : x) v = {testing::uniform(-1, 1), testing::uniform(-1, 1)};
  return x;
}

ComplexVector datasetOf(const FFTData& data, int d) {
  ComplexVector x(data.size());
  for (int j = 0; j < data.size(); ++j) x[j] = {data.re(d)[j], data.im(d)[j]};
  return x;
}

// Scales in double and narrows to float last, so a multiple is rounded only once on its way into
// the data.
void setDataset(FFTData& data, int d, const ComplexVector& x, double factor) {
  for (int j = 0; j < data.size(); ++j) {
    data.re(d)[j] = static_cast<float>(factor * x[j].real());
    data.im(d)[j] = static_cast<float>(factor * x[j].imag());
  }
}

// Takes its argument by value, so the caller's sequence stays unscaled and can be used for the
// next factor.
ComplexVector scaled(ComplexVector x, double factor) {
  for (auto& v : x) v *= factor;
  return x;
}

// Nine datasets: eight multiples of one sequence travel together through the vector lanes (a lane
// mix-up shows as a wrong multiple), the ninth, another sequence, goes alone.
TEST(FFT, EverySizeMatchesTheDirectTransformBothWays) {
  // Doubling from 2 to 4096 covers even and odd powers of two, so sizes that are powers of four,
  // such as 16, and those that are not, such as 8, are both run.
  for (int n = 2; n <= 4096; n *= 2) {
    for (bool forward : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "size " << n << (forward ? " forward" : " inverse"));
      const ComplexVector x = randomComplex(n), y = randomComplex(n);
      FFTData data(n, 9);
      // Dataset d holds (d + 1) times x. If datasets 2 and 3 were exchanged, 4x would stand where
      // 3x is expected.
      for (int d = 0; d < 8; ++d) setDataset(data, d, x, d + 1);
      setDataset(data, 8, y, 1);
      FFT fft(n);
      fft.transform(forward, data);
      const ComplexVector fx = referenceDft(x, forward), fy = referenceDft(y, forward);
      for (int d = 0; d < 8; ++d) {
        // The transform is linear, so one direct transform of x, scaled by d + 1, serves as the
        // reference for eight datasets.
        EXPECT_LT(relativeError(datasetOf(data, d), scaled(fx, d + 1)), kTolerance) << d;
      }
      EXPECT_LT(relativeError(datasetOf(data, 8), fy), kTolerance);
    }
  }
}

// Neither direction divides by the size: after both, a value of 0.5 comes back as 0.5 × 256 = 128.
// Callers who want the input back must divide by n themselves.
TEST(FFT, ForwardThenInverseScalesBySize) {
  const int n = 256;
  const ComplexVector x = randomComplex(n);
  FFTData data(n, 1);
  setDataset(data, 0, x, 1);
  FFT fft(n);
  fft.transform(true, data);
  fft.transform(false, data);
  EXPECT_LT(relativeError(datasetOf(data, 0), scaled(x, n)), kTolerance);
}

TEST(FFT, SizesAreChecked) {
  FFT fft(16);
  EXPECT_NO_THROW(fft.setSize(4096));
  EXPECT_EQ(4096, fft.getSize());
  // 8192 is a power of two, so only the maximum can refuse it; 24 is within the maximum but not a
  // power of two, and 1 is below the smallest size, 2.
  expectThrowsMessage([&] { fft.setSize(8192); }, "Invalid FFT size, > maxSize");
  expectThrowsMessage([&] { fft.setSize(24); }, "Invalid FFT size");
  expectThrowsMessage([&] { fft.setSize(1); }, "Invalid FFT size");
  // The three refused calls must leave the last good size in place.
  EXPECT_EQ(4096, fft.getSize());
  expectThrowsMessage([] { FFT(0); }, "Invalid FFT size");
  expectThrowsMessage([] { FFT(1); }, "Invalid FFT size");
  expectThrowsMessage([] { FFT(8192); }, "Invalid FFT size, > maxSize");
  // A maximum of 2 is refused even though 2 is a valid size for a transform.
  expectThrowsMessage([] { FFT(2, 2); }, "FFT max size less than minimum");
  FFTData empty;
  expectThrowsMessage([&] { fft.transform(true, empty); }, "Invalid FFT size");
}

TEST(FFT, SmallerMaximumHasItsOwnTables) {
  FFT fft(8, 16);
  expectThrowsMessage([&] { fft.setSize(32); }, "Invalid FFT size, > maxSize");
  const ComplexVector x = randomComplex(16);
  FFTData data(16, 1);
  setDataset(data, 0, x, 1);
  // The object was made for size 8 and setSize(32) failed, yet 16 values are transformed without
  // another setSize: the size comes from the data, as long as it is within the maximum.
  fft.transform(true, data);
  EXPECT_LT(relativeError(datasetOf(data, 0), referenceDft(x, true)), kTolerance);
}

TEST(FFTData, ResizeZeroesAndKeepsSameSize) {
  FFTData data;
  EXPECT_EQ(nullptr, data.re());
  EXPECT_TRUE(data.isManaged());
  data.resize(8, 2);
  data.re(1)[3] = 5.0f;
  // Asking for the shape it already has leaves the values alone, so the 5 written above survives.
  // Code that needs zeroed data can't rely on such a resize.
  data.resize(8, 2);
  EXPECT_EQ(5.0f, data.re(1)[3]);
  // 4 × 4 holds as many values as 8 × 2, but the changed shape alone is enough to zero both parts.
  data.resize(4, 4);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(0.0f, data.re()[i]);
    EXPECT_EQ(0.0f, data.im()[i]);
  }
  EXPECT_EQ(4, data.dataLength());
  EXPECT_EQ(0, data.dataOffset());
  expectThrowsMessage([&] { data.resize(6, 1); }, "Invalid FFT size");
  expectThrowsMessage([&] { data.resize(1, 1); }, "Invalid FFT size");
  // A refused resize keeps the former shape.
  EXPECT_EQ(4, data.size());
  EXPECT_EQ(4, data.nDatasets());
}

TEST(FFTData, UnmanagedCannotGrow) {
  std::vector<float> re(256, 1.0f), im(256, 1.0f);
  FFTData data(re.data(), im.data(), 64, 4);
  EXPECT_FALSE(data.isManaged());
  // Dataset 3 of length 64 ends at 3 × 64 + 63 = 255, the last element of the caller's buffer.
  EXPECT_EQ(1.0f, data.re(3)[63]);
  // 32 × 8 = 256 values still fit the caller's buffer, so it is kept and zeroed in place; 64 × 8 =
  // 512 below would not fit, and an unmanaged holder throws instead of allocating.
  data.resize(32, 8);
  EXPECT_EQ(re.data(), data.re());
  EXPECT_EQ(0.0f, re[255]);
  expectThrowsMessage([&] { data.resize(64, 8); },
                      "Trying to increase FFT size beyond unmanaged data size");
  EXPECT_EQ(32, data.size());
  EXPECT_EQ(8, data.nDatasets());
}

TEST(RVFFTData, ResizeAndUnmanagedLimits) {
  std::vector<float> values(64, 1.0f);
  RVFFTData data(values.data(), 16, 4);
  // 32 × 2 fills the same 64 values as 16 × 4, so the new shape is accepted; 32 × 4 = 128 is too
  // many. A length of 12 would fit but is not a power of two.
  data.resize(32, 2);
  EXPECT_EQ(0.0f, values[63]);
  expectThrowsMessage([&] { data.resize(32, 4); },
                      "Trying to increase RV FFT size beyond unmanaged data size");
  expectThrowsMessage([&] { data.resize(12, 1); }, "Invalid RV FFT size");
  RVFFTData managed(8, 3);
  EXPECT_EQ(3, managed.usedDatasets());
}

TEST(RVFFTData, SetDataCentresTheBlock) {
  RVFFTData data(8, 5);
  // A stale value in what becomes a padding row: setData must clear it, not just copy the block
  // in.
  data.row(0)[0] = 9.0f;
  const std::vector<float> block = {1, 2, 3, 4, 5, 6};  // two rows of three
  data.setData(block.data(), 3, 2);
  EXPECT_EQ(3, data.dataLength());
  // The offset counts the zeros before the values within a row, not the zero rows above the block.
  EXPECT_EQ(2, data.dataOffset());
  EXPECT_EQ(2, data.usedDatasets());
  // (5 − 2) / 2 = 1 zero row first, the odd one at the end; (8 − 3) / 2 = 2 zeros before each row.
  const std::vector<float> expected = {0, 0, 0, 0, 0, 0, 0, 0,  //
                                       0, 0, 1, 2, 3, 0, 0, 0,  //
                                       0, 0, 4, 5, 6, 0, 0, 0,  //
                                       0, 0, 0, 0, 0, 0, 0, 0,  //
                                       0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(expected, std::vector<float>(data.data(), data.data() + 40));
  // Each call breaks one limit: six rows do not fit five, and nine values do not fit a row of
  // eight.
  expectThrowsMessage([&] { data.setData(block.data(), 1, 6); }, "invalid nDatasets");
  expectThrowsMessage([&] { data.setData(block.data(), 9, 1); }, "FFT Data too long");
}

// Padding is (128 − 100) / 2 = 14 values and (64 − 60) / 2 = 2 rows, so the block covers rows 2 to
// 61 and columns 14 to 113. The checks probe both sides of those edges.
TEST(RVFFTData, SetDataOffsetsOfAHundredBySixtyBlock) {
  RVFFTData data(128, 64);
  std::vector<float> block(100 * 60, 1.0f);
  data.setData(block.data(), 100, 60);
  EXPECT_EQ(14, data.dataOffset());
  EXPECT_EQ(0.0f, data.row(1)[14]);
  EXPECT_EQ(1.0f, data.row(2)[14]);
  EXPECT_EQ(0.0f, data.row(2)[13]);
  EXPECT_EQ(1.0f, data.row(61)[113]);
  EXPECT_EQ(0.0f, data.row(61)[114]);
  EXPECT_EQ(0.0f, data.row(62)[14]);
}

// The butterfly order of 4096 built from its rule, independently of the transform's tables.
std::vector<int> butterflyOrderInverse() {
  std::vector<int> p = {0, 2, 1, 3};
  for (int c = 8; c <= 2048; c *= 2) {
    std::vector<int> q(c);
    // q[0] is already 0 from the vector's construction.
    q[1] = 2 * p[1];
    for (int j = 1; j < c / 2; ++j) {
      q[2 * j] = p[j];
      q[2 * j + 1] = 4 * p[1] - p[j];
    }
    if (c == 8) {
      EXPECT_EQ((std::vector<int>{0, 4, 2, 6, 1, 7, 3, 5}), q);
    }
    p.swap(q);
  }
  // These are 256 times the eight-entry order checked above. A smaller size's order is thus the
  // start of the large one, scaled, which is why one table of 2048 serves every size here.
  EXPECT_EQ((std::vector<int>{0, 1024, 512, 1536, 256, 1792, 768, 1280}),
            std::vector<int>(p.begin(), p.begin() + 8));
  std::vector<int> inverse(2048);
  // p maps a place to its bin; the inverse maps a bin to its place, which is what a lookup by bin
  // needs.
  for (int i = 0; i < 2048; ++i) inverse[p[i]] = i;
  return inverse;
}

// Bin k of the packed row, checked against the documented places.
std::complex<double> packedBin(const std::vector<float>& row, const std::vector<int>& orderInverse,
                               int k) {
  const int n = static_cast<int>(row.size());
  if (k == 0) return row[0];
  if (k == n / 2) return row[1];
  // Bin 1 of a row of 16 is looked up as 1 × 256, found at place 4, so its real part is row[8] and
  // its imaginary part row[9].
  const int p = 2 * orderInverse[k * (4096 / n)];
  return {row[p], row[p + 1]};
}

TEST(RVFFT, EverySizeMatchesTheDirectTransformInThePackedLayout) {
  const std::vector<int> orderInverse = butterflyOrderInverse();
  for (int n = 2; n <= 4096; n *= 2) {
    SCOPED_TRACE(::testing::Message() << "size " << n);
    RVFFTData data(n, 2);
    ComplexVector x[2];
    for (int r = 0; r < 2; ++r) {
      x[r].resize(n);
      for (int j = 0; j < n; ++j) {
        data.row(r)[j] = static_cast<float>(testing::uniform(-1, 1));
        // Read back from the row, so the direct transform gets the same rounded float as the
        // transform under test. The copy is needed because forward overwrites the row.
        x[r][j] = data.row(r)[j];
      }
    }
    RVFFT rvfft(n);
    // Sizes 2 has no bins between 0 and n/2, so this loop starts to check at size 4.
    for (int k = 1; k < n / 2; ++k) {
      ASSERT_EQ(2 * orderInverse[k * (4096 / n)], rvfft.realIndex(k));
      ASSERT_EQ(rvfft.realIndex(k) + 1, rvfft.imagIndex(k));
    }
    rvfft.forward(data);
    for (int r = 0; r < 2; ++r) {
      const ComplexVector expected = referenceDft(x[r], true);
      const std::vector<float> row(data.row(r), data.row(r) + n);
      // The bins of a real row above n/2 are conjugates of those below, so n/2 + 1 bins describe
      // it fully.
      ComplexVector actual(n / 2 + 1), wanted(n / 2 + 1);
      for (int k = 0; k <= n / 2; ++k) {
        actual[k] = packedBin(row, orderInverse, k);
        wanted[k] = expected[k];
      }
      EXPECT_LT(relativeError(actual, wanted), kTolerance) << "row " << r;
    }
  }
}

// The inverse is fed a packed row built from the direct transform, so it is checked on its own.
TEST(RVFFT, InverseOfEverySizeGivesHalfSizeTimesTheRow) {
  const std::vector<int> orderInverse = butterflyOrderInverse();
  for (int n = 2; n <= 4096; n *= 2) {
    SCOPED_TRACE(::testing::Message() << "size " << n);
    ComplexVector x(n);
    for (auto& v : x) v = testing::uniform(-1, 1);
    const ComplexVector bins = referenceDft(x, true);
    RVFFTData data(n, 1);
    float* row = data.row(0);
    // The imaginary parts of bins 0 and n/2 are zero for real input, which leaves row[1] free to
    // hold the real part of bin n/2.
    row[0] = static_cast<float>(bins[0].real());
    row[1] = static_cast<float>(bins[n / 2].real());
    for (int k = 1; k < n / 2; ++k) {
      const int p = 2 * orderInverse[k * (4096 / n)];
      row[p] = static_cast<float>(bins[k].real());
      row[p + 1] = static_cast<float>(bins[k].imag());
    }
    RVFFT(n).inverse(data);
    ComplexVector actual(n);
    for (int j = 0; j < n; ++j) actual[j] = row[j];
    // The factor is n/2, not n as in the complex transform: a row of 4 comes back doubled, and a
    // row of 2 comes back unchanged.
    EXPECT_LT(relativeError(actual, scaled(x, n / 2.0)), kTolerance);
  }
}

TEST(RVFFT, ConstantAndTwoValueRows) {
  RVFFTData constant(16, 1);
  for (int j = 0; j < 16; ++j) constant.row(0)[j] = 0.5f;
  RVFFT(16).forward(constant);
  // The sum 16 × 0.5 = 8 lands in bin 0. The other places must vanish, including row[1], which
  // holds bin 8.
  EXPECT_FLOAT_EQ(8.0f, constant.row(0)[0]);
  for (int j = 1; j < 16; ++j) EXPECT_NEAR(0.0f, constant.row(0)[j], 1e-6) << j;

  RVFFTData pair(2, 1);
  pair.row(0)[0] = 3.0f;
  pair.row(0)[1] = 1.0f;
  RVFFT rvfft(2);
  rvfft.forward(pair);
  // Sum and difference: 3 + 1 = 4 and 3 − 1 = 2. The inverse gives (4 + 2) / 2 = 3 and (4 − 2) / 2
  // = 1, and these small whole numbers are exact in float, so equality can be tested.
  EXPECT_EQ(4.0f, pair.row(0)[0]);
  EXPECT_EQ(2.0f, pair.row(0)[1]);
  rvfft.inverse(pair);
  EXPECT_EQ(3.0f, pair.row(0)[0]);
  EXPECT_EQ(1.0f, pair.row(0)[1]);
}

TEST(RVFFT, SizesAreChecked) {
  RVFFT rvfft(8);
  expectThrowsMessage([&] { rvfft.setSize(8192); }, "RVFFT size > maxSize");
  expectThrowsMessage([&] { rvfft.setSize(12); }, "Invalid RVFFT size");
  expectThrowsMessage([&] { rvfft.setSize(1); }, "Invalid RVFFT size");
  expectThrowsMessage([] { RVFFT(0); }, "Invalid RVFFT size");
  RVFFTData empty;
  // A default-made holder has no valid size, and since the size is taken from the data, forward
  // must throw even though the object itself was set to 8.
  expectThrowsMessage([&] { rvfft.forward(empty); }, "Invalid RVFFT size");
}

}  // namespace
}  // namespace marquelle::core::numerics
