/*
 * Checks the correlator against shifts known in advance: random noise is moved by whole pixels and
 * the highest peak has to land on that movement. Further tests cover appending, padding, surfaces
 * without a peak, the centroid on hand-made windows, and sections inside and outside the frames.
 * Positions are compared with a tolerance, because the noise also correlates weakly with itself at
 * other shifts and the centroid picks that up.
 */
#include "core/analyser/image_correlator.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/image/image.h"
#include "testing/exception_expectations.h"
#include "testing/random.h"

namespace marquelle::core::analyser {
namespace {

using image::Image;

// Independent random values per pixel: their autocorrelation is a single sharp peak.
Image<float, 3> noiseImage(int width, int height) {
  Image<float, 3> image(width, height);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  for (int p = 0; p < 3; ++p) {
    // Flat indexing needs rows that follow one another without gaps.
    for (int i = 0; i < width * height; ++i) image.view().plane(p)[i] = value(testing::rng());
  }
  return image;
}

// The content of source moved by (dx, dy) pixels; uncovered pixels are black.
Image<float, 3> shifted(const Image<float, 3>& source, int dx, int dy) {
  const int w = source.width();
  const int h = source.height();
  Image<float, 3> result(w, h);
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Works backwards from the target: with dx = 2, column 5 is read from column 3, and
        // columns 0 and 1 have no source and stay as the new image made them.
        const int sx = x - dx;
        const int sy = y - dy;
        if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
          result.view().plane(p)[y * w + x] = source.view().plane(p)[sy * w + sx];
        }
      }
    }
  }
  return result;
}

TEST(ImageCorrelator, TopPeakIsTheDisplacementOfTheContent) {
  struct Case {
    int width, height, dx, dy;
  };
  // The cases cover both signs on each axis, unequal sides, and a 30×20 image that is padded to
  // 32×32.
  for (const Case c : {Case{32, 32, 2, -1}, Case{64, 32, -5, 3}, Case{30, 20, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " by " << c.dx << ", "
                                      << c.dy);
    const Image<float, 3> first = noiseImage(c.width, c.height);
    const Image<float, 3> second = shifted(first, c.dx, c.dy);
    std::vector<PeakDescriptor> peaks;
    correlateImages(first.view(), second.view(), peaks);
    ASSERT_FALSE(peaks.empty());
    EXPECT_NEAR(c.dx, peaks[0].mPosition.mX, 0.1);
    EXPECT_NEAR(c.dy, peaks[0].mPosition.mY, 0.1);
    for (std::size_t i = 1; i < peaks.size(); ++i) {
      EXPECT_GE(peaks[i - 1].mHeight, peaks[i].mHeight);
    }
    // The surface is the plain correlation sum: at zero shift, the energy of the overlap.
    if (c.dx == 0 && c.dy == 0) {
      // For uniform values in [0, 1) the mean square is 1/3, so the 1800 values of the 30×20 case
      // add up to about 600. The tolerance is therefore relative to the energy.
      double energy = 0.0;
      for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < c.width * c.height; ++i) {
          energy += first.view().plane(p)[i] * first.view().plane(p)[i];
        }
      }
      EXPECT_NEAR(energy, peaks[0].mHeight, 1e-3 * energy);
      EXPECT_GT(peaks[0].mContrast, 0.0);
    }
  }
}

TEST(ImageCorrelator, ListIsAppendedToNotCleared) {
  const Image<float, 3> first = noiseImage(16, 16);
  // An image matched with itself peaks at zero shift. That peak must come at index 1, behind the
  // entry that was there before.
  std::vector<PeakDescriptor> peaks{PeakDescriptor(99.0, 99.0, 1e9, 0.0)};
  correlateImages(first.view(), first.view(), peaks);
  ASSERT_GT(peaks.size(), 1u);
  EXPECT_EQ(99.0, peaks[0].mPosition.mX);
  EXPECT_NEAR(0.0, peaks[1].mPosition.mX, 0.1);
}

TEST(ImageCorrelator, SizesMustPadAlike) {
  // 5 pads to 8 and 8 stays 8, whereas 9 pads to 16, so only the last of these sizes cannot be
  // paired with the others.
  const Image<float, 3> five = noiseImage(5, 5);
  const Image<float, 3> otherFive = noiseImage(5, 5);
  std::vector<PeakDescriptor> peaks;
  EXPECT_NO_THROW(correlateImages(five.view(), otherFive.view(), peaks));
  const Image<float, 3> eight = noiseImage(8, 8);
  const Image<float, 3> nine = noiseImage(9, 9);
  testing::expectThrowsMessage([&] { correlateImages(eight.view(), nine.view(), peaks); },
                               "correlator images must have the same dimensions within a power of 2");
  // One zero side is enough to be rejected, even though the other is valid.
  const Image<float, 3> empty(0, 4);
  testing::expectThrowsMessage([&] { correlateImages(empty.view(), empty.view(), peaks); },
                               "invalid fft data length");
}

TEST(ImageCorrelator, ConstantSurfaceHasNoPeak) {
  Image<float, 3> flat(16, 16);
  for (int p = 0; p < 3; ++p) std::fill_n(flat.view().plane(p), 16 * 16, 0.5f);
  // A power-of-two size needs no padding, so the correlation of a constant image is constant.
  std::vector<PeakDescriptor> peaks;
  // Each surface value is 3 · 256 · 0.25 = 192. With no cell strictly above its neighbours,
  // nothing is appended, and the black image below can use the same list.
  correlateImages(flat.view(), flat.view(), peaks);
  EXPECT_TRUE(peaks.empty());
  const Image<float, 3> black(16, 16);
  correlateImages(black.view(), black.view(), peaks);
  EXPECT_TRUE(peaks.empty());
}

TEST(FindPeak, StrictMaximumOnlyWithWeightedCentroid) {
  std::vector<RawPeak> found;
  const float flat[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(0.0f, findPeak(3, 3, 5, 5, flat, found));
  // The right neighbour equals the centre, so the maximum is not strict. Two equal cells side by
  // side therefore give no peak at all, rather than two.
  const float twin[9] = {0, 0, 0, 0, 2, 2, 0, 0, 0};
  EXPECT_EQ(0.0f, findPeak(3, 3, 5, 5, twin, found));
  const float withNan[9] = {0, 0, 0, 0, 2, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
  EXPECT_EQ(0.0f, findPeak(3, 3, 5, 5, withNan, found));
  EXPECT_TRUE(found.empty());

  // Right neighbour 1 above the minimum, lower-left diagonal 1 above: column sum 1 − 0.707,
  // row sum 0.707, total 4 + 1 + 0.707.
  const float leaning[9] = {0, 0, 0, 0, 4, 1, 1, 0, 0};
  // The position works out at x = 10 + 0.293 / 5.707, about 10.051, and y = 20 + 0.707 / 5.707,
  // about 20.124.
  EXPECT_EQ(4.0f, findPeak(3, 3, 10, 20, leaning, found));
  ASSERT_EQ(1u, found.size());
  // The f suffix matters: findPeak weights corners in float, and the double 0.707 is a slightly
  // different number that a tolerance of 1e-9 could expose.
  const double total = 4.0 + 1.0 + 0.707f;
  EXPECT_NEAR(10 + (1.0 - 0.707f) / total, found[0].mX, 1e-9);
  EXPECT_NEAR(20 + 0.707f / total, found[0].mY, 1e-9);
  EXPECT_EQ(4.0, found[0].mHeight);
  EXPECT_EQ(4.0, found[0].mContrast);
}

TEST(CorrelateSections, EverySectionGetsItsOwnDisplacement) {
  const Image<float, 3> previous = noiseImage(96, 64);
  const Image<float, 3> current = shifted(previous, 3, 1);
  // Two sections of the same size followed by a smaller one exercise both the reuse and the
  // replacement of the section buffers. Content that enters a section comes from the surrounding
  // noise, not from black.
  std::vector<CorrelationSection> sections{{8, 8, 32, 32, {}}, {50, 20, 32, 32, {}},
                                           {10, 40, 16, 16, {}}};
  correlateSections(previous.view(), current.view(), sections);
  for (const CorrelationSection& section : sections) {
    SCOPED_TRACE(::testing::Message() << section);
    ASSERT_FALSE(section.mPeaks.empty());
    EXPECT_NEAR(3.0, section.mPeaks[0].mPosition.mX, 0.25);
    EXPECT_NEAR(1.0, section.mPeaks[0].mPosition.mY, 0.25);
  }
  // In the 96×64 frames the first ends at column 70 + 32 - 1 = 101, the second starts left of the
  // frame, and the third ends at row 60 + 8 - 1 = 67.
  for (const CorrelationSection& outside :
       {CorrelationSection{70, 8, 32, 32, {}}, CorrelationSection{-1, 0, 8, 8, {}},
        CorrelationSection{0, 60, 8, 8, {}}}) {
    std::vector<CorrelationSection> bad{outside};
    testing::expectThrowsMessage(
        [&] { correlateSections(previous.view(), current.view(), bad); },
        "invalid image coordinates");
  }
}

}  // namespace
}  // namespace marquelle::core::analyser
