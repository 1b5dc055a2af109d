/*
 * Checks both interpolations: the bilinear one on small numbers with known results, the bicubic
 * one on random corners against a separate evaluation in double. The bicubic test also looks at
 * the corners themselves, where values and derivatives are given directly.
 */
#include "core/image/pixel_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/random.h"

namespace marquelle::core::image {
namespace {

using P3 = Pixel<float, 3>;

P3 randomPixel() {
  P3 p;
  for (int c = 0; c < 3; ++c) p[c] = static_cast<float>(testing::uniform(-1.0, 1.0));
  return p;
}

CellCorners randomCorners() { return {randomPixel(), randomPixel(), randomPixel(), randomPixel()}; }

TEST(BilinearPixel, CornersAndExtrapolation) {
  const P3 p00{{0.f, 1.f, 2.f}}, p10{{1.f, 2.f, 3.f}}, p01{{4.f, 5.f, 6.f}}, p11{{8.f, 9.f, 10.f}};
  // The inputs and fractions are exact in binary, so these results can be compared without a
  // tolerance.
  EXPECT_EQ(p00, bilinearPixel(p00, p10, p01, p11, 0.f, 0.f));
  EXPECT_EQ(p11, bilinearPixel(p00, p10, p01, p11, 1.f, 1.f));
  EXPECT_EQ(p10, bilinearPixel(p00, p10, p01, p11, 1.f, 0.f));
  // Half a pixel beyond the left edge: weights 1.5 and −0.5.
  EXPECT_EQ((P3{{-0.5f, 0.5f, 1.5f}}), bilinearPixel(p00, p10, p01, p11, -0.5f, 0.f));
  // The centre weights all four pixels by 0.25: (0 + 1 + 4 + 8) / 4 = 3.25 in the first channel.
  EXPECT_EQ((P3{{3.25f, 4.25f, 5.25f}}), bilinearPixel(p00, p10, p01, p11, 0.5f, 0.5f));
}

// The bicubic patch evaluated in double from its defining property, for comparison: a tensor
// product of cubic Hermite bases over the corners.
double hermitePatch(const CellCorners& v, const CellCorners& dx, const CellCorners& dy,
                    const CellCorners& dxy, int channel, double x, double y) {
  // h0 carries a value: it is 1 at its own end, 0 at the other and flat at both. h1 carries a
  // slope: it is 0 at both ends, with slope 1 at its own end and 0 at the other.
  auto h0 = [](double t, int end) { return end ? t * t * (3 - 2 * t) : 1 - t * t * (3 - 2 * t); };
  auto h1 = [](double t, int end) { return end ? t * t * (t - 1) : t * (1 - t) * (1 - t); };
  // The corners run around the cell as in CellCorners, so index 2 is (1, 1) and index 3 is (0, 1).
  const int cornerX[4] = {0, 1, 1, 0}, cornerY[4] = {0, 0, 1, 1};
  double sum = 0;
  for (int k = 0; k < 4; ++k) {
    const int cx = cornerX[k], cy = cornerY[k];
    sum += v[k][channel] * h0(x, cx) * h0(y, cy) + dx[k][channel] * h1(x, cx) * h0(y, cy) +
           dy[k][channel] * h0(x, cx) * h1(y, cy) + dxy[k][channel] * h1(x, cx) * h1(y, cy);
  }
  return sum;
}

TEST(BicubicPixel, MatchesTheHermitePatchWithItsCornerValuesAndDerivatives) {
  for (int trial = 0; trial < 20; ++trial) {
    const auto v = randomCorners(), dx = randomCorners(), dy = randomCorners(),
               dxy = randomCorners();
    // Exact, because at (0, 0) only the constant coefficient remains, and that is the corner value
    // with weight 1.
    EXPECT_EQ(v[0], bicubicPixel(v, dx, dy, dxy, 0.f, 0.f));
    // At (1, 1) all sixteen coefficients add up, so float rounding calls for a tolerance.
    const P3 far = bicubicPixel(v, dx, dy, dxy, 1.f, 1.f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(v[2][c], far[c], 1e-5);
    for (int i = 0; i < 5; ++i) {
      const float x = static_cast<float>(testing::uniform(0, 1));
      const float y = static_cast<float>(testing::uniform(0, 1));
      const P3 r = bicubicPixel(v, dx, dy, dxy, x, y);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(hermitePatch(v, dx, dy, dxy, c, x, y), r[c], 2e-5);
    }
    // The derivative at a corner: a small step along x from corner (1, 0).
    const float h = 1.0f / 512;
    const P3 a = bicubicPixel(v, dx, dy, dxy, 1.f - h, 0.f);
    // A backward difference is off by about h / 2 times the second derivative. With inputs in −1 …
    // 1 that derivative is at most 18, so the error stays near 18 / 1024 ≈ 0.018, below the
    // tolerance.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(dx[1][c], (v[1][c] - a[c]) / h, 0.05);
  }
}

}  // namespace
}  // namespace marquelle::core::image
