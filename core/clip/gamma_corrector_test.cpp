// The gamma corrector: histograms of the corresponding pixels of each pair, frames written as
// read, the check of the counts and the diagnostic pair picture.

#include "core/clip/gamma_corrector.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/clip/render_state.h"
#include "core/diagnostics/logger.h"
#include "testing/conditioned_clips.h"
#include "testing/exception_expectations.h"
#include "testing/memory_movie.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::clip {
namespace {

// Narrower than the 256 columns drawPair() paints, so conditionFrame() can handle frames of this
// size only while the histogram diagnostics are off.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A frame whose pixels run through many levels, shifted per frame so the frames differ.
image::Image<float, 3> patternFrame(int width, int height, int shift) {
  image::Image<float, 3> frame(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The remainder keeps v between 0 and 1: x = 10, y = 20, shift = 0 gives 130 / 255, about
      // 0.51. Green falls as red rises, so swapped channels would show in a comparison.
      const float v = static_cast<float>((x * 7 + y * 3 + shift) % 256) / 255.0f;
      frame.view().at(x, y) = image::Pixel<float, 3>{{v, 1.0f - v, 0.5f * v}};
    }
  }
  return frame;
}

// Gives the tests a pair list of their own.
class LoadedGammaCorrector : public GammaCorrector {
 public:
  using GammaCorrector::GammaCorrector;
  using GammaCorrector::setHistogramPairs;
};

TEST(GammaCorrector, writesFramesAsReadAndKeepsEqualHistogramsOfStillFrames) {
  std::vector<image::Image<float, 3>> frames;
  // The same shift for all three frames: with no motion and equal pixels, both histograms of a
  // pair must agree bin by bin.
  for (int f = 0; f < 3; ++f) frames.push_back(patternFrame(kWidth, kHeight, 0));
  testing::MemoryMovie movie(std::move(frames));
  GammaCorrector corrector(movie, sequence::Sequence(0, 2));
  corrector.setAnalysisResults(testing::stillResults(3));
  // Frame numbers start at 1 here, while the clip's sequence above counts positions from 0.
  corrector.setFrameSpecs(testing::wholeFrameSpecs({1, 2, 3}, kWidth, kHeight));
  testing::TemporaryDirectory dir;
  {
    // The output lives only in this block, so it is destroyed before the written frames are read
    // back.
    movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(kWidth, kHeight));
    // No separate call of analyse() is made: the pairs checked below come out of writeClip()
    // itself.
    ASSERT_TRUE(corrector.writeClip(output, nullptr));
  }
  // Three specs have two neighbouring pairs, (1, 2) and (2, 3).
  ASSERT_EQ(2u, corrector.getHistogramPairs().size());
  for (const auto& pair : corrector.getHistogramPairs()) {
    // The identity carries every pixel onto itself: the samples are the pixels.
    EXPECT_EQ(pair.first, pair.second);
    const int total = std::accumulate(pair.first.begin(), pair.first.end(), 0);
    // Allows for up to a one-pixel border being left out: more than 62 × 46 = 2852 samples, and at
    // most 64 × 48 = 3072.
    EXPECT_GT(total, (kWidth - 2) * (kHeight - 2));
    EXPECT_LE(total, kWidth * kHeight);
    // More than 50 filled bins show that the levels are spread out; equality alone would also hold
    // if all samples fell into one bin.
    EXPECT_GT(std::count_if(pair.first.begin(), pair.first.end(), [](int c) { return c > 0; }),
              50);
  }
  const image::Image<float, 3> source = patternFrame(kWidth, kHeight, 0);
  for (int n = 1; n <= 3; ++n) {
    const testing::WrittenFrame written = testing::readWrittenFrame(dir.file("out"), n);
    // Must end the test on a missing frame, since the loops below index into its pixels.
    ASSERT_FALSE(written.empty()) << n;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
          // The source goes through the same conversion to bytes as the comparison needs, so the
          // match can be exact rather than within a tolerance.
          ASSERT_EQ(movie::toByte(source.view().at(x, y)[c]), written.at(x, y, c))
              << n << " " << x << " " << y;
        }
      }
    }
  }
}

TEST(GammaCorrector, brighterSecondFramesShiftTheSecondHistogramUp) {
  testing::MemoryMovie movie(testing::greyFrames(kWidth, kHeight, {0.4f, 0.6f}));
  GammaCorrector corrector(movie, sequence::Sequence(0, 1));
  corrector.setAnalysisResults(testing::stillResults(2));
  corrector.setFrameSpecs(testing::wholeFrameSpecs({1, 2}, kWidth, kHeight));
  std::vector<FrameConditioner::Progress> reports;
  corrector.analyse([&](FrameConditioner::Progress p) {
    reports.push_back(p);
    return true;
  });
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(0, reports[0].mStage);
  // The count is the number of pairs, n - 1, not the number of frames.
  EXPECT_EQ(1, reports[0].mCount);
  ASSERT_EQ(1u, corrector.getHistogramPairs().size());
  const auto& pair = corrector.getHistogramPairs()[0];
  // Grey g has magnitude g √3, so bin trunc(g × 256).
  const int total = std::accumulate(pair.first.begin(), pair.first.end(), 0);
  EXPECT_GT(total, 0);
  // 0.4 × 256 = 102.4 gives bin 102 and 0.6 × 256 = 153.6 gives bin 153. Comparing with the total
  // shows that no sample landed elsewhere, and that both histograms hold equally many.
  EXPECT_EQ(total, pair.first[102]);
  EXPECT_EQ(total, pair.second[153]);
}

TEST(GammaCorrector, aStopMarksTheReportsButTheHistogramsAreMeasuredAndNothingWritten) {
  testing::MemoryMovie movie(testing::greyFrames(kWidth, kHeight, {0.4f, 0.5f, 0.6f}));
  GammaCorrector corrector(movie, sequence::Sequence(0, 2));
  corrector.setAnalysisResults(testing::stillResults(3));
  corrector.setFrameSpecs(testing::wholeFrameSpecs({1, 2, 3}, kWidth, kHeight));
  std::vector<FrameConditioner::Progress> reports;
  testing::TemporaryDirectory dir;
  {
    movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(kWidth, kHeight));
    EXPECT_FALSE(corrector.writeClip(output, [&](FrameConditioner::Progress p) {
      reports.push_back(p);
      // Stopping from inside the first report leaves that report as running, so the stop can show
      // only from the second one on. The callback still returns true, which leaves stop() as the
      // sole cause.
      corrector.stop();
      return true;
    }));
  }
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ(render_state::kRunning, reports[0].mState);
  // analyse() passes kRunning for each pair; the stopped state is put in on the way to the
  // callback.
  EXPECT_EQ(render_state::kStopped, reports[1].mState);
  EXPECT_EQ(1, reports[1].mPosition);
  ASSERT_EQ(2u, corrector.getHistogramPairs().size());
  // The second pair was measured after the stop: its second frame is grey 0.6, which falls into
  // bin 153.
  EXPECT_GT(corrector.getHistogramPairs()[1].second[153], 0);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(testing::readWrittenFrame(dir.file("out"), n).empty());
}

TEST(GammaCorrector, negativeCountsAreRefused) {
  Histogram histogram{};
  EXPECT_NO_THROW(GammaCorrector::checkHistogram(histogram));
  histogram[17] = -3;
  // A second bad count at a higher bin: the message must name -3, the first one met in bin order,
  // and not the lower -5.
  histogram[40] = -5;
  testing::expectThrowsMessage([&] { GammaCorrector::checkHistogram(histogram); },
                               "checkHistogram fail: -3");

  // A stored pair with a bad count stops its frame from being written.
  testing::MemoryMovie movie(testing::greyFrames(8, 6, {0.4f, 0.4f}));
  LoadedGammaCorrector corrector(movie, sequence::Sequence(0, 1));
  corrector.setFrameSpecs(testing::wholeFrameSpecs({1, 2}, 8, 6));
  // Only the second histogram is bad, so conditionFrame() has to check both halves of the pair.
  // The pair is set directly and analyse() is not run, hence no analysis results are given.
  corrector.setHistogramPairs({{Histogram{}, histogram}});
  image::Image<float, 3> frame = testing::greyFrame(8, 6, 0.4f);
  // Frame 1 is spec 0 and so uses the pair. The counts are checked whether or not the diagnostics
  // are on.
  testing::expectThrowsMessage([&] { corrector.conditionFrame(1, frame.view()); },
                               "checkHistogram fail: -3");
  // Frame 2 has no pair of its own: written as read.
  EXPECT_NO_THROW(corrector.conditionFrame(2, frame.view()));
}

TEST(GammaCorrector, thePairPictureShowsBothBarsAndTheirMeans) {
  diagnostics::Logger* logger = diagnostics::getLogger("core.clip.frameconditioner.histogram");
  // The level and the switch outlive this test, so both are read first and put back after the
  // drawing, before the expectations.
  const diagnostics::Level level = logger->getLevel();
  const bool enabled = diagnostics::isEnabled();
  logger->setLevel(diagnostics::level::Info);
  diagnostics::setEnabled(true);

  constexpr int kPictureHeight = 20;
  GammaCorrector::HistogramPair pair;
  pair.first.fill(0);
  pair.second.fill(0);
  pair.first[10] = 100;   // first bar higher: cyan between the bars
  pair.second[10] = 50;
  pair.first[20] = 20;    // second bar higher: magenta between
  pair.second[20] = 60;
  // Four columns wider than the 256 painted ones, which leaves room to see that drawing stops at
  // column 255.
  image::Image<float, 3> frame = testing::greyFrame(260, kPictureHeight, 0.25f);
  GammaCorrector::drawPair(pair, frame.view());

  logger->setLevel(level);
  diagnostics::setEnabled(enabled);

  // s = 0.9 × 20 / 100 = 0.18: column 10 bars 18 and 9, column 20 bars 3 and 10.
  auto colourAt = [&](int x, int row) { return frame.view().at(x, kPictureHeight - 1 - row).get(); };
  const image::Pixel<float, 3> white{{1, 1, 1}}, cyan{{0, 1, 1}}, magenta{{1, 0, 1}},
      grey{{0.5f, 0.5f, 0.5f}}, black{{0, 0, 0}}, blue{{0, 0, 1}};
  // Both ends of each colour band are tested, because a bar includes the row equal to its height:
  // white up to 9, cyan from 10 to 18, grey from 19.
  EXPECT_EQ(white, colourAt(10, 9));
  EXPECT_EQ(cyan, colourAt(10, 10));
  EXPECT_EQ(cyan, colourAt(10, 18));
  EXPECT_EQ(grey, colourAt(10, 19));
  // The heights are truncated: 0.18 × 20 = 3.6 gives 3 and 0.18 × 60 = 10.8 gives 10.
  EXPECT_EQ(white, colourAt(20, 3));
  EXPECT_EQ(magenta, colourAt(20, 4));
  EXPECT_EQ(magenta, colourAt(20, 10));
  EXPECT_EQ(grey, colourAt(20, 11));
  // Column 0 has no counts in either histogram, yet its bottom row is white, as a height of 0
  // still covers row 0.
  EXPECT_EQ(white, colourAt(0, 0));
  EXPECT_EQ(grey, colourAt(0, 1));
  // Mean bins: first (10 × 100 + 20 × 20) / 120 = 11, second (10 × 50 + 20 × 60) / 110 = 15.
  for (int row = 0; row < kPictureHeight; ++row) {
    // The quotients 11.67 and 15.45 are truncated, not rounded. A marker fills its column from
    // bottom to top, over the bars and the grey.
    EXPECT_EQ(black, colourAt(11, row)) << row;
    EXPECT_EQ(blue, colourAt(15, row)) << row;
  }
  // Columns from 256 on are untouched.
  EXPECT_EQ((image::Pixel<float, 3>{{0.25f, 0.25f, 0.25f}}), colourAt(256, 0));

  // With 200 columns the painting reaches x = 200, outside the frame, and the pixel access throws.
  image::Image<float, 3> narrow = testing::greyFrame(200, kPictureHeight, 0.25f);
  testing::expectThrowsMessage([&] { GammaCorrector::drawPair(pair, narrow.view()); },
                               "invalid image coordinates");
}

}  // namespace
}  // namespace marquelle::core::clip
