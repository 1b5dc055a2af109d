/*
 * Checks the foreground render against a small synthetic clip in which a magenta disc moves. The
 * clip description, the painted frames and the disc regions are built once and shared, and the
 * tests pass copies of the frames to the clips they make. The full path, taken by the first test,
 * removes the disc with the background render, lays it back as an action with the foreground
 * render, and compares the recorded images with the painted disc. The other tests replace the
 * backgrounds, regions, callback or frame list to reach one edge case at a time.
 */
#include "core/render/foreground_render.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "core/render/background_render.h"
#include "core/render/blend_strategies.h"
#include "core/render/ray_group_factory.h"
#include "testing/exception_expectations.h"
#include "testing/moving_disc.h"
#include "testing/render_clips.h"
#include "testing/render_recorder.h"

namespace marquelle::core::render {
namespace {

using geometry::Quaternion;
using geometry::region::Region;

// A synthetic clip with a magenta disc moving across it, the action region around the disc in
// every frame, and the backgrounds rendered from it with the input cameras.
class DiscClip : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;
  static constexpr int kFrames = 10;

  // GoogleTest calls this once before the first test of the suite, so the tests must treat what it
  // builds as read-only; a change made by one would show up in those that run after it.
  static void SetUpTestSuite() {
    sSpec = new testing::NodalClipSpec(testing::steadyClip(kWidth, kHeight, kFrames, 1.0, 0.2));
    sFrames = new std::vector<image::Image<float, 3>>(testing::renderPlanarFrames(*sSpec));
    sRegions = new std::vector<Region>;
    for (int k = 0; k < kFrames; ++k) {
      const auto centre = testing::discCentre(k, kFrames, kWidth, kHeight);
      // The frame is adjusted before the disc is painted; in the other order the adjustment would
      // also act on the disc, the one magenta thing the tests look for.
      testing::keepAwayFromMagenta((*sFrames)[k].view());
      testing::paintDisc((*sFrames)[k].view(), centre);
      // One region is added per frame in frame order, so index k means the same frame in sRegions
      // and sFrames.
      sRegions->push_back(testing::discRegion(centre));
    }
  }
  static void TearDownTestSuite() {
    delete sSpec;
    delete sFrames;
    delete sRegions;
  }

  static std::vector<image::Image<float, 3>> copies(
      const std::vector<image::Image<float, 3>>& frames) {
    std::vector<image::Image<float, 3>> result;
    for (const auto& frame : frames) result.emplace_back(frame.view());
    return result;
  }

  static std::shared_ptr<InputClip> sourceClip() {
    return testing::makeInputClip(copies(*sFrames), testing::trueRenderCameraMove(*sSpec),
                                  *sRegions);
  }

  static RenderCamera camera() {
    return RenderCamera(Camera(kWidth, kHeight, 1.0), testing::inputCameras(*sSpec));
  }

  // The backgrounds of every output frame by a background method.
  static std::vector<image::Image<float, 3>> backgrounds(int method) {
    BackgroundToolset toolset;
    toolset.mStrategy = findBackgroundBlendStrategy(method, 0);
    // The backgrounds are rendered with three threads, while the foreground render under test
    // stays on the calling thread.
    toolset.mPerformanceConfig.mNumberOfThreads = 3;
    testing::Recorder recorder;
    BackgroundRender render(sourceClip(), camera(), toolset, makeRayGroupFactory(toolset.mStrategy),
                            recorder.callback());
    render.render();
    // The explicit move is needed to avoid a copy, since a member of a local object is not moved
    // implicitly on return.
    return std::move(recorder.mImages);
  }

  ForegroundRender foreground(const std::shared_ptr<InputClip>& backgroundClip,
                              const std::vector<std::shared_ptr<Action>>& actions, int strategy,
                              const Renderer::ProgressCallback& callback,
                              std::vector<OutputFrame> frames = {}) {
    // An empty list stands for the input cameras of the whole clip, so a test cannot use it to ask
    // for a render without frames.
    if (frames.empty()) frames = testing::inputCameras(*sSpec);
    ForegroundToolset toolset;
    toolset.mStrategy = findForegroundBlendStrategy(strategy, 0);
    return ForegroundRender(backgroundClip, nullptr,
                            ForegroundRenderCamera(actions, Camera(kWidth, kHeight, 1.0), frames),
                            toolset, callback);
  }

  static std::vector<int> everySourceFrame() {
    std::vector<int> frames(kFrames);
    // Gives the positions 0 to 9, one for each of the ten frames, counted from 0 like clip
    // positions and unlike output frame numbers.
    std::iota(frames.begin(), frames.end(), 0);
    return frames;
  }

  static testing::NodalClipSpec* sSpec;
  static std::vector<image::Image<float, 3>>* sFrames;
  static std::vector<Region>* sRegions;
};

// Static members need a definition outside the class; they stay null until SetUpTestSuite fills
// them.
testing::NodalClipSpec* DiscClip::sSpec = nullptr;
std::vector<image::Image<float, 3>>* DiscClip::sFrames = nullptr;
std::vector<Region>* DiscClip::sRegions = nullptr;

// Runs in two halves for each background method: first no background pixel may be near magenta,
// then the action laid over those backgrounds must bring the disc back in its place and leave the
// rest alone. The first half matters for the second, because a disc left in a background would
// pass for one that the foreground render had drawn.
TEST_F(DiscClip, BackgroundsLeaveTheActionOutAndNoBlendingPutsItBack) {
  for (const int method : {3, 1}) {
    const std::vector<image::Image<float, 3>> plates = backgrounds(method);
    // An ASSERT rather than an EXPECT, because the loops below index plates up to kFrames - 1 and
    // a short list would be read past its end.
    ASSERT_EQ(static_cast<std::size_t>(kFrames), plates.size());
    int magenta = 0;
    for (const auto& plate : plates) {
      for (int i = 0; i < kWidth * kHeight; ++i) {
        // The three planes share one row-by-row index: pixel (3, 2) is at 2 * 160 + 3 = 323 in
        // each.
        const Colour c{
            {plate.view().plane(0)[i], plate.view().plane(1)[i], plate.view().plane(2)[i]}};
        magenta += testing::nearMagenta(c);
      }
    }
    EXPECT_EQ(0, magenta) << "method " << method;

    auto source = sourceClip();
    auto backgroundClip =
        testing::makeInputClip(copies(plates), testing::trueRenderCameraMove(*sSpec));
    testing::Recorder recorder;
    ForegroundRender render = foreground(backgroundClip, {source->createAction(everySourceFrame())},
                                         1, recorder.callback());
    render.render();
    ASSERT_EQ(static_cast<std::size_t>(kFrames), recorder.mImages.size());
    for (int k = 0; k < kFrames; ++k) {
      const auto centre = testing::discCentre(k, kFrames, kWidth, kHeight);
      const auto& image = recorder.mImages[k].view();
      int both = 0;
      int either = 0;
      int changedOutside = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const int i = y * kWidth + x;
          const Colour c{{image.plane(0)[i], image.plane(1)[i], image.plane(2)[i]}};
          const bool rendered = testing::nearMagenta(c);
          const bool painted = testing::inDisc(centre, x, y);
          // Counts the overlap and the union of the rendered and the painted disc. Their ratio
          // falls both when disc pixels are missing and when there are too many: 900 shared pixels
          // out of a union of 1000 give 0.9 and fail. With no magenta and no disc at all, 0.0 / 0
          // is not a number and fails as well.
          both += rendered && painted;
          either += rendered || painted;
          // Outside the region, and not on its edge, where the point the action tests may lie
          // on either side.
          const geometry::Point2<double> point(x, y);
          if (!(*sRegions)[k].contains(point) && (*sRegions)[k].distanceToEdges(point) >= 1.0) {
            for (int ch = 0; ch < 3; ++ch) {
              // Counts channels, not pixels, so one changed pixel adds up to 3; the comparison is
              // exact because untouched pixels must keep the background value.
              changedOutside += image.plane(ch)[i] != plates[k].view().plane(ch)[i];
            }
          }
        }
      }
      EXPECT_GT(static_cast<double>(both) / either, 0.95) << "frame " << k << ", method " << method;
      EXPECT_EQ(0, changedOutside) << "frame " << k << ", method " << method;
    }
  }
}

// An action whose regions are empty covers no pixel, so every output frame has to match the
// background at its own position.
TEST_F(DiscClip, EmptyRegionsLeaveTheBackground) {
  const std::vector<image::Image<float, 3>> plates(copies(*sFrames));
  auto backgroundClip =
      testing::makeInputClip(copies(plates), testing::trueRenderCameraMove(*sSpec));
  // A clip without regions gives empty ones.
  auto source = testing::makeInputClip(copies(*sFrames), testing::trueRenderCameraMove(*sSpec));
  testing::Recorder recorder;
  ForegroundRender render = foreground(backgroundClip, {source->createAction(everySourceFrame())},
                                       1, recorder.callback());
  render.render();
  ASSERT_EQ(static_cast<std::size_t>(kFrames), recorder.mImages.size());
  for (int k = 0; k < kFrames; ++k) {
    EXPECT_TRUE(testing::sameImages(recorder.mImages[k].view(), plates[k].view())) << k;
  }
}

// Stops the render from the callback at the line through the disc's centre in the first frame, so
// that the lines above show part of the disc and the lines below show only the background copied
// in beforehand.
TEST_F(DiscClip, AStopAfterALineLeavesTheLinesBelowAsBackground) {
  // Backgrounds of one flat colour, so that every line the render reaches shows the disc.
  std::vector<image::Image<float, 3>> plates;
  for (int k = 0; k < kFrames; ++k) {
    plates.emplace_back(kWidth, kHeight);
    for (int c = 0; c < 3; ++c) {
      std::fill(plates.back().view().plane(c), plates.back().view().plane(c) + kWidth * kHeight,
                0.25f);
    }
  }
  auto backgroundClip =
      testing::makeInputClip(copies(plates), testing::trueRenderCameraMove(*sSpec));
  auto source = sourceClip();
  const int centreLine = static_cast<int>(testing::discCentre(0, kFrames, kWidth, kHeight).mY);
  std::vector<std::pair<int, bool>> reports;  // scanline, complete
  image::Image<float, 3> last(kWidth, kHeight);
  auto callback = [&](Renderer::ProgressReport report) {
    reports.emplace_back(report.mScanline, report.mFrameIsComplete);
    // Each report overwrites the copy, so after the render it holds the image as it stood at the
    // last report.
    copyPixels(image::ImageView<const float, 3>(report.mImageView), last.view());
    return !(report.mFrameIndex == 1 && report.mScanline == centreLine && !report.mFrameIsComplete);
  };
  ForegroundRender render =
      foreground(backgroundClip, {source->createAction(everySourceFrame())}, 1, callback);
  render.render();
  // One report per line up to the stop, then the frame not complete; nothing after.
  ASSERT_EQ(static_cast<std::size_t>(centreLine + 2), reports.size());
  for (int y = 0; y <= centreLine; ++y) EXPECT_EQ(std::make_pair(y, false), reports[y]);
  EXPECT_EQ(std::make_pair(0, false), reports.back());
  int magentaAbove = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int i = y * kWidth + x;
      if (y > centreLine) {
        // Exact equality works because 0.25 has an exact float value and these lines are only
        // copied.
        EXPECT_EQ(0.25f, last.view().plane(1)[i]) << x << ", " << y;
      } else {
        // Plane 1 is 0.25 in the background, so a value below 0.05 can only come from the disc.
        magentaAbove += last.view().plane(1)[i] < 0.05f;
      }
    }
  }
  EXPECT_GT(magentaAbove, 100);
}

TEST_F(DiscClip, AnUnrenderedLastFrameGetsAFinalReport) {
  auto backgroundClip =
      testing::makeInputClip(copies(*sFrames), testing::trueRenderCameraMove(*sSpec));
  std::vector<OutputFrame> frames = testing::inputCameras(*sSpec);
  frames.resize(3);
  // The third frame is the last in the list and is not rendered, which leads the render loop to
  // its final report.
  frames[2].mRender = false;
  testing::Recorder recorder;
  ForegroundRender render = foreground(backgroundClip, {}, 1, recorder.callback(), frames);
  render.render();
  // Frames 1 and 2 complete without the final mark; frame 3 carries it although nothing was drawn
  // for it.
  EXPECT_EQ((std::vector<testing::Report>{{1, true, false}, {2, true, false}, {3, true, true}}),
            testing::completeReports(recorder));
  EXPECT_EQ(1, testing::finalReports(recorder));
  EXPECT_TRUE(testing::sameImages(recorder.mImages[0].view(), (*sFrames)[0].view()));
}

// The render does not catch a failed background read, so the exception with the frame's number
// reaches the caller of render.
TEST_F(DiscClip, ABackgroundTheClipCannotReadIsNamed) {
  testing::MemoryMovie movie(copies(*sFrames));
  movie.mFailingSeeks = {2};
  auto backgroundClip = std::make_shared<InputClip>(movie, testing::trueRenderCameraMove(*sSpec),
                                                    sequence::Sequence(0, kFrames - 1));
  ForegroundRender render = foreground(backgroundClip, {}, 1, nullptr);
  testing::expectThrowsMessage([&] { render.render(); }, "renderer: cannot read input frame 1");
}

}  // namespace
}  // namespace marquelle::core::render
