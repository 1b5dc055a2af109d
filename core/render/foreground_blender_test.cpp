/*
 * Checks the blending at two levels. The BlendFunctions tests call the functions with fixed
 * colours and a square region, compare them with weights worked out by hand, and build them from
 * listed strategies to see values clamped or refused. The Blending fixture and the last test run
 * frames through a blender over clips held in memory, where equal camera orientations let a test
 * name the source pixel it expects.
 */
#include "core/render/foreground_blender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/render/blend_strategies.h"
#include "core/render/input_clip.h"
#include "testing/exception_expectations.h"
#include "testing/render_clips.h"

namespace marquelle::core::render {
namespace {

using geometry::Point2;
using geometry::Quaternion;
using geometry::region::Region;

// The channels differ by 0.8, -0.4 and 0.4, a squared distance of 0.96, far above the upper
// threshold of 0.0225 used below, so autoMatte takes this pair as fully different.
const Colour kBackground{{0.2f, 0.4f, 0.6f}};
const Colour kForeground{{1.0f, 0.0f, 1.0f}};

// The closed square 10 … 30 × 10 … 30.
Region square() {
  // The rectangle is given as x, y, width and height, so the far edges lie at 10 + 20 = 30.
  Region region(geometry::Rectangle<int>(10, 10, 20, 20));
  region.correct();
  return region;
}

// The comparison can be exact because noBlending copies the colours without arithmetic.
TEST(BlendFunctions, NoBlendingTakesTheForegroundInsideAlone) {
  EXPECT_EQ((Contribution{{1, 0, 1, 1}}),
            ForegroundBlender::noBlending({20, 20}, square(), kBackground, kForeground));
  EXPECT_EQ((Contribution{{0.2f, 0.4f, 0.6f, 0}}),
            ForegroundBlender::noBlending({5, 20}, square(), kBackground, kForeground));
}

TEST(BlendFunctions, LinearFadeAcrossTheEdge) {
  struct Case {
    int mInner;
    int mOuter;
    Point2<double> mPoint;
    double mWeight;
  };
  // Distances are to the nearest edge: (14, 20) lies 4 inside the left one, so t = (8 - 4) / 16
  // and the weight is 0.75. (18, 20) and (2, 20) lie at exactly 8, which is not beyond the limit,
  // so they go through the ramp and must still give 1 and 0.
  const std::vector<Case> cases = {
      // On the edge both sides give O / (I + O).
      {8, 8, {10, 20}, 0.5},
      {8, 8, {20, 10}, 0.5},
      {8, 1, {10, 20}, 1.0 / 9.0},
      // Inside: from O / (I + O) at the edge to 1 at the inner distance, 1 beyond.
      {8, 8, {14, 20}, 1.0 - 4.0 / 16.0},
      {8, 8, {18, 20}, 1.0},
      {8, 8, {20, 20}, 1.0},
      // Outside: down to 0 at the outer distance, 0 beyond.
      {8, 8, {6, 20}, 4.0 / 16.0},
      {8, 8, {2, 20}, 0.0},
      {8, 1, {8, 20}, 0.0},
  };
  for (const Case& c : cases) {
    const Contribution result = ForegroundBlender::linearFade(c.mInner, c.mOuter, c.mPoint,
                                                              square(), kBackground, kForeground);
    EXPECT_NEAR(c.mWeight, result[3], 1e-6) << c.mInner << " " << c.mOuter << " " << c.mPoint;
    // The colour lies the weight's way from the background to the foreground.
    for (int ch = 0; ch < 3; ++ch) {
      // One formula serves both sides of the edge, although linearFade passes the colours to the
      // mix in opposite order there, so a swapped pair would show here.
      EXPECT_NEAR(kBackground[ch] + c.mWeight * (kForeground[ch] - kBackground[ch]), result[ch],
                  1e-6)
          << c.mPoint;
    }
  }
}

TEST(BlendFunctions, AutoMatteWeighsByHowTheColoursDiffer) {
  // Squared here because autoMatte is called directly; for a strategy makeBlendFunction does the
  // squaring.
  const double lower = 0.07 * 0.07;
  const double upper = 0.15 * 0.15;
  auto matte = [&](const Point2<double>& point, const Colour& foreground) {
    return ForegroundBlender::autoMatte(lower, upper, 8, 4, point, square(), kBackground,
                                        foreground);
  };
  // Equal colours: weight 0 everywhere.
  for (const Point2<double>& p : {Point2<double>(20, 20), Point2<double>(10, 20),
                                  Point2<double>(8, 20), Point2<double>(0, 0)}) {
    // With e = 0 the weight is exactly 0 on each path: inside at (20, 20), on the closed edge at
    // (10, 20), in the outer fade at (8, 20) and by the early return at (0, 0).
    EXPECT_EQ(0.0f, matte(p, kBackground)[3]) << p;
  }
  // Very different: the foreground inside, faded over the outer distance outside.
  EXPECT_EQ((Contribution{{1, 0, 1, 1}}), matte({20, 20}, kForeground));
  // (8, 20) lies 2 outside with an outer distance of 4 and w = 1, so t = 2 / 4. At (6, 20) the
  // distance equals the outer one, which already counts as beyond.
  EXPECT_NEAR(0.5, matte({8, 20}, kForeground)[3], 1e-6);
  EXPECT_EQ(0.0f, matte({6, 20}, kForeground)[3]);
  // Between the thresholds: w = sqrt((e - L) / (U - L)).
  const Colour near{{0.3f, 0.4f, 0.6f}};
  // Red alone differs, so e = 0.01, between 0.0049 and 0.0225. That gives a w of about 0.54 and a
  // mixed red of about 0.254.
  const double e = (0.3 - 0.2) * (0.3 - 0.2);
  const double w = std::sqrt((e - lower) / (upper - lower));
  const Contribution inside = matte({20, 20}, near);
  EXPECT_NEAR(w, inside[3], 1e-5);
  EXPECT_NEAR(w * 0.3 + (1 - w) * 0.2, inside[0], 1e-5);
}

TEST(BlendFunctions, MadeFromTheStrategyWithItsParameters) {
  const Region region = square();
  // Makes the function anew on each call, so parameters changed between the checks take effect.
  auto weightAt = [&](const utils::ParameterisedMethod& strategy, const Point2<double>& p) {
    return ForegroundBlender::makeBlendFunction(strategy)(p, region, kBackground, kForeground)[3];
  };
  auto fade = findForegroundBlendStrategy(2, 0);
  // The listed distances are 8 and 1, so the edge weight is 1 / (8 + 1); with the outer one raised
  // to 8 it becomes 8 / 16.
  EXPECT_NEAR(1.0 / 9.0, weightAt(fade, {10, 20}), 1e-6);
  fade.mParameters[1].mValue = 8;
  EXPECT_NEAR(0.5, weightAt(fade, {10, 20}), 1e-6);
  // Distances of 0 are clamped to 1: no 0 / 0 on the edge.
  fade.mParameters[0].mValue = 0;
  fade.mParameters[1].mValue = 0;
  // Both distances now act as 1, which gives 1 / (1 + 1) on the edge.
  EXPECT_NEAR(0.5, weightAt(fade, {10, 20}), 1e-6);

  const auto matte = findForegroundBlendStrategy(3, 0);
  EXPECT_EQ(1.0f, weightAt(matte, {20, 20}));
  EXPECT_EQ(0.0f, ForegroundBlender::makeBlendFunction(matte)({20, 20}, region, kBackground,
                                                              kBackground)[3]);
  // These ids end in noBlending. (12, 12) is only 2 from the edge, where the listed linear fade
  // would give 1 - 6 / 9 = 1 / 3, so the full weight shows the hard cut.
  for (const int id : {1, 4, 0, 99}) {
    utils::ParameterisedMethod other = findForegroundBlendStrategy(id, 0);
    EXPECT_EQ(1.0f, weightAt(other, {12, 12})) << id;
    EXPECT_EQ(0.0f, weightAt(other, {9, 9})) << id;
  }

  auto wrong = findForegroundBlendStrategy(3, 0);
  // An int literal makes the value hold an int instead of a double. As a number it would fit the
  // range 0-1, so it is the kind check that refuses it.
  wrong.mParameters[0].mValue = 1;
  testing::expectThrowsMessage(
      [&] { ForegroundBlender::makeBlendFunction(wrong); },
      "invalid type of renderer foreground blend parameter: lower colour threshold (0-1)");
  auto missing = findForegroundBlendStrategy(2, 0);
  // Keeps the inner distance and drops the outer, so index 0 passes and index 1 is refused. The
  // name in the message has to come from the method list, as the strategy's own entry is gone.
  missing.mParameters.resize(1);
  testing::expectThrowsMessage([&] { ForegroundBlender::makeBlendFunction(missing); },
                               "missing renderer foreground blend parameter: outer distance "
                               "(pixels)");
}

TEST(BlendFunctions, BlendImagesPixelByPixel) {
  image::Image<float, 3> background(40, 40);
  image::Image<float, 3> foreground(40, 40);
  // One running index fills each plane, which takes the stride to equal the width; the reads below
  // at y * 40 + x rest on the same.
  for (int i = 0; i < 40 * 40; ++i) {
    for (int c = 0; c < 3; ++c) {
      background.view().plane(c)[i] = kBackground[c];
      foreground.view().plane(c)[i] = kForeground[c];
    }
  }
  image::Image<float, 4> output(40, 40);
  ForegroundBlender::blendImages(background.view(), foreground.view(), square(),
                                 findForegroundBlendStrategy(1, 0), output.view());
  EXPECT_EQ(1.0f, output.view().plane(3)[20 * 40 + 20]);
  EXPECT_EQ(1.0f, output.view().plane(0)[20 * 40 + 20]);
  EXPECT_EQ(0.0f, output.view().plane(3)[5 * 40 + 5]);
  EXPECT_EQ(0.6f, output.view().plane(2)[5 * 40 + 5]);
  // Each odd-sized view breaks a different term of the size check: the foreground by its width,
  // the output by its height.
  image::Image<float, 3> small(39, 40);
  image::Image<float, 4> smallOutput(40, 39);
  // Spelled out because the constant in the blender's source is local to that source.
  const char* unequal = "foreground render blend function input image views of unequal dimensions";
  testing::expectThrowsMessage(
      [&] {
        ForegroundBlender::blendImages(background.view(), small.view(), square(),
                                       findForegroundBlendStrategy(1, 0), output.view());
      },
      unequal);
  testing::expectThrowsMessage(
      [&] {
        ForegroundBlender::blendImages(background.view(), foreground.view(), square(),
                                       findForegroundBlendStrategy(1, 0), smallOutput.view());
      },
      unequal);
}

// A background clip of flat frames and a foreground clip whose frames carry their index in red,
// all looking the same way, so that an output pixel's ray meets every frame at that pixel.
class Blending : public ::testing::Test {
 protected:
  static constexpr int kWidth = 40;
  static constexpr int kHeight = 30;

  static std::vector<image::Image<float, 3>> flatFrames(int count, bool indexed) {
    std::vector<image::Image<float, 3>> frames;
    for (int k = 0; k < count; ++k) {
      frames.emplace_back(kWidth, kHeight);
      for (int c = 0; c < 3; ++c) {
        // Red is 0.1, 0.2 and 0.3 for frames 0 to 2, so a red value in the output tells which
        // source frame it came from.
        const float value = indexed ? (c == 0 ? 0.1f * (k + 1) : 0.9f) : kBackground[c];
        std::fill(frames.back().view().plane(c), frames.back().view().plane(c) + kWidth * kHeight,
                  value);
      }
    }
    return frames;
  }

  Blending() {
    // The focal length must match that of mFrames below; otherwise the output would be scaled
    // against the source frames and the pixel positions the tests name would no longer hold.
    const CameraMove<Frame> move(std::vector<Frame>(3, Frame(Quaternion(), 2.0)));
    mBackgroundClip = testing::makeInputClip(flatFrames(3, false), move);
    std::vector<Region> regions;
    for (int k = 0; k < 3; ++k) {
      // Each region starts one pixel further right, spanning x from 5 to 15, 6 to 16 and 7 to 17,
      // so columns near the left edge show whose region was applied.
      Region region(geometry::Rectangle<int>(5 + k, 5, 10, 10));
      region.correct();
      regions.push_back(region);
    }
    mForegroundClip = testing::makeInputClip(flatFrames(3, true), move, regions);
    // Output frames are numbered from 1, while the clip's frames above are indexed from 0.
    for (int n = 1; n <= 3; ++n) mFrames.emplace_back(n, Quaternion(), 2.0, true);
  }

  // The default strategy 1 gives weights of 0 or 1 only, so overlapping actions tie.
  ForegroundBlender blender(const std::vector<std::shared_ptr<Action>>& actions, int strategy = 1) {
    ForegroundToolset toolset;
    toolset.mStrategy = findForegroundBlendStrategy(strategy, 0);
    return ForegroundBlender(mBackgroundClip, nullptr,
                             ForegroundRenderCamera(actions, Camera(kWidth, kHeight, 1.0), mFrames),
                             toolset);
  }

  std::shared_ptr<InputClip> mBackgroundClip;
  std::shared_ptr<InputClip> mForegroundClip;
  std::vector<OutputFrame> mFrames;
};

TEST_F(Blending, ActionsOverTheBackgroundWithTheirWeights) {
  image::Image<float, 4> output(kWidth, kHeight);
  // No actions: the background with weight 0.
  blender({}).blendFrameFullImage(2, output.view());
  for (int i = 0; i < kWidth * kHeight; ++i) {
    EXPECT_EQ(kBackground[0], output.view().plane(0)[i]);
    EXPECT_EQ(0.0f, output.view().plane(3)[i]);
  }
  // Two overlapping actions: the first keeps the overlap. Output frame 2 takes source frames 2
  // and 0 (regions from x = 7 and x = 5).
  const auto first = mForegroundClip->createAction({0, 2, 1});
  const auto second = mForegroundClip->createAction({1, 0, 2});
  // Writes over the output of the run without actions; every pixel is set again, so nothing of
  // that run remains.
  blender({first, second}).blendFrameFullImage(2, output.view());
  auto red = [&](int x, int y) { return output.view().plane(0)[y * kWidth + x]; };
  auto weight = [&](int x, int y) { return output.view().plane(3)[y * kWidth + x]; };
  // Both actions give weight 1 here, so the second is no heavier and the red of source frame 2
  // stays.
  EXPECT_NEAR(0.3f, red(10, 10), 1e-6);  // both: the first
  EXPECT_NEAR(0.1f, red(6, 10), 1e-6);   // the second alone
  EXPECT_EQ(1.0f, weight(6, 10));
  EXPECT_EQ(kBackground[0], red(30, 20));
  EXPECT_EQ(0.0f, weight(30, 20));
}

TEST_F(Blending, ARectangleBeyondTheViewStopsAtItsFirstOutsidePixel) {
  image::Image<float, 4> output(kWidth, kHeight);
  const auto action = mForegroundClip->createAction({0, 1, 2});
  const ForegroundBlender b = blender({action});
  // Row 29 from column 35 on: five pixels inside, then the sixth outside.
  testing::expectThrowsMessage(
      [&] { b.blendFrame(1, geometry::Rectangle<int>(35, 29, 10, 3), output.view()); },
      "invalid image coordinates");
  // Pixel (39, 29) is the last one written before the throw. The action's region ends at x = 15,
  // so the background shows there.
  EXPECT_EQ(kBackground[0], output.view().plane(0)[29 * kWidth + 39]);
  // This rectangle starts outside, so its very first pixel is refused, before any read at a
  // negative index.
  testing::expectThrowsMessage(
      [&] { b.blendFrame(1, geometry::Rectangle<int>(-1, 0, 3, 3), output.view()); },
      "invalid image coordinates");
  image::Image<float, 4> small(kWidth - 1, kHeight);
  // The output is one column short, so the size check throws before the pixel loop starts.
  testing::expectThrowsMessage(
      [&] { b.blendFrameFullImage(1, small.view()); },
      "foreground render blend function input image views of unequal dimensions");
}

TEST(ForegroundBlender, ABackgroundFrameTheClipCannotReadIsNamed) {
  std::vector<image::Image<float, 3>> frames;
  frames.emplace_back(8, 6);
  frames.emplace_back(8, 6);
  testing::MemoryMovie failing(std::move(frames));
  failing.mFailingSeeks = {2};
  const CameraMove<Frame> move(std::vector<Frame>(2, Frame()));
  auto clip = std::make_shared<InputClip>(failing, move, sequence::Sequence(0, 1));
  ForegroundToolset toolset;
  const ForegroundBlender blender(clip, nullptr,
                                  ForegroundRenderCamera({}, Camera(8, 6, 1.0),
                                                         {OutputFrame(1, Quaternion(), 1.0, true),
                                                          OutputFrame(2, Quaternion(), 1.0, true)}),
                                  toolset);
  image::Image<float, 4> output(8, 6);
  // Frame 1 must still blend although the clip has an unreadable frame. Output frame 2 reads clip
  // index 1, and the message carries that index, not the output frame's number.
  blender.blendFrameFullImage(1, output.view());
  testing::expectThrowsMessage([&] { blender.blendFrameFullImage(2, output.view()); },
                               "renderer: cannot read input frame 1");
}

}  // namespace
}  // namespace marquelle::core::render
