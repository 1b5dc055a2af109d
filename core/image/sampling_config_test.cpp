/*
 * Tests reading colours at fractional positions, mainly through SamplingConfig, whose method
 * number selects nearest (1), bilinear (2), bicubic (3) or the resampling kernel (4). Tables of
 * positions pin down where a method accepts, refuses or clamps, while ramps and constants have
 * answers known in advance. For random images, bicubicReference and resamplingReference work out
 * the expected pixel step by step, and the samplers must agree within a small tolerance. The
 * kernel, a bounded generator and the four-channel bilinear form are also tested directly.
 */
#include "core/image/sampling_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "core/image/image.h"
#include "core/image/pixel_interpolation.h"
#include "testing/exception_expectations.h"
#include "testing/random.h"

namespace marquelle::core::image {
namespace {

using geometry::Point2;
using P3 = Pixel<float, 3>;

// Width and height differ so that swapped axes or limits show up. The last pixel is (6, 4).
constexpr int kWidth = 7;
constexpr int kHeight = 5;

// Channel c of pixel (x, y) is f(c, x, y).
template <typename F>
Image<float, 3> makeImage(int width, int height, F f) {
  Image<float, 3> image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.view().at(x, y) = P3{{f(0, x, y), f(1, x, y), f(2, x, y)}};
    }
  }
  return image;
}

// Values are drawn from 0 to 1, so at pixel centres the clamping of methods 3 and 4 does not
// change what is expected.
Image<float, 3> randomImage(int width, int height) {
  return makeImage(width, height,
                   [](int, int, int) { return static_cast<float>(testing::uniform(0.0, 1.0)); });
}

// A linear ramp in x and y, inside [0, 1] over the image and half a pixel beyond.
float ramp(int c, double x, double y) {
  return static_cast<float>(0.05 + 0.02 * c + 0.06 * x + 0.1 * y);
}

Image<float, 3> rampImage() {
  return makeImage(kWidth, kHeight, [](int c, int x, int y) { return ramp(c, x, y); });
}

// The number goes in unchecked, which lets the tests build configurations with methods 0 and 5
// that no sampler serves.
SamplingConfig method(int m, bool normalise = true) { return SamplingConfig(m, normalise); }

TEST(SamplingConfig, EdgesAndRefusalsOfEveryMethod) {
  const auto image = randomImage(kWidth, kHeight);
  const ImageView<const float, 3> view = image.view();
  auto pixel = [&](int x, int y) { return view.at(x, y).get(); };
  struct Case {
    const char* what;
    int method;
    Point2<double> position;
    bool accepted;
  };
  // The upper ends differ between methods. At x = 6.5 nearest and resampling refuse, because their
  // range is open there, while bilinear still accepts; bicubic already ends at x = 6.
  const std::vector<Case> cases = {
      {"nearest half-way goes up", 1, {2.5, 0.4}, true},
      {"nearest left edge", 1, {-0.5, 0.0}, true},
      {"nearest right edge", 1, {kWidth - 0.5, 0.0}, false},
      {"nearest below the top", 1, {0.0, -0.51}, false},
      {"bilinear left edge", 2, {-0.5, 2.0}, true},
      {"bilinear beyond the left edge", 2, {-0.51, 2.0}, false},
      {"bilinear right edge", 2, {kWidth - 0.5, 2.0}, true},
      {"bilinear beyond the right edge", 2, {kWidth - 0.49, 2.0}, false},
      {"bilinear beyond the bottom", 2, {1.0, kHeight - 0.49}, false},
      {"bicubic last column", 3, {kWidth - 1.0, 2.0}, true},
      {"bicubic beyond the last column", 3, {kWidth - 0.9, 2.0}, false},
      {"bicubic before the first row", 3, {1.0, -0.01}, false},
      {"resampling left edge", 4, {-0.5, 1.0}, true},
      {"resampling right edge", 4, {kWidth - 0.5, 1.0}, false},
      {"resampling beyond the top", 4, {1.0, -0.51}, false},
      {"no method", 0, {1.0, 1.0}, false},
      {"no method", 5, {1.0, 1.0}, false},
  };
  for (const auto& c : cases) {
    P3 out{{0.25f, 0.5f, 0.75f}};
    EXPECT_EQ(c.accepted, method(c.method).sample(view, c.position, out)) << c.what;
  }
  P3 out;
  // Nearest adds 0.5 and truncates: 2.5 becomes 3 and 0.4 becomes 0, hence pixel (3, 0).
  ASSERT_TRUE(method(1).sample(view, {2.5, 0.4}, out));
  EXPECT_EQ(pixel(3, 0), out);
  ASSERT_TRUE(method(1).sample(view, {-0.5, 0.0}, out));
  EXPECT_EQ(pixel(0, 0), out);
  // Bilinear half a pixel beyond the left edge extrapolates with weights 1.5 and −0.5.
  ASSERT_TRUE(method(2).sample(view, {-0.5, 2.0}, out));
  // Position −0.5 floors to cell −1 with fraction 0.5; the edge rule moves it to cell 0 with
  // fraction −0.5, so the left pixel weighs 1 + 0.5.
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_FLOAT_EQ(1.5f * pixel(0, 2)[ch] - 0.5f * pixel(1, 2)[ch], out[ch]);
  }
  // Bilinear and bicubic on the last column return it exactly.
  for (int m : {2, 3}) {
    // x = 6 has no cell to its right, so both methods use cell 5 with fraction 1. The cubic
    // weights are then exactly 0, 0, 1, 0, which allows the comparison without tolerance.
    ASSERT_TRUE(method(m).sample(view, {kWidth - 1.0, 3.0}, out));
    EXPECT_EQ(pixel(kWidth - 1, 3), out) << "method " << m;
  }
  // Bicubic at a pixel centre returns that pixel.
  ASSERT_TRUE(method(3).sample(view, {2.0, 1.0}, out));
  // At fraction 0 the cubic weights are exactly 0, 1, 0, 0 on both axes.
  EXPECT_EQ(pixel(2, 1), out);
}

TEST(SamplingConfig, UnknownMethodLeavesTheOutputAloneAndRefusedSamplesClampIt) {
  const auto image = randomImage(kWidth, kHeight);
  const ImageView<const float, 3> view = image.view();
  for (int m : {0, 1, 2, 5}) {
    // Two channels start outside [0, 1] to tell clamping from leaving alone; the third is in range
    // and must survive either way.
    P3 out{{-1.0f, 2.0f, 0.5f}};
    EXPECT_FALSE(method(m).sample(view, {100.0, 1.0}, out));
    EXPECT_EQ((P3{{-1.0f, 2.0f, 0.5f}}), out) << "method " << m;
  }
  for (int m : {3, 4}) {
    P3 out{{-1.0f, 2.0f, 0.5f}};
    EXPECT_FALSE(method(m).sample(view, {100.0, 1.0}, out));
    EXPECT_EQ((P3{{0.0f, 1.0f, 0.5f}}), out) << "method " << m;
  }
}

TEST(SamplingConfig, PositionsThatAreNotNumbersOrHugeAreRefused) {
  const auto image = randomImage(kWidth, kHeight);
  const ImageView<const float, 3> view = image.view();
  // Comparisons with a not-a-number are false, so a range test must be written as "refuse unless
  // inside" to catch it. A test for "outside" would let it pass.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int m = 1; m <= 4; ++m) {
    // Positions such as 1e300 and −3e9 do not fit a 32-bit int, so the range has to be tested in
    // double before the conversion to a pixel index.
    for (const Point2<double>& p :
         {Point2<double>(nan, 1.0), Point2<double>(1.0, nan), Point2<double>(-inf, 1.0),
          Point2<double>(1.0, inf), Point2<double>(1e300, 1.0), Point2<double>(-3e9, 1.0)}) {
      P3 out;
      EXPECT_FALSE(method(m).sample(view, p, out)) << "method " << m << " at " << p;
    }
  }
}

TEST(SamplingConfig, ImagesTooSmallForAMethodAcceptNothing) {
  // Bilinear and bicubic need a cell with two pixels along both axes. With one pixel the last
  // index is 0 and no cell exists, so even the pixel centre (0, 0) is refused.
  const auto column = randomImage(1, 4);
  const auto row = randomImage(4, 1);
  for (int m : {2, 3}) {
    for (const auto* image : {&column, &row}) {
      const ImageView<const float, 3> view = image->view();
      for (double x : {-0.5, 0.0, 0.3, 1.0}) {
        for (double y : {-0.5, 0.0, 0.7, 2.0}) {
          P3 out;
          EXPECT_FALSE(method(m).sample(view, {x, y}, out)) << "method " << m;
        }
      }
    }
  }
}

TEST(SamplingConfig, LinearRampsAreReproducedWhereTheMethodIsLinear) {
  const auto image = rampImage();
  const ImageView<const float, 3> view = image.view();
  for (int trial = 0; trial < 200; ++trial) {
    // Bilinear: the whole sampled area, the extrapolated edge cells included.
    const double x = testing::uniform(-0.5, kWidth - 0.5);
    const double y = testing::uniform(-0.5, kHeight - 0.5);
    P3 out;
    ASSERT_TRUE(method(2).sample(view, {x, y}, out));
    // Bilinear interpolation follows a linear function exactly, also beyond the outer centres, and
    // it does not clamp. The tolerance only covers float rounding.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(ramp(c, x, y), out[c], 2e-6) << x << ", " << y;
    // Bicubic: cells whose neighbourhood lies inside (clamping bends the ramp at the edges).
    const double xi = testing::uniform(1.0, kWidth - 2.0);
    const double yi = testing::uniform(1.0, kHeight - 2.0);
    // Central differences of a ramp equal its slope, so the cubic collapses to the straight line.
    // For x in 1 … 5 and y in 1 … 3 the ramp runs from 0.21 to 0.69, so the clamp to [0, 1] has no
    // effect.
    ASSERT_TRUE(method(3).sample(view, {xi, yi}, out));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(ramp(c, xi, yi), out[c], 2e-6) << xi << ", " << yi;
  }
}

// The bicubic sample as defined: sixteen corner numbers from clamped central differences, through
// bicubicPixel, clamped.
P3 bicubicReference(const ImageView<const float, 3>& view, double x, double y) {
  int ix = static_cast<int>(std::floor(x));
  int iy = static_cast<int>(std::floor(y));
  float fx = static_cast<float>(x - ix);
  float fy = static_cast<float>(y - iy);
  // The last column and row count as the end of the cell before them: x = 6 becomes cell 5 with
  // fraction 1, as in the sampler.
  if (ix == view.maxX()) {
    --ix;
    fx = 1.0f;
  }
  if (iy == view.maxY()) {
    --iy;
    fy = 1.0f;
  }
  // Neighbours outside the view repeat the edge pixel. In column 0 the x derivative below
  // therefore becomes (p1 − p0) / 2, half the one-sided difference.
  auto at = [&](int u, int v) {
    return view.at(std::clamp(u, 0, view.maxX()), std::clamp(v, 0, view.maxY())).get();
  };
  CellCorners values, dx, dy, dxy;
  // The corners go round the cell, not row by row: (0, 0), (1, 0), (1, 1), (0, 1). Index k must
  // mean the same corner in the values and in all three derivative arrays.
  const int cornerX[4] = {ix, ix + 1, ix + 1, ix};
  const int cornerY[4] = {iy, iy, iy + 1, iy + 1};
  for (int k = 0; k < 4; ++k) {
    const int cx = cornerX[k], cy = cornerY[k];
    for (int c = 0; c < 3; ++c) {
      values[k][c] = at(cx, cy)[c];
      dx[k][c] = (at(cx + 1, cy)[c] - at(cx - 1, cy)[c]) * 0.5f;
      dy[k][c] = (at(cx, cy + 1)[c] - at(cx, cy - 1)[c]) * 0.5f;
      // The mixed derivative is the difference in y of the differences in x; each contributes a
      // factor of one half, hence 0.25.
      dxy[k][c] = ((at(cx + 1, cy + 1)[c] - at(cx - 1, cy + 1)[c]) -
                   (at(cx + 1, cy - 1)[c] - at(cx - 1, cy - 1)[c])) *
                  0.25f;
    }
  }
  P3 result = bicubicPixel(values, dx, dy, dxy, fx, fy);
  for (int c = 0; c < 3; ++c) result[c] = std::clamp(result[c], 0.0f, 1.0f);
  return result;
}

TEST(SamplingConfig, BicubicMatchesThePatchOfItsCornerDerivativesEverywhere) {
  const auto image = randomImage(kWidth, kHeight);
  const ImageView<const float, 3> view = image.view();
  // The fixed positions hit the first pixel, the last pixel, the last row and the last column
  // exactly, which random draws would hardly ever do.
  std::vector<Point2<double>> positions = {
      {0.0, 0.0}, {kWidth - 1.0, kHeight - 1.0}, {0.5, kHeight - 1.0}, {kWidth - 1.0, 0.25}};
  for (int i = 0; i < 300; ++i) {
    positions.emplace_back(testing::uniform(0.0, kWidth - 1.0),
                           testing::uniform(0.0, kHeight - 1.0));
  }
  for (const auto& p : positions) {
    P3 out;
    ASSERT_TRUE(method(3).sample(view, p, out)) << p;
    const P3 expected = bicubicReference(view, p.mX, p.mY);
    // The sampler multiplies one cubic per axis while the reference evaluates the patch from
    // corner derivatives. The surface is the same but the rounding differs, so equality would be
    // too strict.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(expected[c], out[c], 1e-5) << p;
  }
}

TEST(SamplingConfig, ResamplingAConstantNearACornerNormalisesTheCutWeights) {
  // A constant image yields constant × Σw, and normalising divides by the same Σw, so 0.5 must
  // come back however many weights are cut. Being 0.5, it also leaves the unnormalised result
  // below the upper clamp as long as Σw stays under 2.
  const float constant = 0.5f;
  const auto image = makeImage(kWidth, kHeight, [&](int, int, int) { return constant; });
  const ImageView<const float, 3> view = image.view();
  const Point2<double> position(0.3, 0.2);
  P3 out;
  ASSERT_TRUE(method(4, true).sample(view, position, out));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(constant, out[c], 1e-6);

  // Unnormalised: the constant times the weights that fall inside (columns and rows 0 … 2 of the
  // image, kernel cells 3 … 5).
  const WindowedSincKernel kernel(0.3f, 0.2f);
  // The sample is centred on pixel (0, 0), so kernel cells 1 and 2 fall at −2 and −1, outside the
  // image.
  float inside = 0.0f;
  for (int i = 3; i < 6; ++i) {
    for (int j = 3; j < 6; ++j) inside += kernel.weight(i, j);
  }
  // Guards the test itself: if the cut weights summed to nearly 1, the normalised and unnormalised
  // results would agree and the check below would prove little.
  ASSERT_GT(std::fabs(inside - 1.0f), 0.05f);  // the cut negative lobes leave more than 1
  ASSERT_TRUE(method(4, false).sample(view, position, out));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(constant * inside, out[c], 1e-6);

  // Far from the edges the normalised kernel keeps the constant too.
  ASSERT_TRUE(method(4, true).sample(view, {3.4, 2.1}, out));
  // The centre is (3, 2), so columns 1 … 5 and rows 0 … 4 are all inside. This goes through the
  // sampler's separate path for unclipped neighbourhoods.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(constant, out[c], 1e-6);
}

TEST(SamplingConfig, ResamplingCentresOnTheNearestPixelAndHalfWayStaysBelow) {
  // Only column 4 is lit: the kernel reaches it from a centre at column 2, not from column 1.
  const auto image = makeImage(8, 5, [](int, int x, int) { return x == 4 ? 1.0f : 0.0f; });
  // The kernel reaches two pixels either side of its centre: columns up to 3 from centre 1, up to
  // 4 from centre 2. Fraction 0.5 keeps the lower centre; the tiny step beyond it moves to the
  // upper one.
  const ImageView<const float, 3> view = image.view();
  P3 out;
  ASSERT_TRUE(method(4, false).sample(view, {1.5, 2.0}, out));
  EXPECT_EQ(0.0f, out[0]);
  ASSERT_TRUE(method(4, false).sample(view, {1.5000001, 2.0}, out));
  // Column 4 is tap 2 at a fraction of about −0.5, so its weight is sinc(2.5π) × sinc(2π / 3) ≈
  // 0.127 × 0.413 ≈ 0.053. Without normalising, that weight is the result.
  EXPECT_GT(out[0], 0.04f);
}

// The resampling sample as defined: the kernel's weights over the cells inside the view, divided
// by their sum when normalising, clamped.
P3 resamplingReference(const ImageView<const float, 3>& view, double x, double y, bool normalise) {
  int ix = static_cast<int>(std::floor(x));
  int iy = static_cast<int>(std::floor(y));
  double fx = x - ix, fy = y - iy;
  // Moves the centre to the nearer pixel and makes the fraction negative: x = 2.7 gives centre 3
  // and fraction −0.3. Exactly 0.5 stays with the lower pixel.
  if (fx > 0.5) {
    fx -= 1;
    ++ix;
  }
  if (fy > 0.5) {
    fy -= 1;
    ++iy;
  }
  const WindowedSincKernel kernel(static_cast<float>(fx), static_cast<float>(fy));
  double sum = 0;
  P3 total;
  // Cells 1 … 5 are enough because the outer ring of the 7 × 7 kernel is zero. Cell 3 is the
  // centre, so the offsets run from −2 to 2.
  for (int i = 1; i < 6; ++i) {
    for (int j = 1; j < 6; ++j) {
      const int u = ix + j - 3, v = iy + i - 3;
      // Skipping the cell before the sum keeps its weight out of the divisor too, which is what
      // makes normalising compensate for the cut edge.
      if (u < 0 || u >= view.width() || v < 0 || v >= view.height()) continue;
      sum += kernel.weight(i, j);
      for (int c = 0; c < 3; ++c) total[c] += kernel.weight(i, j) * view.at(u, v)[c];
    }
  }
  for (int c = 0; c < 3; ++c) {
    // A sum of zero cannot be divided by, and a sum of one needs no division; in both cases the
    // raw total is kept.
    if (normalise && sum != 1.0 && sum != 0.0) total[c] = static_cast<float>(total[c] / sum);
    total[c] = std::clamp(total[c], 0.0f, 1.0f);
  }
  return total;
}

TEST(SamplingConfig, ResamplingIsTheKernelWeightedSumInsideAndAtTheEdges) {
  const auto image = randomImage(9, 8);
  const ImageView<const float, 3> view = image.view();
  for (const bool normalise : {true, false}) {
    for (int i = 0; i < 300; ++i) {
      // The range covers both paths of the sampler: centres in columns 2 … 6 and rows 2 … 5 have
      // their whole 5 × 5 neighbourhood inside, the others are clipped.
      const Point2<double> p(testing::uniform(-0.5, 8.49), testing::uniform(-0.5, 7.49));
      P3 out;
      ASSERT_TRUE(method(4, normalise).sample(view, p, out)) << p;
      const P3 expected = resamplingReference(view, p.mX, p.mY, normalise);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(expected[c], out[c], 1e-5) << p;
    }
  }
}

TEST(WindowedSincKernel, OuterRingIsZeroAndACentredSampleIsThePixel) {
  // With fraction 0 the taps sit on whole numbers, where sinc is zero except at 0, so only the
  // centre cell keeps a weight.
  const WindowedSincKernel centred(0.0f, 0.0f);
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      EXPECT_NEAR(i == 3 && j == 3 ? 1.0f : 0.0f, centred.weight(i, j), 1e-6) << i << ", " << j;
    }
  }
  const WindowedSincKernel off(0.37f, -0.21f);
  // The ring must be exactly zero, not merely small, because the sampler sums only the inner 5 × 5
  // cells.
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(0.0f, off.weight(0, k));
    EXPECT_EQ(0.0f, off.weight(6, k));
    EXPECT_EQ(0.0f, off.weight(k, 0));
    EXPECT_EQ(0.0f, off.weight(k, 6));
  }
  // The weight of tap k: sinc(π(k − f)) × sinc(πk / 3), here on the row through the centre.
  auto sinc = [](double t) { return t == 0 ? 1.0 : std::sin(t) / t; };
  const double pi = 3.14159265358979323846;
  // The centre row is vertical tap 0, whose window factor sinc(0) is 1, leaving sinc(π × 0.21).
  // The sign of the fraction −0.21 does not matter because sinc is even.
  const double wy0 = sinc(pi * 0.21);
  for (int k = -2; k <= 2; ++k) {
    // The window factor takes the whole tap number k, without the fraction. The row index comes
    // first in weight, the column second.
    EXPECT_NEAR(sinc(pi * (k - 0.37)) * sinc(pi * k / 3) * wy0, off.weight(3, k + 3), 2e-6) << k;
  }
}

TEST(BoundedGenerator, YieldsTheSevenTapsThenRefuses) {
  // Starting from −1, the first call returns 0 and the seventh returns 6; the eighth has to throw.
  numerics::BoundedGenerator generator(-1);
  for (int expected = 0; expected <= 6; ++expected) EXPECT_EQ(expected, generator());
  testing::expectThrowsMessage([&] { generator(); }, "Generator called too many times");
}

TEST(SampleBilinear, FourChannelsFollowTheSameRules) {
  Image<float, 4> image(3, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Channels 0, 1 and 3 are linear in x or y and channel 2 is constant, so the expected values
      // follow from putting the position into these formulas.
      image.view().at(x, y) = Pixel<float, 4>{{0.1f * x, 0.1f * y, 0.5f, 1.0f - 0.2f * x}};
    }
  }
  const ImageView<const float, 4> view = image.view();
  Pixel<float, 4> out;
  ASSERT_TRUE(sampleBilinear(view, {1.5, -0.5}, out));
  EXPECT_NEAR(0.15f, out[0], 1e-6);
  // 0.1 × −0.5 = −0.05: the negative value shows that extrapolation above the first row is not
  // clamped.
  EXPECT_NEAR(-0.05f, out[1], 1e-6);
  EXPECT_NEAR(0.5f, out[2], 1e-6);
  EXPECT_NEAR(0.7f, out[3], 1e-6);
  EXPECT_FALSE(sampleBilinear(view, {2.51, 1.0}, out));
}

TEST(SamplingConfig, SubViewsAreSampledInsideTheirWindow) {
  const auto image = randomImage(9, 8);
  // The window starts at parent pixel (2, 3), so its (1, 1) is the parent's (3, 4).
  const auto window = ImageView<const float, 3>(image.view()).subView(2, 3, 4, 3);
  for (int m = 1; m <= 4; ++m) {
    P3 out;
    ASSERT_TRUE(method(m).sample(window, {1.0, 1.0}, out)) << m;
    // At a pixel centre every method returns the pixel (clamped for 3 and 4, already in [0, 1]).
    const P3 expected = image.view().at(3, 4).get();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(expected[c], out[c], 1e-6) << m;
    // x = 4.6 would be 6.6 in the parent, where pixels exist. The refusal shows that the limits
    // are those of the four-column window.
    EXPECT_FALSE(method(m).sample(window, {4.6, 1.0}, out)) << m;
  }
}

TEST(SamplingConfig, ComparesAndPrintsMemberWise) {
  EXPECT_EQ(SamplingConfig(3, false), SamplingConfig(3, false));
  // The flag counts in the comparison even though bicubic sampling does not use it.
  EXPECT_NE(SamplingConfig(3, false), SamplingConfig(3, true));
  EXPECT_NE(SamplingConfig(2, true), SamplingConfig(3, true));
  std::ostringstream text;
  text << SamplingConfig(4, false);
  EXPECT_EQ("SamplingConfig(method 4, normalise edges off)", text.str());
}

}  // namespace
}  // namespace marquelle::core::image
