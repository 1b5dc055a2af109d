/*
 * Checks the sample point strategies, the edge image and the sampler on small frames made in
 * memory: a vertical step, flat colours, stripes and a rendered scene. The distributor tests call
 * distribute on a frame and an area and inspect the points that come back. Where exact results
 * matter, the expected points or pixels are worked out again by a plain, slower route and compared
 * for equality, order included. That holds only while both sides draw the same random numbers, so
 * a changed seed, draw count or draw order shows up as a failure. The sampler tests follow the
 * points on into samples, progress reports and exceptions.
 */
#include "core/analyser/sample_point_distribution.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/analyser/sampler.h"
#include "core/analyser/twister_draws.h"
#include "testing/exception_expectations.h"
#include "testing/nodal_frames.h"
#include "testing/random.h"

namespace marquelle::core::analyser {
namespace {

using geometry::Point2;
using geometry::Rectangle;
using image::Image;

// Literal numbers in the tests follow from these two: column 80 is half the width, and 88 rows are
// the height less two margins of 16.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Column 0 and row 0 lie on this area's boundary, which does not count as inside, so pixels there
// are not candidates even with a margin of 0.
SampleArea wholeFrame(int width = kWidth, int height = kHeight) {
  return SampleArea(Rectangle<int>(0, 0, width, height));
}

// Dark on the left, bright from column 80 on: the only edges are columns 79 and 80.
Image<float, 3> stepFrame() {
  // Only the bright half is written; the dark half relies on a new image holding zeros.
  Image<float, 3> frame(kWidth, kHeight);
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 80; x < kWidth; ++x) frame.view().plane(p)[y * kWidth + x] = 0.8f;
    }
  }
  return frame;
}

// Equal neighbours cancel exactly in both Prewitt sums, so the edge strength is 0 at every pixel,
// whatever the value.
Image<float, 3> flatFrame(float value) {
  Image<float, 3> frame(kWidth, kHeight);
  for (int p = 0; p < 3; ++p) std::fill_n(frame.view().plane(p), kWidth * kHeight, value);
  return frame;
}

Image<float, 3> nodalFrame() {
  testing::NodalClipSpec spec = testing::makeSteadyClip(
      kWidth, kHeight, 1, testing::NodalPose{0.3, 0.1, 0.0, 2.0}, 0.0, 0.0, 0.0);
  spec.supersampling = 1;
  return testing::renderPlanarFrame(spec, 0);
}

// The edge shuffle's generator gives the library's sequence, across several refills of its state,
// for seeds that reach every bit of the seeding.
TEST(TwisterDraws, GiveTheLibraryGeneratorsDraws) {
  // The edge points depend on this generator draw for draw, so it has to agree with std::mt19937
  // and not merely be random. Three times kWords plus 5 draws end in the middle of a block, past
  // several refills.
  for (const std::uint32_t seed : {42u, 0u, 1u, 5489u, 0x80000000u, 0xffffffffu}) {
    SCOPED_TRACE(seed);
    std::mt19937 library(seed);
    TwisterDraws draws(seed);
    for (std::size_t i = 0; i < 3 * TwisterDraws::kWords + 5; ++i) {
      // The library's result type may be wider than 32 bits; the cast gives both sides of the
      // comparison the same type.
      const std::uint32_t expected = static_cast<std::uint32_t>(library());
      ASSERT_EQ(expected, draws()) << "draw " << i;
    }
  }
}

TEST(SamplerDistributor, DefaultToolSetMixesRandomAndEdgePoints) {
  ToolSet tools;
  const SamplePointDistributor fine = makeSamplerDistributor(tools);
  // Texture is missing because a strategy is added only when its factor is above 0. Each density
  // is the factor times the tool set's density, and the order is random, edges, texture.
  ASSERT_EQ(2u, fine.getStrategies().size());
  EXPECT_EQ(SamplePointStrategy::kRandom, fine.getStrategies()[0].mType);
  EXPECT_EQ(400.0, fine.getStrategies()[0].mDensity);
  EXPECT_EQ(SamplePointStrategy::kEdges, fine.getStrategies()[1].mType);
  EXPECT_EQ(500.0, fine.getStrategies()[1].mDensity);
  for (const auto& s : fine.getStrategies()) {
    EXPECT_EQ(16, s.mMargin);
    EXPECT_FALSE(s.mKeepPoints);
  }

  // The tool set's density is still 500, so a texture factor of 0.5 gives 250 below. Switching
  // random off moves edges to index 0 and texture to index 1.
  tools.mTextureSamplingFactor = 0.5;
  tools.mRandomSamplingFactor = 0.0;
  tools.mSamplingMargin = 4;
  tools.mTextureStrategy = SamplePointTextureStrategy(16, 4, 8);
  tools.mSamplingStrategy.mReportSampleDiagnostics = true;
  SamplePointDistributor withTexture = makeSamplerDistributor(tools);
  ASSERT_EQ(2u, withTexture.getStrategies().size());
  EXPECT_EQ(SamplePointStrategy::kEdges, withTexture.getStrategies()[0].mType);
  EXPECT_EQ(SamplePointStrategy::kTexture, withTexture.getStrategies()[1].mType);
  EXPECT_EQ(250.0, withTexture.getStrategies()[1].mDensity);
  EXPECT_EQ(4, withTexture.getStrategies()[1].mMargin);
  EXPECT_TRUE(withTexture.getStrategies()[1].mKeepPoints);
  EXPECT_EQ(SamplePointTextureStrategy(16, 4, 8), withTexture.getTextureStrategy());

  // The random factor is already 0 from the step above, so no strategy is left. Building such a
  // distributor is allowed; the exception comes later, when the sampler finds that it has no
  // points.
  tools.mEdgesSamplingFactor = 0.0;
  tools.mTextureSamplingFactor = 0.0;
  const SamplePointDistributor none = makeSamplerDistributor(tools);
  EXPECT_TRUE(none.getStrategies().empty());
  const Image<float, 3> frame = nodalFrame();
  testing::expectThrowsMessage(
      [&] { Sampler(frame.view(), 1.0, none, wholeFrame(), tools.mSamplingStrategy, nullptr); },
      "sample distributor generated no sample points");
}

TEST(SamplePointDistributor, EdgePointsLieOnEdgesAndRepeat) {
  const Image<float, 3> step = stepFrame();
  // The margin of 16 keeps rows 16 to 103, which is where the range checked below comes from.
  const SamplePointStrategy edges(SamplePointStrategy::kEdges, 500.0, 16);
  SamplePointDistributor distributor = makeSingleStrategyDistributor(edges);
  const auto points = distributor.distribute(step.view(), wholeFrame());
  // Two edge columns of 88 rows inside the margin; the density asks for more than that.
  EXPECT_EQ(2u * (kHeight - 32), points.size());
  for (const auto& p : points) {
    EXPECT_TRUE(p.mX == 79 || p.mX == 80) << p;
    EXPECT_TRUE(p.mY >= 16 && p.mY < kHeight - 16) << p;
  }

  // A few points out of many candidates: the same frame gives the same choice, call after call
  // and distributor after distributor.
  const Image<float, 3> frame = nodalFrame();
  // This density asks for fewer points than there are candidates, so the choice depends on the
  // shuffle. In the step frame above every candidate was taken and the shuffle changed only the
  // order.
  const SamplePointStrategy few(SamplePointStrategy::kEdges, 200.0, 16);
  SamplePointDistributor one = makeSingleStrategyDistributor(few);
  SamplePointDistributor other = makeSingleStrategyDistributor(few);
  const auto first = one.distribute(frame.view(), wholeFrame());
  EXPECT_EQ(static_cast<std::size_t>(SamplePointDistributor::getSampleCount(kWidth, kHeight, 16,
                                                                            200.0)),
            first.size());
  // A second call on the same distributor matches because the shuffle starts from its fixed seed
  // in each call; a generator kept between calls would give another choice here.
  EXPECT_EQ(first, one.distribute(frame.view(), wholeFrame()));
  EXPECT_EQ(first, other.distribute(frame.view(), wholeFrame()));
  // The shuffle spreads them: not merely the first candidates in row order.
  EXPECT_GT(std::max_element(first.begin(), first.end(),
                             [](const auto& a, const auto& b) { return a.mY < b.mY; })
                ->mY,
            kHeight / 2);

  // The area decides: nothing on its boundary or outside it.
  const auto clipped =
      distributor.distribute(step.view(), SampleArea(Rectangle<int>(0, 0, 80, kHeight)));
  // The area's right side runs along x = 80, so column 80 is on the boundary and drops out, while
  // column 79 is inside.
  for (const auto& p : clipped) EXPECT_EQ(79, p.mX) << p;

  // Brightness edges find the same step.
  distributor.getPerChannelEdges() = false;
  // Both measures give the step the same strength. Per channel each gradient is 3 * 0.8 = 2.4, and
  // the root over three planes is about 4.16; the brightness jumps by about 1.39, and three rows
  // of that are again about 4.16.
  EXPECT_EQ(points.size(), distributor.distribute(step.view(), wholeFrame()).size());
}

// An area of one to three random polygons (outlines that cross themselves too) whose vertices lie
// on, inside and beyond the frame's edges.
SampleArea randomArea() {
  geometry::region::PolygonList polygons;
  const int count = testing::uniformInt(1, 3);
  for (int k = 0; k < count; ++k) {
    geometry::region::Polygon polygon;
    const int corners = testing::uniformInt(3, 8);
    for (int i = 0; i < corners; ++i)
      polygon.emplace_back(testing::uniformInt(-10, kWidth + 10),
                           testing::uniformInt(-10, kHeight + 10));
    polygons.push_back(polygon);
  }
  SampleArea area;
  area.getRegion() = geometry::region::Region(polygons);
  // Some areas stay as drawn and others pass through correct(), so the row test is compared with
  // the polygon test on both forms.
  if (testing::uniformInt(0, 1) == 1) area.getRegion().correct();
  return area;
}

// The generators test their points against rows of the area made once for the frame; written
// out the plain way, each candidate is tested against the area's polygons. Over random areas both
// give the same points in the same order.
TEST(SamplePointDistributor, PointsAsThePolygonTestGivesThem) {
  const Image<float, 3> frame = nodalFrame();
  // The reference takes the per-channel image, so the distributor's default edge setting must be
  // per channel too, or the candidates would differ.
  const Image<float, 1> strength = makeEdgeImage(frame.view(), true);
  constexpr int kMargin = 4;
  for (int round = 0; round < 40; ++round) {
    const SampleArea area = randomArea();
    const geometry::region::Region& region = area.getRegion();

    // All the candidates shuffled and the first taken: a few of many, and as many as there are.
    for (const double density : {200.0, 4000.0}) {
      SamplePointDistributor edges = makeSingleStrategyDistributor(
          SamplePointStrategy(SamplePointStrategy::kEdges, density, kMargin));
      // Candidates are gathered row by row from left to right, as distributeByEdges meets them.
      // The order matters, since each draw belongs to the candidate with that index.
      SamplePointDistributor::Points candidates;
      for (int y = kMargin; y < kHeight - kMargin; ++y) {
        for (int x = kMargin; x < kWidth - kMargin; ++x) {
          // The threshold is narrowed to float as in distributeByEdges, so that a strength right
          // at the limit falls on the same side in both.
          if (strength.view().at(x, y)[0] >= static_cast<float>(edges.getEdgeThreshold()) &&
              region.contains(Point2<double>(x, y)))
            candidates.emplace_back(x, y);
        }
      }
      // The seed must equal kEdgeShuffleSeed. The loop starts at 1 because the first candidate
      // takes no draw there either; one extra draw would shift all later ones.
      std::mt19937 shuffle(42);
      for (std::size_t i = 1; i < candidates.size(); ++i)
        std::swap(candidates[i], candidates[shuffle() % (i + 1)]);
      // Cutting the full shuffle gives what the distributor holds on the way. With n = 2 and
      // candidates A, B, C, a draw of 0 for B gives B, A, and a draw of 0 for C gives C, A, B, cut
      // to C, A; the distributor writes C straight over B. The minimum keeps resize from padding a
      // short list with default points.
      candidates.resize(std::min<std::size_t>(
          candidates.size(), static_cast<std::size_t>(SamplePointDistributor::getSampleCount(
                                 kWidth, kHeight, kMargin, density))));
      ASSERT_EQ(candidates, edges.distribute(frame.view(), area)) << region << density;
    }

    // The high density makes many attempts, so that even a small area is likely to catch some
    // points and many fall near its outline.
    const SamplePointStrategy randomStrategy(SamplePointStrategy::kRandom, 20000.0, kMargin);
    SamplePointDistributor random = makeSingleStrategyDistributor(randomStrategy);
    // This second distributor serves only as a source of numbers: built from the same strategy, it
    // has to yield the same uniform() sequence as the one under test. Both are made anew in each
    // round.
    SamplePointDistributor draws = makeSingleStrategyDistributor(randomStrategy);
    SamplePointDistributor::Points expected;
    // The sample count is the number of attempts, not of points: one that falls outside the area
    // is dropped without a replacement, but has still used its two draws.
    const int attempts = SamplePointDistributor::getSampleCount(kWidth, kHeight, kMargin, 20000.0);
    for (int i = 0; i < attempts; ++i) {
      // Separate statements fix the order of the draws, first across and then down. With u = 0.5
      // and v = 0.25 the position is 4 + 0.5 * 152 = 80 and 4 + 0.25 * 112 = 32.
      const double u = draws.uniform();
      const double v = draws.uniform();
      const double x = kMargin + u * (kWidth - 2 * kMargin);
      const double y = kMargin + v * (kHeight - 2 * kMargin);
      // The area is tested at the real position, before rounding down, so the pixel that is stored
      // may itself lie just outside the area.
      if (region.contains(Point2<double>(x, y)))
        expected.emplace_back(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    }
    ASSERT_EQ(expected, random.distribute(frame.view(), area)) << region;
  }
}

// The edge image against the Prewitt pair written out pixel by pixel (windows clamped at the
// edges, planes reduced as the root of their sum of squares, in plane order), to the last bit, on
// frames down to one pixel across and on a sub-view.
TEST(EdgeImage, MatchesThePrewittPairPixelByPixel) {
  const Image<float, 3> nodal = nodalFrame();
  struct Case {
    int mX, mY, mWidth, mHeight;
  };
  // The small cases reach the special paths of prewittRow: a width of 1 writes only the first
  // pixel, a width of 2 skips the inner loop, and with a height of 1 or 2 every row has its window
  // clamped.
  for (const Case& c : {Case{0, 0, kWidth, kHeight}, Case{3, 5, 37, 21}, Case{10, 10, 1, 9},
                        Case{10, 10, 2, 1}, Case{7, 2, 5, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.mX, c.mY, c.mWidth, c.mHeight}));
    const image::ImageView<const float, 3> frame =
        image::ImageView<const float, 3>(nodal.view()).subView(c.mX, c.mY, c.mWidth, c.mHeight);
    const Image<float, 1> edges = makeEdgeImage(frame, true);
    const int w = c.mWidth;
    const int h = c.mHeight;
    // Clamping is to the sub-view, so pixels of the surrounding image must not leak in. The
    // sub-view is read by its own stride, while the edge image below is packed to width w.
    const auto at = [&](int p, int x, int y) {
      x = std::clamp(x, 0, w - 1);
      y = std::clamp(y, 0, h - 1);
      return frame.plane(p)[static_cast<std::ptrdiff_t>(y) * frame.stride() + x];
    };
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float sum = 0.0f;
        for (int p = 0; p < 3; ++p) {
          // The terms are grouped exactly as in prewittAt. Float addition is not associative, so
          // another grouping could change the last bit and fail the exact comparison.
          const float gx = (at(p, x + 1, y - 1) - at(p, x - 1, y - 1)) +
                           (at(p, x + 1, y) - at(p, x - 1, y)) +
                           (at(p, x + 1, y + 1) - at(p, x - 1, y + 1));
          const float gy = (at(p, x - 1, y + 1) + at(p, x, y + 1) + at(p, x + 1, y + 1)) -
                           (at(p, x - 1, y - 1) + at(p, x, y - 1) + at(p, x + 1, y - 1));
          const float m = std::fabs(gx) + std::fabs(gy);
          sum += m * m;
        }
        ASSERT_EQ(std::sqrt(sum), edges.view().plane(0)[static_cast<std::ptrdiff_t>(y) * w + x])
            << x << ", " << y;
      }
    }
  }
}

TEST(SamplePointDistributor, FlatFramesGiveNoEdgeOrTexturePoints) {
  for (const float value : {0.0f, 0.6f}) {
    const Image<float, 3> flat = flatFrame(value);
    // The two types come out empty by different ways: for edges no pixel reaches the threshold,
    // and for texture distributeByTexture returns early when the section weights cannot be
    // normalised.
    for (const int type : {SamplePointStrategy::kEdges, SamplePointStrategy::kTexture}) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " value " << value);
      SamplePointDistributor distributor =
          makeSingleStrategyDistributor(SamplePointStrategy(type, 1000.0, 16));
      EXPECT_TRUE(distributor.distribute(flat.view(), wholeFrame()).empty());
      // An empty list is a valid result of distribute; it is the sampler that turns it into an
      // exception.
      testing::expectThrowsMessage(
          [&] {
            Sampler(flat.view(), 1.0, distributor, wholeFrame(), SamplingStrategy(), nullptr);
          },
          "sample distributor generated no sample points");
    }
  }
}

TEST(SamplePointDistributor, TexturePointsFollowTheTexture) {
  // Fine stripes of a period near the texture band on the right half, flat on the left.
  Image<float, 3> frame = flatFrame(0.5f);
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = kWidth / 2; x < kWidth; ++x) {
        // The phase grows by 13/32 of a turn per pixel along either axis, so 32 pixels hold 13
        // full waves, with values between 0.1 and 0.9.
        frame.view().plane(p)[y * kWidth + x] =
            0.5f + 0.4f * static_cast<float>(std::sin(2 * M_PI * (x + y) * 13.0 / 32.0));
      }
    }
  }
  SamplePointDistributor distributor =
      makeSingleStrategyDistributor(SamplePointStrategy(SamplePointStrategy::kTexture, 500.0, 8));
  const auto points = distributor.distribute(frame.view(), wholeFrame());
  ASSERT_FALSE(points.empty());
  // Sections that straddle column 80 contain some stripes and so gain weight, which can put points
  // left of the border. The check allows for 32 columns of that and demands none left of column
  // 48.
  const auto left = std::count_if(points.begin(), points.end(),
                                  [](const auto& p) { return p.mX < kWidth / 2 - 32; });
  EXPECT_EQ(0, left);

  SamplePointDistributor tiny =
      makeSingleStrategyDistributor(SamplePointStrategy(SamplePointStrategy::kTexture, 500.0, 8));
  // A margin of 8 leaves 24 of the 40 pixels. The integer division 24 / size is 0 for a section
  // size above 24, so there is no section and distribute throws.
  const Image<float, 3> small(40, 40);
  testing::expectThrowsMessage([&] { tiny.distribute(small.view(), wholeFrame(40, 40)); },
                               "SamplePointDistributor failed to create image sections");
}

TEST(SamplePointDistributor, UnknownKindAndKeptPoints) {
  const Image<float, 3> frame = nodalFrame();
  // The type is not checked when the distributor is built; the exception comes from the switch in
  // distribute.
  SamplePointDistributor unknown = makeSingleStrategyDistributor(SamplePointStrategy(5));
  testing::expectThrowsMessage([&] { unknown.distribute(frame.view(), wholeFrame()); },
                               "unknown SamplePointStrategy");

  // Only the middle strategy asks to keep its points, yet the diagnostics must hold those of all
  // three: one such flag keeps the whole list, including points added before and after.
  SamplePointDistributor mixed(std::vector<SamplePointStrategy>{
      SamplePointStrategy(SamplePointStrategy::kGrid, 100.0, 16, false),
      SamplePointStrategy(SamplePointStrategy::kRandom, 100.0, 16, true),
      SamplePointStrategy(SamplePointStrategy::kEdges, 100.0, 16, false)});
  const auto points = mixed.distribute(frame.view(), wholeFrame());
  EXPECT_EQ(points, mixed.getDiagnostics().mPoints);
  EXPECT_GT(points.size(), 150u);
}

TEST(Sampler, SamplesCarryExactColoursAndFramePositions) {
  const Image<float, 3> frame = nodalFrame();
  ToolSet tools;
  tools.mSamplingStrategy.mReportSampleDiagnostics = true;
  std::vector<RotationProgress> reports;
  const ProgressCallback progress = [&reports](RotationProgress r) { reports.push_back(r); };
  // An aspect other than 1 makes the vertical check below fail if the pixel aspect ratio is left
  // out or applied to the wrong axis.
  const double aspect = 1.1;
  const Sampler sampler(frame.view(), aspect, makeSamplerDistributor(tools), wholeFrame(),
                        tools.mSamplingStrategy, &progress);
  // The distributor was passed as a temporary, so its kept points are read back through the
  // sampler. They stand in the same order as the samples, which lets index i pair them.
  const auto& points = sampler.getDistributor().getDiagnostics().mPoints;
  ASSERT_EQ(points.size(), sampler.getSamples().size());
  // Every 37th sample is enough to cover points from different parts of the list.
  for (std::size_t i = 0; i < points.size(); i += 37) {
    const Sample& s = sampler.getSamples()[i];
    const Point2<int> p = points[i];
    const image::Pixel<float, 3> expected = frame.view().at(p.mX, p.mY);
    EXPECT_EQ(expected, s.mColour);
    EXPECT_NEAR(-2.0 * (p.mX - (kWidth - 1) / 2.0) / kWidth, s.mPosition.mX, 1e-12);
    EXPECT_NEAR(-2.0 * (p.mY - (kHeight - 1) / 2.0) / (kWidth * aspect), s.mPosition.mY, 1e-12);
    // No turn maps every sample back onto its own pixel.
    Point2<double> mapped;
    ASSERT_TRUE(sampler.mapPoint(s.mPosition, Parameters(), geometry::FrameRotation(), mapped));
    EXPECT_NEAR(p.mX, mapped.mX, 1e-9);
    EXPECT_NEAR(p.mY, mapped.mY, 1e-9);
  }
  // Building the sampler sends one report, and it carries the same points that the distributor
  // kept.
  ASSERT_EQ(1u, reports.size());
  ASSERT_NE(nullptr, reports[0].getSampleDiagnostics());
  EXPECT_EQ(points, reports[0].getSampleDiagnostics()->mPoints);

  // Valid columns end at kWidth - 1, so this is the first one past the right edge; the next check
  // takes the row just above the frame.
  testing::expectThrowsMessage([&] { sampler.makeSample(Point2<int>(kWidth, 0)); },
                               "invalid image coordinates");
  testing::expectThrowsMessage([&] { sampler.makeSample(Point2<int>(0, -1)); },
                               "invalid image coordinates");
}

}  // namespace
}  // namespace marquelle::core::analyser
