// The exposure balancer over uniform grey clips whose frames step in brightness: the offsets
// against the reference frame, the written frames, the stop in the analysis, the ends of the
// offset range and the diagnostic histogram picture.

#include "core/clip/exposure_balancer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/clip/render_state.h"
#include "core/diagnostics/logger.h"
#include "testing/conditioned_clips.h"
#include "testing/exception_expectations.h"
#include "testing/memory_movie.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::clip {
namespace {

// Kept separately from kSqrt3 so that the expected values do not depend on the constant of the
// code under test.
constexpr double kRoot3 = 1.7320508075688772;
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Marks a frame whose bytes must equal the source grey. Both markers are negative, so they cannot
// be mistaken for a byte value.
constexpr int kAsRead = -2;
constexpr int kUnchecked = -1;

// Grey levels whose colour magnitudes step from the first: a magnitude step d adds d / √3 to
// every channel.
std::vector<float> steppedGreys(float first, const std::vector<double>& steps) {
  std::vector<float> greys{first};
  // Steps accumulate: 0.4 with steps 0.1 and 0.1 gives about 0.400, 0.458 and 0.515.
  for (const double step : steps) greys.push_back(greys.back() + static_cast<float>(step / kRoot3));
  return greys;
}

struct Balanced {
  std::vector<double> mOffsets;
  std::vector<testing::WrittenFrame> mWritten;  // by frame number − 1
  bool mResult = false;
};

// Runs one complete writeClip over in-memory frames and collects the offsets, the result and the
// frames read back from disk. The clip covers the whole movie, indexes 0 to count − 1, while the
// specs may cover just a part of it.
Balanced balance(const std::vector<image::Image<float, 3>>& frames, const std::vector<int>& specs,
                 double aspect, const FrameConditioner::ProgressCallback& progress = nullptr) {
  std::vector<image::Image<float, 3>> copies;
  // The movie takes its images by move, so the caller's frames are duplicated first.
  for (const auto& frame : frames) copies.emplace_back(frame.view());
  const int count = static_cast<int>(copies.size());
  testing::MemoryMovie movie(std::move(copies), aspect);
  ExposureBalancer balancer(movie, sequence::Sequence(0, count - 1));
  balancer.setAnalysisResults(testing::stillResults(count));
  balancer.setFrameSpecs(testing::wholeFrameSpecs(specs, kWidth, kHeight));
  testing::TemporaryDirectory dir;
  Balanced balanced;
  {
    const int width = FrameConditioner::squarePixelWidth(kWidth, aspect);
    // The output must be as wide as the frames writeFrame produces: the stretched width beyond 1%
    // from square pixels, the source width otherwise. The enclosing block destroys the output
    // movie before the frames are read back.
    movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(
                                                   std::fabs(aspect - 1) > 0.01 ? width : kWidth,
                                                   kHeight));
    balanced.mResult = balancer.writeClip(output, progress);
  }
  // Read after writeClip, because the analysis that fills the offsets runs inside it.
  balanced.mOffsets = balancer.getOffsets();
  for (int n = 1; n <= count; ++n) {
    balanced.mWritten.push_back(testing::readWrittenFrame(dir.file("out"), n));
  }
  return balanced;
}

// The written bytes follow from the offsets. At ±0.1 the scale is √3 / (√3 − 0.2) ≈ 1.131, so grey
// 0.4 becomes 0.452, byte 115; at ±0.05 it becomes 0.424, byte 108. Frames without a spec, and
// those whose offset is 0, keep their grey.
TEST(ExposureBalancer, offsetsAgainstTheReferenceAndTheWrittenFrames) {
  struct Case {
    const char* name;
    std::vector<float> greys;
    std::vector<int> specs;
    std::vector<double> offsets;
    std::vector<int> written;  // byte of every channel, kAsRead or kUnchecked
  } cases[] = {
      {"one frame", steppedGreys(0.4f, {}), {1}, {0}, {kAsRead}},
      {"two frames: the median between", steppedGreys(0.4f, {0.1}), {1, 2}, {-0.05, 0.05},
       {108, 108}},
      {"three frames: the middle is the reference", steppedGreys(0.4f, {0.1, 0.1}), {1, 2, 3},
       {-0.1, 0, 0.1}, {115, kAsRead, 115}},
      {"from the start only: the last spec keeps its exposure",
       steppedGreys(0.4f, {0.1, 0.1, 0.1}), {1, 2, 3}, {-0.2, -0.1, 0},
       {kUnchecked, kUnchecked, kAsRead, kAsRead}},
      {"to the end only: the first spec keeps its exposure", steppedGreys(0.4f, {0.1, 0.1, 0.1}),
       {2, 3, 4}, {0, 0.1, 0.2}, {kAsRead, kAsRead, kUnchecked, kUnchecked}},
      {"even count: the mean of the middle two", steppedGreys(0.3f, {0.1, 0.2, 0.3}),
       {1, 2, 3, 4}, {-0.2, -0.1, 0.1, 0.4}, {kUnchecked, kUnchecked, kUnchecked, kUnchecked}},
  };
  // At aspect 1.25 the 64 columns are written as 80, so the cases also cover the resampling. The
  // offsets must not change with the aspect.
  for (const double aspect : {1.0, 1.25}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", aspect " << aspect);
      std::vector<image::Image<float, 3>> frames;
      for (const float grey : c.greys) frames.push_back(testing::greyFrame(kWidth, kHeight, grey));
      const Balanced balanced = balance(frames, c.specs, aspect);
      EXPECT_TRUE(balanced.mResult);
      // Fatal on a mismatch, because the loop below indexes the offsets by the expected size.
      ASSERT_EQ(c.offsets.size(), balanced.mOffsets.size());
      for (std::size_t i = 0; i < c.offsets.size(); ++i) {
        EXPECT_NEAR(c.offsets[i], balanced.mOffsets[i], 1e-4) << i;
      }
      for (std::size_t f = 0; f < c.written.size(); ++f) {
        SCOPED_TRACE(f + 1);
        const testing::WrittenFrame& written = balanced.mWritten[f];
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(FrameConditioner::squarePixelWidth(kWidth, aspect), written.mWidth);
        if (c.written[f] == kUnchecked) continue;
        const int expected = c.written[f] == kAsRead ? movie::toByte(c.greys[f]) : c.written[f];
        // The last column tests the edge of the resampling: at aspect 1.25 column 79 reads from 79
        // × 0.8 = 63.2, beyond the last source column 63, and is expected to carry the grey
        // instead of staying black.
        for (const int x : {0, written.mWidth / 2, written.mWidth - 1}) {
          for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(expected, written.at(x, kHeight / 2, channel)) << x;
          }
        }
      }
    }
  }
}

TEST(ExposureBalancer, patchesOffTheSpecsGoBlackOrWhite) {
  // The specs leave out the first 16 columns; a dark patch in the brighter frame falls below its
  // black point, a bright patch in the darker frame above its white point.
  const std::vector<float> greys = steppedGreys(0.4f, {0.1});
  std::vector<image::Image<float, 3>> frames;
  for (const float grey : greys) frames.push_back(testing::greyFrame(kWidth, kHeight, grey));
  // With offsets ∓0.05 the white point of frame 1 is √3 − 0.1 ≈ 1.632 and the black point of frame
  // 2 is 0.1. The patches have magnitudes 0.95 √3 ≈ 1.645 and 0.09, just past those limits.
  const float patch[2] = {0.95f, static_cast<float>(0.09 / kRoot3)};
  for (int f = 0; f < 2; ++f) {
    for (int y = 0; y < kHeight; ++y) {
      // Columns 0 to 7 lie well inside the 16 excluded ones, so the patches cannot touch the
      // measured area.
      for (int x = 0; x < 8; ++x) frames[f].view().at(x, y) = image::Pixel<float, 3>{{patch[f], patch[f], patch[f]}};
    }
  }
  testing::MemoryMovie movie(std::move(frames));
  ExposureBalancer balancer(movie, sequence::Sequence(0, 1));
  balancer.setAnalysisResults(testing::stillResults(2));
  analyser::FrameRegion spec;
  spec.mArea = analyser::SampleArea(image::normalisedRectangle(16, 0, kWidth - 16, kHeight));
  spec.mFrame = 1;
  // Both specs share one area and differ only in the frame number.
  std::vector<analyser::FrameRegion> specs{spec, spec};
  specs[1].mFrame = 2;
  balancer.setFrameSpecs(specs);
  testing::TemporaryDirectory dir;
  {
    movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(kWidth, kHeight));
    ASSERT_TRUE(balancer.writeClip(output, nullptr));
  }
  ASSERT_EQ(2u, balancer.getOffsets().size());
  // The value is the same as without patches, which shows that pixels outside the area do not
  // count in the means.
  EXPECT_NEAR(-0.05, balancer.getOffsets()[0], 1e-4);
  const int patchBytes[2] = {255, 0};
  for (int f = 0; f < 2; ++f) {
    SCOPED_TRACE(f + 1);
    const testing::WrittenFrame written = testing::readWrittenFrame(dir.file("out"), f + 1);
    ASSERT_FALSE(written.empty());
    // Column 3 lies in the patch and column 40 in the measured area, so the offset is seen to act
    // on the whole frame and not only on the spec's area.
    EXPECT_EQ(patchBytes[f], written.at(3, 10, 0));
    EXPECT_EQ(108, written.at(40, 10, 0));
  }
}

// Calls applyOffset directly, since offsets this large are awkward to reach through a clip. An
// offset of √3 / 2 puts the threshold exactly on √3, and its negative puts it exactly on 0, where
// the scale is a division by zero and black times infinity would be not-a-number.
TEST(ExposureBalancer, theEndsOfTheOffsetRangeGiveBlackOrWhite) {
  struct Case {
    double offset;
    float in;
    float out;
  } cases[] = {
      {0.05, static_cast<float>(0.09 / kRoot3), 0.0f},  // below the black point
      {-0.05, 0.95f, 1.0f},                             // above the white point
      {0.0, 0.3f, 0.3f},
      // The black point reaches the brightest colour: no stretch is left, all black.
      {kRoot3 / 2, 1.0f, 0.0f},
      {0.9, 1.0f, 0.0f},
      // The white point reaches black: all white, black included, and never not-a-number.
      {-kRoot3 / 2, 0.0f, 1.0f},
      {-0.9, 0.0f, 1.0f},
      {-0.9, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.offset << " on " << c.in);
    image::Image<float, 3> frame = testing::greyFrame(2, 2, c.in);
    ExposureBalancer::applyOffset(c.offset, frame.view());
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_FLOAT_EQ(c.out, frame.view().plane(channel)[3]);
    }
  }
}

// The brightness of a pair is summed over every pixel: the sums must hold their precision at
// real frame sizes, up to 4K.
TEST(ExposureBalancer, theDifferenceOfTwoGreysHoldsAtEveryFrameSize) {
  const float greys[2] = {0.30f, 0.31f};
  // Computed from the stored float values widened to double, so the rounding of 0.30 and 0.31 to
  // float is not counted as an error of the sums.
  const double expected = kRoot3 * (static_cast<double>(greys[1]) - greys[0]);
  // At 3840 × 2160 a channel sum reaches about 8.3 million × 0.3 ≈ 2.5 million, where neighbouring
  // floats are 0.25 apart: a float sum would add 0.25 for each 0.30.
  const std::pair<int, int> sizes[] = {{64, 48}, {640, 480}, {1920, 1080}, {3840, 2160}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    testing::MemoryMovie movie(testing::greyFrames(width, height, {greys[0], greys[1]}));
    ExposureBalancer balancer(movie, sequence::Sequence(0, 1));
    balancer.setAnalysisResults(testing::stillResults(2));
    balancer.setFrameSpecs(testing::wholeFrameSpecs({1, 2}, width, height));
    // The analysis alone is enough here, so no output is made; an empty progress callback is
    // accepted.
    balancer.analyse(nullptr);
    const std::vector<double>& offsets = balancer.getOffsets();
    ASSERT_EQ(2u, offsets.size());
    // Subtracting the two offsets cancels the reference and leaves the measured difference, about
    // 0.0173.
    EXPECT_NEAR(expected, offsets[1] - offsets[0], 1e-5);
  }
}

// The stop comes from inside the first progress report, after pair 0 was measured. The walk of
// pair 1 then ends at its first stop check, the analysis reports the stop and returns, and
// writeClip skips the write pass.
TEST(ExposureBalancer, aStopInTheAnalysisWritesNothing) {
  const std::vector<float> greys = steppedGreys(0.4f, {0.1, 0.1});
  std::vector<image::Image<float, 3>> frames;
  for (const float grey : greys) frames.push_back(testing::greyFrame(kWidth, kHeight, grey));
  testing::MemoryMovie movie(std::move(frames));
  ExposureBalancer balancer(movie, sequence::Sequence(0, 2));
  balancer.setAnalysisResults(testing::stillResults(3));
  balancer.setFrameSpecs(testing::wholeFrameSpecs({1, 2, 3}, kWidth, kHeight));
  std::vector<FrameConditioner::Progress> reports;
  testing::TemporaryDirectory dir;
  {
    movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(kWidth, kHeight));
    EXPECT_FALSE(balancer.writeClip(output, [&](FrameConditioner::Progress p) {
      reports.push_back(p);
      balancer.stop();
      // The analysis ignores this return value; it is stop() that ends the run.
      return true;
    }));
  }
  // Exactly two reports also show that the write pass did not run, as it would have added a
  // closing one.
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ(render_state::kRunning, reports[0].mState);
  EXPECT_EQ(0, reports[0].mStage);
  EXPECT_EQ(0, reports[0].mPosition);
  // The count is the number of pairs, 3 specs − 1, not the number of frames.
  EXPECT_EQ(2, reports[0].mCount);
  EXPECT_EQ(render_state::kStopped, reports[1].mState);
  EXPECT_EQ(0, reports[1].mStage);
  EXPECT_EQ(1, reports[1].mPosition);
  // The abandoned pair counts 0; no offsets were made from the differences.
  ASSERT_EQ(2u, balancer.getOffsets().size());
  EXPECT_NEAR(0.1, balancer.getOffsets()[0], 1e-4);
  EXPECT_EQ(0.0, balancer.getOffsets()[1]);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(testing::readWrittenFrame(dir.file("out"), n).empty());
}

TEST(ExposureBalancer, copiesStartWithoutOffsets) {
  testing::MemoryMovie movie(testing::greyFrames(kWidth, kHeight, {0.4f}));
  ExposureBalancer balancer(movie, sequence::Sequence(0, 0));
  balancer.setAnalysisResults(testing::stillResults(1));
  balancer.setFrameSpecs(testing::wholeFrameSpecs({1}, kWidth, kHeight));
  balancer.analyse(nullptr);
  // Makes sure the original has an offset; otherwise the empty list of the copy would prove
  // nothing.
  ASSERT_EQ(1u, balancer.getOffsets().size());
  const std::unique_ptr<FrameConditioner> copy = balancer.clone();
  // clone returns the base type, and the cast both reaches getOffsets and shows that the copy kept
  // its derived type.
  const auto* balancerCopy = dynamic_cast<const ExposureBalancer*>(copy.get());
  ASSERT_NE(nullptr, balancerCopy);
  EXPECT_TRUE(balancerCopy->getOffsets().empty());
  EXPECT_EQ("Exposure Balanced", copy->getName());
  EXPECT_TRUE(copy->usesFrameSpecs());
  EXPECT_TRUE(copy->needsAnalysisResults());
}

// Switches the histogram pictures on for one test and back off after it.
class ExposureHistogram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be the name that histogramDiagnosticsOn looks up, or the level set here would have no
    // effect on it.
    mLogger = diagnostics::getLogger("core.clip.frameconditioner.histogram");
    // Level and switch are saved before they are changed. Both are needed: the pictures require
    // diagnostics enabled and this logger active at Info.
    mLevel = mLogger->getLevel();
    mEnabled = diagnostics::isEnabled();
    mLogger->setLevel(diagnostics::level::Info);
    diagnostics::setEnabled(true);
  }
  // Logger and switch are shared across the process, so leaving them on would make later tests
  // write pictures instead of balanced frames.
  void TearDown() override {
    mLogger->setLevel(mLevel);
    diagnostics::setEnabled(mEnabled);
  }

  diagnostics::Logger* mLogger = nullptr;
  diagnostics::Level mLevel = diagnostics::level::Null;
  bool mEnabled = false;
};

TEST_F(ExposureHistogram, barsAreDrawnOverTheFirst256Columns) {
  // Wider than 256, so there are columns to the right of the picture to compare with the source.
  constexpr int kDiagnosticWidth = 300;
  constexpr int kDiagnosticHeight = 25;
  testing::MemoryMovie movie(testing::greyFrames(kDiagnosticWidth, kDiagnosticHeight, {0.4f}));
  ExposureBalancer balancer(movie, sequence::Sequence(0, 0));
  balancer.setAnalysisResults(testing::stillResults(1));
  balancer.setFrameSpecs(testing::wholeFrameSpecs({1}, kDiagnosticWidth, kDiagnosticHeight));
  // Checks the fixture first, so a failure of the switch is not mistaken for a drawing error.
  ASSERT_TRUE(FrameConditioner::histogramDiagnosticsOn());
  testing::TemporaryDirectory dir;
  {
    movie::OutputMovie output(dir.file("out"),
                              testing::pngConfiguration(kDiagnosticWidth, kDiagnosticHeight));
    ASSERT_TRUE(balancer.writeClip(output, nullptr));
  }
  const testing::WrittenFrame written = testing::readWrittenFrame(dir.file("out"), 1);
  ASSERT_FALSE(written.empty());
  // Grey 0.4 has magnitude 0.4 √3: bin trunc(0.4 × 256) = 102 holds every pixel, so its bar is
  // trunc(0.9 × 25) + 1 = 23 rows high; every other bin shows the one-row base.
  const int bars[] = {0, 101, 102, 103, 255};
  for (const int x : bars) {
    const int height = x == 102 ? 23 : 1;
    for (int row = 0; row < kDiagnosticHeight; ++row) {
      // Bars grow from the bottom edge, so row 0 is the last image line.
      const int y = kDiagnosticHeight - 1 - row;
      const bool magenta = row < height;
      SCOPED_TRACE(::testing::Message() << "column " << x << " row " << row);
      EXPECT_EQ(255, written.at(x, y, 0));
      // Magenta and white share full red and blue; only green tells a bar from the background.
      EXPECT_EQ(magenta ? 0 : 255, written.at(x, y, 1));
      EXPECT_EQ(255, written.at(x, y, 2));
    }
  }
  // Beyond the picture the frame is as read.
  EXPECT_EQ(movie::toByte(0.4f), written.at(256, 0, 1));
  EXPECT_EQ(movie::toByte(0.4f), written.at(299, 24, 1));
}

TEST_F(ExposureHistogram, aFrameNarrowerThanThePictureIsRefused) {
  testing::MemoryMovie movie(testing::greyFrames(200, 20, {0.4f}));
  ExposureBalancer balancer(movie, sequence::Sequence(0, 0));
  balancer.setAnalysisResults(testing::stillResults(1));
  balancer.setFrameSpecs(testing::wholeFrameSpecs({1}, 200, 20));
  testing::TemporaryDirectory dir;
  movie::OutputMovie output(dir.file("out"), testing::pngConfiguration(200, 20));
  // The drawing runs to column 255 and the frame ends at 199. The write pass reports the failure
  // and rethrows it, so the message reaches the caller of writeClip.
  testing::expectThrowsMessage([&] { balancer.writeClip(output, nullptr); },
                               "invalid image coordinates");
}

}  // namespace
}  // namespace marquelle::core::clip
