/*
 * Checks the blur and the chroma blur against slower computations of the same result. A
 * two-dimensional sum in double precision shows that the values are right within a small
 * tolerance. A sum in single precision, rounded at the same steps as the blur, shows that no bit
 * has moved, so a rewrite that only reorders the additions can pass the first and fail the second.
 * The expected chroma results are put together from a brightness and colour differences made in
 * the tests, then blurred apart. Many inputs are windows of a larger random image, so that a wrong
 * stride or a read past the window's edge changes the numbers.
 */
#include "core/image/gaussian_blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "testing/exception_expectations.h"
#include "testing/random.h"

namespace marquelle::core::image {
namespace {

// The blur as a direct two-dimensional sum in double precision, edges repeated.
double referenceBlur(const ImageView<const float, 3>& view, int plane, int x, int y, double sigma) {
  // Has to cut the kernel where the blur cuts it, or the two would differ by the missing tails: a
  // deviation of 1.0 gives 3, 0.3 gives ceil(0.9) = 1.
  const int radius = static_cast<int>(std::ceil(3.0 * sigma));
  double norm = 0.0;
  for (int i = -radius; i <= radius; ++i) norm += std::exp(-0.5 * i * i / (sigma * sigma));
  double sum = 0.0;
  for (int j = -radius; j <= radius; ++j) {
    for (int i = -radius; i <= radius; ++i) {
      // The Gaussian of i and j is the product of one of i and one of j, so the weights of the
      // whole square add up to norm * norm, and dividing by it makes them sum to 1.
      const double weight = std::exp(-0.5 * (i * i + j * j) / (sigma * sigma)) / (norm * norm);
      // Clamped to the view's own size: in a sub-view the pixels beyond the edge exist in the
      // parent, and they must not enter the sum.
      const int sx = std::clamp(x + i, 0, view.width() - 1);
      const int sy = std::clamp(y + j, 0, view.height() - 1);
      sum += weight * view.at(sx, sy)[plane];
    }
  }
  return sum;
}

// Every value is drawn on its own, plane by plane within a pixel, so that swapped planes, rows or
// columns do not go unnoticed as they would in a smooth picture.
Image<float, 3> randomImage(int width, int height) {
  Image<float, 3> image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int p = 0; p < 3; ++p)
        image.view().at(x, y)[p] = static_cast<float>(testing::uniform(0, 1));
  return image;
}

TEST(GaussianBlur, MatchesTheDirectSumOverTheWholeImage) {
  struct Case {
    int mWidth;
    int mHeight;
    double mSigma;
  };
  // Wider than the kernel, narrower than it (every pixel near an edge), and a kernel of one tap
  // each side.
  const Case cases[] = {{17, 11, 1.0}, {2, 5, 1.5}, {40, 3, 0.3}};
  // The 2 x 5 case has radius 5, so filterRow's interior is empty (it begins and ends at 2) and
  // both columns go through the clamped sum. At 17 wide with radius 3, columns 3 to 13 take the
  // unrolled sum and three at each end the clamped one.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mWidth << "x" << c.mHeight << " sigma " << c.mSigma);
    const Image<float, 3> input = randomImage(c.mWidth, c.mHeight);
    const Image<float, 3> blurred = gaussianBlur(input.view(), c.mSigma);
    ASSERT_EQ(c.mWidth, blurred.width());
    ASSERT_EQ(c.mHeight, blurred.height());
    for (int y = 0; y < c.mHeight; ++y)
      for (int x = 0; x < c.mWidth; ++x)
        for (int p = 0; p < 3; ++p)
          EXPECT_NEAR(referenceBlur(input.view(), p, x, y, c.mSigma), blurred.view().at(x, y)[p],
                      1e-5)
              << "pixel " << x << ", " << y << " plane " << p;
  }
}

// The separable blur in single precision, each sum from 0 tap after tap in the order of the
// offsets, down the columns and then along the rows: the floats the camera analysis's results
// rest on (a change of the order or a fused multiply-add moves its fits).
float separableBlur(const ImageView<const float, 3>& view, int plane, int x, int y, double sigma) {
  // The steps up to the taps mirror gaussianTaps: weights and their sum in double, added from the
  // lowest offset up, and narrowed to float only after the division. Narrowing earlier would round
  // the taps differently and break the exact comparison.
  const int radius = static_cast<int>(std::ceil(3.0 * sigma));
  std::vector<double> weights;
  double norm = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    weights.push_back(std::exp(-0.5 * i * i / (sigma * sigma)));
    norm += weights.back();
  }
  std::vector<float> taps;
  for (const double weight : weights) taps.push_back(static_cast<float>(weight / norm));
  // The column sum is rounded to float before the row sum uses it, as the blur stores it in its
  // buffer.
  const auto column = [&](int cx) {
    float sum = 0.0f;
    for (int j = -radius; j <= radius; ++j)
      sum += taps[j + radius] * view.at(cx, std::clamp(y + j, 0, view.height() - 1))[plane];
    return sum;
  };
  // Columns beyond the edge repeat the column sum of the end column, which is what clamping inside
  // the already filtered buffer gives.
  float sum = 0.0f;
  for (int i = -radius; i <= radius; ++i)
    sum += taps[i + radius] * column(std::clamp(x + i, 0, view.width() - 1));
  return sum;
}

TEST(GaussianBlur, SumsEachPixelsTapsInOrderToTheLastBit) {
  // Radii 1 to 5 (the unrolled sums and the general one), frames narrower than the kernel and a
  // sub-view with its own stride.
  const struct {
    int width;
    int height;
    double sigma;
  } cases[] = {{23, 9, 0.3},  {23, 9, 0.7}, {37, 12, 1.0}, {9, 31, 1.3},
               {40, 10, 1.5}, {3, 20, 1.0}, {20, 3, 1.5},  {1, 1, 0.7}};
  // A deviation of 1.3 gives radius 4, the largest with an unrolled sum; 1.5 gives radius 5 and so
  // the general loop, which adds one tap at a time over the whole row. Both must give the same
  // floats as the plain sum.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", " << c.sigma);
    // The five extra columns make the stride differ from the width and leave random pixels on both
    // sides of the window, two to the left and three to the right.
    const Image<float, 3> input = randomImage(c.width + 5, c.height);
    const ImageView<const float, 3> view = input.view().subView(2, 0, c.width, c.height);
    const Image<float, 3> blurred = gaussianBlur(view, c.sigma);
    // The comparison is exact and stops the test at the first pixel that differs, as one changed
    // rounding would otherwise be reported for nearly the whole frame.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int p = 0; p < 3; ++p)
          ASSERT_EQ(separableBlur(view, p, x, y, c.sigma), blurred.view().at(x, y)[p])
              << "pixel " << x << ", " << y << " plane " << p;
  }
}

// At deviation 1.2 the radius is 4, so around a 6 x 5 window every pixel's kernel reaches past an
// edge, where the parent has different values from the repeated ones.
TEST(GaussianBlur, ReadsASubViewByItsOwnStrideAndKeepsAUniformViewUniform) {
  const Image<float, 3> parent = randomImage(12, 9);
  const ImageView<const float, 3> window = parent.view().subView(3, 2, 6, 5);
  const Image<float, 3> blurred = gaussianBlur(window, 1.2);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_NEAR(referenceBlur(window, 1, x, y, 1.2), blurred.view().at(x, y)[1], 1e-5);

  // The planes hold 0.25, 0.5 and 0.75, so that a plane blurred into another's place shows. With
  // radius 6 in a 9 x 7 image the edges take part in every sum, and the values stay put only
  // because the taps add up to 1.
  Image<float, 3> uniform(9, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      for (int p = 0; p < 3; ++p) uniform.view().at(x, y)[p] = 0.25f * (p + 1);
  const Image<float, 3> smooth = gaussianBlur(uniform.view(), 2.0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      for (int p = 0; p < 3; ++p) EXPECT_NEAR(0.25f * (p + 1), smooth.view().at(x, y)[p], 1e-6);
}

// Each pixel's brightness kept, its colour differences from the brightness blurred.
TEST(GaussianBlurChroma, KeepsTheBrightnessAndBlursTheColourDifferences) {
  // Computed in double, so that the rounding of the expected value stays far below the tolerance.
  const auto brightness = [](const ImageView<const float, 3>& view, int x, int y) {
    const auto pixel = view.at(x, y);
    return 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
  };
  const Image<float, 3> parent = randomImage(23, 14);
  const ImageView<const float, 3> window = parent.view().subView(2, 3, 17, 9);
  // An image of exactly the window's size, so that the reference repeats the differences at the
  // window's edges, as the blur does.
  Image<float, 3> differences(17, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x)
      for (int p = 0; p < 3; ++p)
        differences.view().at(x, y)[p] =
            static_cast<float>(window.at(x, y)[p] - brightness(window, x, y));
  // Into a new image, and into a window of a larger one (rows of its own stride) around which
  // nothing is written.
  const Image<float, 3> smoothed = gaussianBlurChroma(window, 1.0);
  ASSERT_EQ(17, smoothed.width());
  ASSERT_EQ(9, smoothed.height());
  // Starts out as zeros, which the last loop relies on to tell that nothing was written around the
  // window.
  Image<float, 3> larger(20, 12);
  const ImageView<float, 3> into = larger.view().subView(1, 2, 17, 9);
  gaussianBlurChroma(window, 1.0, into);
  for (const ImageView<const float, 3>& result :
       {ImageView<const float, 3>(smoothed.view()), ImageView<const float, 3>(into)}) {
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 17; ++x) {
        // The weights add up to 1, so the weighted differences of a pixel cancel, and blurring
        // them leaves the brightness alone. For the colour (1, 0, 0) the brightness is 0.299 and
        // the differences are 0.701, −0.299 and −0.299: 0.299 · 0.701 − 0.701 · 0.299 = 0.
        const double kept = brightness(window, x, y);
        EXPECT_NEAR(kept, brightness(result, x, y), 1e-5) << "pixel " << x << ", " << y;
        for (int p = 0; p < 3; ++p)
          EXPECT_NEAR(kept + referenceBlur(differences.view(), p, x, y, 1.0), result.at(x, y)[p],
                      1e-5)
              << "pixel " << x << ", " << y << " plane " << p;
      }
    }
  }
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 20; ++x) {
      // The window written to covers columns 1 to 17 and rows 2 to 10.
      if (x >= 1 && x < 18 && y >= 2 && y < 11) continue;
      for (int p = 0; p < 3; ++p) EXPECT_EQ(0.0f, larger.view().at(x, y)[p]);
    }
  }

  // The width agrees and only the height differs, so the check cannot rest on the width alone.
  Image<float, 3> other(17, 8);
  testing::expectThrowsMessage([&] { gaussianBlurChroma(window, 1.0, other.view()); },
                               "unequal image view dimensions");
}

// With a brightness deviation, the brightness blurred by it and the colour differences by theirs.
TEST(GaussianBlurChroma, BlursTheBrightnessByItsOwnDeviation) {
  const Image<float, 3> input = randomImage(19, 11);
  const ImageView<const float, 3> view = input.view();
  // The brightness goes into all three planes because the reference takes a three-plane view;
  // plane 0 is the one read back.
  Image<float, 3> brightness(19, 11);
  Image<float, 3> differences(19, 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 19; ++x) {
      const auto pixel = view.at(x, y);
      const double luma = 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
      for (int p = 0; p < 3; ++p) {
        brightness.view().at(x, y)[p] = static_cast<float>(luma);
        differences.view().at(x, y)[p] = static_cast<float>(pixel[p] - luma);
      }
    }
  Image<float, 3> result(19, 11);
  // Both deviations give radius 3 but different taps, so using one set for both parts would show
  // in the values.
  gaussianBlurChroma(view, 1.0, result.view(), 0.7);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 19; ++x)
      for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(referenceBlur(brightness.view(), 0, x, y, 0.7) +
                        referenceBlur(differences.view(), p, x, y, 1.0),
                    result.view().at(x, y)[p], 1e-5)
            << "pixel " << x << ", " << y << " plane " << p;
  // None is the brightness kept.
  Image<float, 3> kept(19, 11);
  // Passing 0 must take the same path as leaving the argument out, hence the exact comparison.
  gaussianBlurChroma(view, 1.0, kept.view(), 0.0);
  const Image<float, 3> plain = gaussianBlurChroma(view, 1.0);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 19; ++x)
      for (int p = 0; p < 3; ++p) EXPECT_EQ(plain.view().at(x, y)[p], kept.view().at(x, y)[p]);
  // Zero is missing here because it is a valid brightness deviation, unlike for the colour. The
  // colour deviation stays valid, so the error can come only from the brightness one.
  for (const double sigma : {-0.5, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()})
    testing::expectThrowsMessage([&] { gaussianBlurChroma(view, 1.0, result.view(), sigma); },
                                 "invalid Gaussian blur deviation");
}

// The one pass over the frame gives what blurring the brightness and the colour differences as
// planes of their own gives, to the last bit: the same floats summed in the same order. Sizes
// taller and wider than the blurs' reach, and smaller than it either way.
TEST(GaussianBlurChroma, GivesThePlanesBlurredOneByOneToTheLastBit) {
  // Kept as floats, like the weights in splitRow: double weights would round the brightness
  // differently and the exact comparison would fail.
  constexpr float kRed = 0.299f;
  constexpr float kGreen = 0.587f;
  constexpr float kBlue = 0.114f;
  const struct {
    int width;
    int height;
    double sigma;
    double brightnessSigma;
  } cases[] = {{41, 37, 1.0, 0.7}, {41, 37, 1.0, 0.0}, {2, 30, 1.0, 0.7},
               {30, 2, 1.0, 0.7},  {1, 1, 1.0, 0.7},   {13, 9, 0.7, 1.8}};
  // At 37 rows and a reach of 3 the ring holds 7 rows, so row 7 takes the place of row 0 when
  // output row 4 is made, which reaches back only to row 1. In the last case the brightness has
  // the larger radius, 6, and its ring of 13 rows is more than the 9 of the frame.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", " << c.sigma << ", "
                                      << c.brightnessSigma);
    const Image<float, 3> input = randomImage(c.width, c.height);
    const ImageView<const float, 3> view = input.view();
    Image<float, 1> redDifference(c.width, c.height);
    Image<float, 1> brightness(c.width, c.height);
    Image<float, 1> blueDifference(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const auto pixel = view.at(x, y);
        const float luma = kRed * pixel[0] + kGreen * pixel[1] + kBlue * pixel[2];
        brightness.view().at(x, y)[0] = luma;
        redDifference.view().at(x, y)[0] = pixel[0] - luma;
        blueDifference.view().at(x, y)[0] = pixel[2] - luma;
      }
    const Image<float, 1> red = gaussianBlur(redDifference.view(), c.sigma);
    const Image<float, 1> blue = gaussianBlur(blueDifference.view(), c.sigma);
    // Stands in until a blurred brightness replaces it. Without a brightness deviation it is never
    // read, since gaussianBlur would throw for a deviation of 0.
    Image<float, 1> smoothed(1, 1);
    if (c.brightnessSigma > 0.0) smoothed = gaussianBlur(brightness.view(), c.brightnessSigma);
    // Taken after the assignment above, which replaces the planes of the image: a view taken
    // earlier would point at freed memory.
    const ImageView<const float, 1> luma =
        c.brightnessSigma > 0.0 ? smoothed.view() : brightness.view();
    Image<float, 3> result(c.width, c.height);
    gaussianBlurChroma(view, c.sigma, result.view(), c.brightnessSigma);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const float l = luma.at(x, y)[0];
        const float r = red.view().at(x, y)[0];
        const float b = blue.view().at(x, y)[0];
        const auto pixel = result.view().at(x, y);
        EXPECT_EQ(r + l, pixel[0]) << "pixel " << x << ", " << y;
        // Green follows from the other two because the weighted differences add up to 0. The
        // quotients come first and the terms are subtracted in joinRow's order, red before blue,
        // so that each rounding is the same.
        EXPECT_EQ(l - kRed / kGreen * r - kBlue / kGreen * b, pixel[1])
            << "pixel " << x << ", " << y;
        EXPECT_EQ(b + l, pixel[2]) << "pixel " << x << ", " << y;
      }
  }
}

TEST(GaussianBlur, RefusesADeviationThatIsNotPositiveAndAnEmptyImage) {
  const Image<float, 3> input = randomImage(4, 4);
  for (const double sigma : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
    testing::expectThrowsMessage([&] { gaussianBlur(input.view(), sigma); },
                                 "invalid Gaussian blur deviation");
    // This overload makes its result image first and leaves the checks to the one that writes into
    // a view, so the error must come through unchanged.
    testing::expectThrowsMessage([&] { gaussianBlurChroma(input.view(), sigma); },
                                 "invalid Gaussian blur deviation");
  }
  // Source and result are both 0 x 0 here, so their sizes agree and the error is the one for an
  // empty image.
  const Image<float, 3> empty(0, 0);
  testing::expectThrowsMessage([&] { gaussianBlur(empty.view(), 1.0); },
                               "Gaussian blur needs a non-empty image");
  testing::expectThrowsMessage([&] { gaussianBlurChroma(empty.view(), 1.0); },
                               "Gaussian blur needs a non-empty image");
}

}  // namespace
}  // namespace marquelle::core::image
