// The public transforms run the widest kernel set the processor has, and their tests check it
// against direct transforms; here the baseline set is checked against that one on the same
// data, so both are covered on a processor that has both.

#include "core/numerics/fft_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/numerics/fft_tables.h"
#include "testing/random.h"

namespace marquelle::core::numerics::detail {
namespace {

std::vector<float> randomValues(size_t count) {
  std::vector<float> values(count);
  for (auto& v : values) v = static_cast<float>(testing::uniform(-1, 1));
  return values;
}

// Largest difference relative to the largest magnitude.
double relativeDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double scale = 1e-30, error = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    scale = std::max(scale, static_cast<double>(std::fabs(b[i])));
    error = std::max(error, static_cast<double>(std::fabs(a[i] - b[i])));
  }
  return error / scale;
}

constexpr double kTolerance = 1e-6;

class KernelSets : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wideKernels()) GTEST_SKIP() << "no second kernel set on this processor";
    EXPECT_EQ(&kernels(), wideKernels());
  }
  const Kernels& mBase = baselineKernels();
  const FftTables& mTables = *standardTables();
};

// Nine datasets or rows fill the lanes of either set and leave one over for the single path.
TEST_F(KernelSets, ComplexAndRealTransformsAgreeForEverySize) {
  const int count = 9;
  for (int n = 2; n <= 4096; n *= 2) {
    SCOPED_TRACE(::testing::Message() << "size " << n);
    for (Direction direction : {Direction::Forward, Direction::Inverse}) {
      const std::vector<float> re = randomValues(n * count), im = randomValues(n * count);
      std::vector<float> baseRe = re, baseIm = im, wideRe = re, wideIm = im;
      mBase.mComplex(baseRe.data(), baseIm.data(), n, count, direction, mTables);
      wideKernels()->mComplex(wideRe.data(), wideIm.data(), n, count, direction, mTables);
      EXPECT_LT(relativeDifference(baseRe, wideRe), kTolerance);
      EXPECT_LT(relativeDifference(baseIm, wideIm), kTolerance);
    }
    std::vector<float> base = randomValues(n * count), wide = base;
    mBase.mRealForward(base.data(), n, count, mTables);
    wideKernels()->mRealForward(wide.data(), n, count, mTables);
    EXPECT_LT(relativeDifference(base, wide), kTolerance);
    mBase.mRealInverse(base.data(), n, count, mTables);
    wideKernels()->mRealInverse(wide.data(), n, count, mTables);
    EXPECT_LT(relativeDifference(base, wide), kTolerance);
  }
}

TEST_F(KernelSets, TwoDimensionalTransformsAgree) {
  struct Size {
    int width, height;
  };
  for (Size s : {Size{2, 2}, Size{4, 8}, Size{16, 2}, Size{32, 32}, Size{64, 4},
                 Size{256, 16}, Size{8, 128}}) {
    SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height);
    const std::vector<float> real = randomValues(s.width * s.height);
    const size_t bins = static_cast<size_t>(s.width / 2 + 1) * s.height;
    std::vector<float> baseRe(bins), baseIm(bins), wideRe(bins), wideIm(bins);
    mBase.mForward2d(real.data(), s.width, s.height, baseRe.data(), baseIm.data(), mTables);
    wideKernels()->mForward2d(real.data(), s.width, s.height, wideRe.data(), wideIm.data(),
                              mTables);
    EXPECT_LT(relativeDifference(baseRe, wideRe), kTolerance);
    EXPECT_LT(relativeDifference(baseIm, wideIm), kTolerance);
    std::vector<float> baseReal(real.size()), wideReal(real.size());
    mBase.mInverse2d(baseRe.data(), baseIm.data(), s.width, s.height, baseReal.data(), mTables);
    wideKernels()->mInverse2d(wideRe.data(), wideIm.data(), s.width, s.height, wideReal.data(),
                              mTables);
    EXPECT_LT(relativeDifference(baseReal, wideReal), kTolerance);
  }
}

}  // namespace
}  // namespace marquelle::core::numerics::detail
