/*
 * Tests the walks over whole views: filling a target by sampling a scaled source, and the three
 * forms of combining views through a function. Images from labelled carry channel, row and column
 * in their values, so a pixel read from the wrong place shows up as a wrong number. Lambdas passed
 * as samplers or blend functions expose the arguments they receive, and refusals are checked
 * through the exceptions thrown.
 */
#include "core/image/pixel_operations.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/image/image.h"
#include "core/image/sampling_config.h"
#include "testing/exception_expectations.h"

namespace marquelle::core::image {
namespace {

using geometry::Point2;
using P3 = Pixel<float, 3>;
using P4 = Pixel<float, 4>;

// Channel 2 of pixel (x 3, y 1) holds 2000 + 100 + 3 = 2103; the parts stay apart while width and
// height are at most 10.
template <int N>
Image<float, N> labelled(int width, int height) {
  Image<float, N> image(width, height);
  for (auto it = image.view().begin(); it != image.view().end(); ++it) {
    for (int c = 0; c < N; ++c) it[c] = static_cast<float>(c * 1000 + it.y() * 100 + it.x());
  }
  return image;
}

TEST(ForEachPixel, ScalesPositionsFromPixelOriginsAndWritesWhatIsSampled) {
  const auto source = labelled<3>(8, 8);
  Image<float, 3> target(4, 4);
  std::vector<Point2<double>> asked;
  const SamplingConfig nearest(SamplingConfig::kNearest, true);
  forEachPixel(ImageView<const float, 3>(source.view()), target.view(),
               [&](const ImageView<const float, 3>& view, const Point2<double>& p, P3& out) {
                 asked.push_back(p);
                 return nearest.sample(view, p, out);
               });
  ASSERT_EQ(16u, asked.size());
  for (int i = 0; i < 16; ++i) {
    // The scale is 8 / 4 = 2 on both axes and the walk is in row order, so call 5 is target pixel
    // (1, 1) and asks for (2, 2).
    EXPECT_EQ((Point2<double>(2.0 * (i % 4), 2.0 * (i / 4))), asked[i]) << i;
  }
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(source.view().at(2 * x, 2 * y).get(), target.view().at(x, y).get());
    }
  }
}

TEST(ForEachPixel, RefusedPositionsKeepTheOldPixelAndSamplersStartFromZero) {
  const auto source = labelled<4>(2, 2);
  Image<float, 4> target(2, 2);
  for (auto it = target.view().begin(); it != target.view().end(); ++it) it.set(P4{{7, 7, 7, 7}});
  forEachPixel(ImageView<const float, 4>(source.view()), target.view(),
               [](const ImageView<const float, 4>&, const Point2<double>& p, P4& out) {
                 EXPECT_EQ(P4(), out);  // every pixel starts as zeros
                 // Written before refusing too: for x = 1 this value must be dropped with the
                 // local pixel and not reach the target.
                 out[0] = 1.0f;
                 return p.mX == 0.0;
               });
  EXPECT_EQ((P4{{1, 0, 0, 0}}), target.view().at(0, 1).get());
  EXPECT_EQ((P4{{7, 7, 7, 7}}), target.view().at(1, 1).get());
  // The four-plane fill with the four-plane bilinear sampler.
  forEachPixel<const float, 4>(source.view(), target.view(), sampleBilinear<const float, 4>);
  // The scale is 1, so the position is the last pixel centre. The edge rule turns index 1,
  // fraction 0 into cell 0, fraction 1 on both axes, which returns the pixel itself.
  EXPECT_EQ(source.view().at(1, 1).get(), target.view().at(1, 1).get());
}

TEST(ForEachPixel, EmptySamplerThrows) {
  const auto source = labelled<3>(2, 2);
  Image<float, 3> target(2, 2);
  const PixelSampler<ImageView<const float, 3>, 3> empty;
  EXPECT_THROW((forEachPixel<const float, 3>(source.view(), target.view(), empty)),
               std::bad_function_call);
}

TEST(CombinePixels, MagnitudeOfASubViewIntoOnePlane) {
  Image<float, 3> parent(5, 3);
  for (auto it = parent.view().begin(); it != parent.view().end(); ++it) {
    // Column and row both enter the value, so a walk that ignored the sub-view's offset or stride
    // would be noticed. Sub-view pixel (0, 1) is parent pixel (2, 1) with channels 6, 8 and 12,
    // magnitude √244.
    it.set(P3{{3.0f * it.x(), 4.0f * it.x(), 12.0f * it.y()}});
  }
  Image<float, 1> magnitude(2, 3);
  combinePixels(ImageView<const float, 3>(parent.view()).subView(2, 0, 2, 3), magnitude.view(),
                pixelMagnitude);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 2; ++x) {
      const float r = 3.0f * (x + 2), g = 4.0f * (x + 2), b = 12.0f * y;
      EXPECT_FLOAT_EQ(std::sqrt(r * r + g * g + b * b), magnitude.view().at(x, y)[0]);
    }
  }
}

TEST(CombinePixels, LerpKeepsTheDestinationAtAlphaZeroAndTakesTheSourceAtOne) {
  Image<float, 4> source(3, 1);
  Image<float, 3> destination(3, 1);
  source.view().at(0, 0) = P4{{0.2f, 0.4f, 0.6f, 0.0f}};
  source.view().at(1, 0) = P4{{0.2f, 0.4f, 0.6f, 1.0f}};
  source.view().at(2, 0) = P4{{0.2f, 0.4f, 0.6f, 0.5f}};
  for (int x = 0; x < 3; ++x) destination.view().at(x, 0) = P3{{1.0f, 0.0f, 0.5f}};
  combinePixels(ImageView<const float, 4>(source.view()), destination.view(), lerpPixel);
  // Exact comparison works at alpha 0 and 1 because one product is then zero and the other a
  // multiplication by one. Alpha 0.5 needs the tolerance below.
  EXPECT_EQ((P3{{1.0f, 0.0f, 0.5f}}), destination.view().at(0, 0).get());
  EXPECT_EQ((P3{{0.2f, 0.4f, 0.6f}}), destination.view().at(1, 0).get());
  const P3 half = destination.view().at(2, 0);
  EXPECT_FLOAT_EQ(0.6f, half[0]);
  EXPECT_FLOAT_EQ(0.2f, half[1]);
  EXPECT_FLOAT_EQ(0.55f, half[2]);
}

TEST(CombinePixels, UnequalDimensionsAndEmptyFunctionsAreRefused) {
  // 3 × 2 and 2 × 3 have the same number of pixels, so comparing counts alone would let this pair
  // through.
  Image<float, 3> three(3, 2);
  Image<float, 1> one(2, 3);
  Image<float, 4> four(2, 3);
  testing::expectThrowsMessage(
      [&] { combinePixels(ImageView<const float, 3>(three.view()), one.view(), pixelMagnitude); },
      "unequal image dimensions");
  EXPECT_THROW(combinePixels(ImageView<const float, 4>(four.view()), three.view(), lerpPixel),
               exception::Exception);
  // Equal sizes get past the dimension check, so the exception must come from calling the empty
  // function at the first pixel.
  Image<float, 3> matching(2, 3);
  EXPECT_THROW(combinePixels(ImageView<const float, 4>(four.view()), matching.view(),
                             BlendIntoThreeChannels()),
               std::bad_function_call);
}

// Stands for a caller's own region type. combinePixels only hands it on to the function, and the
// tag in the last output channel shows that it arrived.
struct TestRegion {
  int mTag;
};

TEST(CombinePixels, BlendOfTwoViewsGetsPositionRegionAndBothPixels) {
  const auto a = labelled<3>(6, 2);
  const auto b = labelled<3>(3, 2);
  Image<float, 4> output(3, 2);
  const TestRegion region{42};
  combinePixels<TestRegion>(
      ImageView<const float, 3>(a.view()).subView(3, 0, 3, 2), b.view(), output.view(), region,
      [](const Point2<double>& p, const TestRegion& r, const P3& pa, const P3& pb) {
        return P4{{static_cast<float>(p.mX), static_cast<float>(p.mY), pa[0] - pb[0],
                   static_cast<float>(r.mTag)}};
      });
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // The window of a starts three columns further right than b.
      EXPECT_EQ((P4{{float(x), float(y), 3.0f, 42.0f}}), output.view().at(x, y).get());
    }
  }
  // Four columns fit into a, which has six, but not into b, which has three: one view that is too
  // small is enough for a refusal.
  Image<float, 4> wide(4, 2);
  EXPECT_THROW(combinePixels<TestRegion>(a.view(), b.view(), wide.view(), region,
                                         [](const Point2<double>&, const TestRegion&, const P3&,
                                            const P3&) { return P4(); }),
               exception::Exception);
}

}  // namespace
}  // namespace marquelle::core::image
