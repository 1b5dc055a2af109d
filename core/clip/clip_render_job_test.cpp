// The clip renderers over real panorama renders: the clip replayed through its own cameras by
// the Source Frame method, and a foreground rendered over a background clip that the background
// renderer wrote.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "core/clip/background_renderer.h"
#include "core/clip/foreground_renderer.h"
#include "core/clip/render_inputs.h"
#include "core/geometry/rotation.h"
#include "core/render/blend_strategies.h"
#include "testing/conditioned_clips.h"
#include "testing/memory_movie.h"
#include "testing/moving_disc.h"
#include "testing/nodal_accuracy.h"
#include "testing/render_clips.h"
#include "testing/render_recorder.h"
#include "testing/temporary_directory.h"
#include "testing/true_camera_move.h"

namespace marquelle::core::clip {
namespace {

namespace fs = std::filesystem;

// The cameras, the output configurations and the pixel loops of both tests share this size, so a
// source pixel and a written pixel can be compared at the same x and y.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Builds a second set of images, each made from a view of its original, so that a movie can be
// given a vector of its own while the test still holds the rendered frames.
std::vector<image::Image<float, 3>> copies(const std::vector<image::Image<float, 3>>& frames) {
  std::vector<image::Image<float, 3>> result;
  for (const auto& frame : frames) result.emplace_back(frame.view());
  return result;
}

// Steps set to the clip's true turns.
AnalysisResults trueResults(const testing::NodalClipSpec& spec) {
  // No analysis runs here: the turns come straight from the spec, so a mismatch in the written
  // frames can't be put down to estimated turns.
  AnalysisResults results;
  results.update(testing::trueSteps(spec), true, true);
  return results;
}

// The callback captures this, so a States must outlive the renderer it is given to; the tests
// declare it first. Appends are locked, while the tests read mStates without the lock, and only
// after wait().
struct States {
  std::mutex mMutex;
  std::vector<int> mStates;
  Renderer::ProgressCallback callback() {
    return [this](const Renderer::Progress& p) {
      std::lock_guard<std::mutex> lock(mMutex);
      mStates.push_back(p.mState);
    };
  }
};

TEST(ClipRenderJob, sourceFrameOverReplayFramesGivesBackTheClip) {
  constexpr int kFrames = 4;
  const testing::NodalClipSpec spec = testing::steadyClip(kWidth, kHeight, kFrames, 1.0, 0.4, 0.2);
  const std::vector<image::Image<float, 3>> frames = testing::renderPlanarFrames(spec);
  const testing::MemoryMovie movie(copies(frames));
  const AnalysisResults results = trueResults(spec);

  render::BackgroundToolset toolset;
  toolset.mStrategy = render::findBackgroundBlendStrategy(4, 0);
  toolset.mPerformanceConfig.mNumberOfThreads = 2;
  const BackgroundRenderer::Parameters parameters(
      render::RenderCamera(render::Camera(kWidth, kHeight, 1.0), makeReplayFrames(results)),
      testing::pngConfiguration(kWidth, kHeight), toolset);
  testing::TemporaryDirectory dir;
  States states;
  BackgroundRenderer renderer(dir.file("out"), makeInputClip(movie, results), parameters);
  renderer.start(states.callback());
  // Both the recorded states and the files on disk are read only once the worker has finished.
  renderer.wait();
  ASSERT_FALSE(states.mStates.empty());
  EXPECT_EQ(render_state::kComplete, states.mStates.back());

  for (int k = 0; k < kFrames; ++k) {
    SCOPED_TRACE(k);
    // Written frames are numbered from 1 and the source vector from 0, so k = 0 reads frame 1.
    const testing::WrittenFrame written = testing::readWrittenFrame(dir.file("out"), k + 1);
    ASSERT_FALSE(written.empty());
    int worst = 0;
    // The outermost pixel on each side is left out: x runs from 1 to 158 and y from 1 to 118.
    for (int y = 1; y + 1 < kHeight; ++y) {
      for (int x = 1; x + 1 < kWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
          const int source = movie::toByte(frames[k].view().at(x, y)[c]);
          worst = std::max(worst, std::abs(source - written.at(x, y, c)));
        }
      }
    }
    // One byte level of rounding is allowed in any channel: 127 against 128 passes, 127 against
    // 129 fails.
    EXPECT_LE(worst, 1);
  }
}

TEST(ClipRenderJob, aForegroundOverARenderedBackgroundKeepsTheBackgroundOffTheRegions) {
  constexpr int kFrames = 3;
  const testing::NodalClipSpec spec = testing::steadyClip(kWidth, kHeight, kFrames, 1.0, 0.2);
  std::vector<image::Image<float, 3>> frames = testing::renderPlanarFrames(spec);
  std::vector<geometry::region::Region> regions;
  for (int k = 0; k < kFrames; ++k) {
    const auto centre = testing::discCentre(k, kFrames, kWidth, kHeight);
    testing::keepAwayFromMagenta(frames[k].view());
    // Painted after the magenta adjustment, so that the disc keeps the colour which the count at
    // the end looks for. The region is built from the same centre and so follows the disc.
    testing::paintDisc(frames[k].view(), centre);
    regions.push_back(testing::discRegion(centre));
  }
  const render::CameraMove<render::Frame> move = testing::trueRenderCameraMove(spec);
  const render::Camera camera(kWidth, kHeight, 1.0);
  testing::TemporaryDirectory dir;

  render::BackgroundToolset backgroundTools;
  backgroundTools.mStrategy = render::findBackgroundBlendStrategy(3, 0);
  backgroundTools.mPerformanceConfig.mNumberOfThreads = 2;
  auto source = testing::makeInputClip(copies(frames), move, regions);
  std::unique_ptr<movie::Movie> backgroundMovie;
  {
    States states;
    BackgroundRenderer background(
        dir.file("background"), source,
        BackgroundRenderer::Parameters(render::RenderCamera(camera, testing::inputCameras(spec)),
                                       testing::pngConfiguration(kWidth, kHeight),
                                       backgroundTools));
    // Made before any frame is written, hence the refresh() once the render has ended. It is held
    // outside this block because the foreground render reads it after the background renderer is
    // gone.
    backgroundMovie = background.makeOutputMovie();
    background.start(states.callback());
    background.wait();
    ASSERT_EQ(render_state::kComplete, states.mStates.back());
  }
  backgroundMovie->refresh();
  // The plate was rendered through the input cameras, so it takes the same move as the source. The
  // sequence is inclusive, 0 to 2 for three frames.
  auto backgroundClip = std::make_shared<render::InputClip>(
      *backgroundMovie, move, sequence::Sequence(0, kFrames - 1));

  render::ForegroundToolset foregroundTools;
  foregroundTools.mStrategy = render::findForegroundBlendStrategy(1, 0);
  // The frame list is written out and must be changed along with kFrames.
  const std::vector<std::shared_ptr<render::Action>> actions{source->createAction({0, 1, 2})};
  States states;
  {
    ForegroundRenderer foreground(
        dir.file("foreground"), backgroundClip, source,
        ForegroundRenderer::Parameters(
            render::ForegroundRenderCamera(actions, camera, testing::inputCameras(spec)),
            testing::pngConfiguration(kWidth, kHeight), foregroundTools));
    foreground.start(states.callback());
    foreground.wait();
  }
  ASSERT_FALSE(states.mStates.empty());
  EXPECT_EQ(render_state::kComplete, states.mStates.back());
  // One report per frame: two running, then the complete one. The check for an empty vector has to
  // come first, since end() - 1 needs an element.
  EXPECT_EQ(std::vector<int>(kFrames - 1, render_state::kRunning),
            std::vector<int>(states.mStates.begin(), states.mStates.end() - 1));

  for (int k = 0; k < kFrames; ++k) {
    SCOPED_TRACE(k);
    const testing::WrittenFrame plate = testing::readWrittenFrame(dir.file("background"), k + 1);
    const testing::WrittenFrame written = testing::readWrittenFrame(dir.file("foreground"), k + 1);
    ASSERT_FALSE(plate.empty());
    ASSERT_FALSE(written.empty());
    const auto centre = testing::discCentre(k, kFrames, kWidth, kHeight);
    int changedOutside = 0;
    int discShown = 0;
    int discPixels = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const geometry::Point2<double> point(x, y);
        // Pixels outside the region but less than one pixel from its edge are not judged; beyond
        // that band the plate must come through exactly.
        if (!regions[k].contains(point) && regions[k].distanceToEdges(point) >= 1.0) {
          // Counts channels, not pixels: one altered pixel can add up to 3.
          for (int c = 0; c < 3; ++c) changedOutside += plate.at(x, y, c) != written.at(x, y, c);
        }
        if (testing::inDisc(centre, x, y)) {
          ++discPixels;
          discShown += written.at(x, y, 0) > 200 && written.at(x, y, 1) < 60 &&
                       written.at(x, y, 2) > 200;
        }
      }
    }
    EXPECT_EQ(0, changedOutside);
    // Keeps the division below from having a zero divisor.
    ASSERT_GT(discPixels, 0);
    // The cast avoids integer division, which would turn 95 of 100 into 0. The bound is strict: 90
    // of 100 fails, 91 passes.
    EXPECT_GT(static_cast<double>(discShown) / discPixels, 0.9);
  }
}

}  // namespace
}  // namespace marquelle::core::clip
