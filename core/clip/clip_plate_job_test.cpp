// The plate of a whole clip through the engine's main path, from analysis results to a written
// background: the results' mean frame rotation (FrameSet) with half the mean focal length,
// rendered by the background renderer with the Median method, against a direct render of the
// synthetic panorama; and the exposure balancer over the same clip, which must find nothing to
// balance. The main job reads the clip from image files and measures it with the whole-clip
// analyser on several threads; the same job over the clip's true turns, held in memory, measures
// the render path alone, so a fault shows apart from analysis ones.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "core/analyser/frame_pair_driver.h"
#include "core/clip/background_renderer.h"
#include "core/clip/camera_geometry_analyser.h"
#include "core/clip/exposure_balancer.h"
#include "core/clip/frame_set.h"
#include "core/clip/render_inputs.h"
#include "core/geometry/rotation.h"
#include "core/movie/movie_factory.h"
#include "core/render/blend_strategies.h"
#include "testing/conditioned_clips.h"
#include "testing/memory_movie.h"
#include "testing/nodal_accuracy.h"
#include "testing/render_clips.h"
#include "testing/render_recorder.h"
#include "testing/temporary_directory.h"
#include "testing/true_camera_move.h"
#include "testing/wait.h"

namespace marquelle::core::clip {
namespace {

constexpr int kFrames = 20;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kPlateWidth = 640;
constexpr int kPlateHeight = 480;

AnalysisResults trueResults(const testing::NodalClipSpec& spec) {
  AnalysisResults results;
  results.update(testing::trueSteps(spec), true, true);
  return results;
}

// The whole-clip analyser over every frame, whole frames as the areas, no pause between pairs.
AnalysisResults analysedResults(movie::Movie& movie, int threads, int& state) {
  CameraGeometryAnalyser::ToolSet tools;
  tools.mNumberOfThreads = threads;
  tools.mPairPause = 0.0;
  std::vector<int> frames;
  for (int f = 1; f <= kFrames; ++f) frames.push_back(f);
  CameraGeometryAnalyser analyser(movie, sequence::Sequence(0, kFrames - 1),
                                  analyser::makeFrameRegions(movie, frames), tools);
  std::mutex mutex;
  int finals = 0;
  analyser.start([&](const analyser::RotationProgress& progress) {
    if (progress.mState < 4) return;
    std::lock_guard<std::mutex> lock(mutex);
    ++finals;
  });
  EXPECT_TRUE(testing::waitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return finals > 0;
      },
      600.0));
  analyser.wait();
  state = analyser.getState();
  return analyser.getResults();
}

// Output pixels whose centre ray at least `count` frames see, more than half a pixel inside.
std::vector<char> seenBy(const testing::NodalClipSpec& spec, const geometry::Quaternion& rotation,
                         double focalLength, int count) {
  std::vector<char> seen(static_cast<std::size_t>(kPlateWidth) * kPlateHeight, 0);
  for (int y = 0; y < kPlateHeight; ++y) {
    for (int x = 0; x < kPlateWidth; ++x) {
      const testing::Direction d = testing::toWorld(
          rotation, testing::cameraRay(kPlateWidth, kPlateHeight, focalLength, x, y));
      int frames = 0;
      for (int k = 0; k < kFrames; ++k) {
        double px = 0;
        double py = 0;
        frames += testing::worldToPixel(spec, k, d, px, py) && px > 0.5 && px < kWidth - 0.5 &&
                  py > 0.5 && py < kHeight - 0.5;
      }
      seen[static_cast<std::size_t>(y) * kPlateWidth + x] = frames >= count;
    }
  }
  return seen;
}

// Mean absolute error, per channel, of the plate shifted by (dx, dy) against the reference.
double shiftedError(const testing::WrittenFrame& plate, const image::Image<float, 3>& reference,
                    const std::vector<char>& mask, int dx, int dy) {
  double sum = 0.0;
  int n = 0;
  for (int y = 2; y + 2 < kPlateHeight; ++y) {
    for (int x = 2; x + 2 < kPlateWidth; ++x) {
      if (!mask[static_cast<std::size_t>(y) * kPlateWidth + x]) continue;
      for (int c = 0; c < 3; ++c) {
        sum += std::fabs(plate.at(x + dx, y + dy, c) / 255.0 - reference.view().at(x, y)[c]);
      }
      ++n;
    }
  }
  return sum / (3.0 * std::max(1, n));
}

double parabolaVertex(double minus, double zero, double plus) {
  const double curvature = minus - 2.0 * zero + plus;
  return curvature > 0.0 ? 0.5 * (minus - plus) / curvature : 1e9;
}

class ClipPlateJob : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sSpec = new testing::NodalClipSpec(testing::steadyClip(kWidth, kHeight, kFrames, 1.0, 0.4, 0.2));
    // Supersampled frames, as a camera's are: aliased ones bias the focal length the analyser
    // finds by most of a percent, a pixel's misplacement at the plate's edges.
    sSpec->supersampling = 3;
    sFrames = new std::vector<image::Image<float, 3>>(testing::renderPlanarFrames(*sSpec));
    sResults = new AnalysisResults(trueResults(*sSpec));
    sDirectory = new testing::TemporaryDirectory;
    testing::writeClip(*sSpec, sDirectory->path().string(), "frame");
    sFiles = movie::makeImageSequenceMovie(sDirectory->path().string(), "frame%04d.png", nullptr)
                 .release();
    if (sFiles != nullptr) sAnalysed = new AnalysisResults(analysedResults(*sFiles, 4, sState));
  }
  static void TearDownTestSuite() {
    delete sAnalysed;
    delete sFiles;
    delete sDirectory;
    delete sSpec;
    delete sFrames;
    delete sResults;
  }
  // The analysis ended complete, every step measured.
  static void expectAnalysed() {
    ASSERT_NE(nullptr, sFiles);
    ASSERT_NE(nullptr, sAnalysed);
    EXPECT_EQ(5, sState);
    ASSERT_TRUE(sAnalysed->getFailures().empty()) << sAnalysed->getFailuresText();
    ASSERT_TRUE(sAnalysed->isComplete());
    ASSERT_EQ(static_cast<std::size_t>(kFrames - 1), sAnalysed->getStepRotations().size());
  }
  static testing::MemoryMovie movie() {
    std::vector<image::Image<float, 3>> copies;
    for (const auto& frame : *sFrames) copies.emplace_back(frame.view());
    return testing::MemoryMovie(std::move(copies));
  }

  static testing::NodalClipSpec* sSpec;
  static std::vector<image::Image<float, 3>>* sFrames;
  static AnalysisResults* sResults;
  static testing::TemporaryDirectory* sDirectory;
  static movie::Movie* sFiles;
  static AnalysisResults* sAnalysed;
  static int sState;
};

testing::NodalClipSpec* ClipPlateJob::sSpec = nullptr;
std::vector<image::Image<float, 3>>* ClipPlateJob::sFrames = nullptr;
AnalysisResults* ClipPlateJob::sResults = nullptr;
testing::TemporaryDirectory* ClipPlateJob::sDirectory = nullptr;
movie::Movie* ClipPlateJob::sFiles = nullptr;
AnalysisResults* ClipPlateJob::sAnalysed = nullptr;
int ClipPlateJob::sState = 0;

// The Median plate of `source` at the results' mean rotation and half their mean focal length,
// against the direct render of the panorama there.
void expectPlateMatchesPanorama(const testing::NodalClipSpec& spec, const movie::Movie& source,
                                const AnalysisResults& results) {
  const FrameSet frameSet(results);
  // The first frame's camera is the world's, so the mean rotation is the plate's own.
  const geometry::Quaternion rotation = frameSet.getMeanRotation();
  const double focalLength = results.getMeanFocalLength() / 2.0;

  render::BackgroundToolset toolset;
  toolset.mStrategy = render::findBackgroundBlendStrategy(2, 0);
  toolset.mPerformanceConfig.mNumberOfThreads = 4;
  toolset.mBackground = geometry::Point4<float>(0.2f, 0.7f, 0.1f, 1.0f);
  testing::TemporaryDirectory dir;
  std::mutex mutex;
  std::vector<int> states;
  {
    BackgroundRenderer renderer(
        dir.file("plate"), makeInputClip(source, results),
        BackgroundRenderer::Parameters(
            render::RenderCamera(render::Camera(kPlateWidth, kPlateHeight, 1.0),
                                 {render::OutputFrame(1, rotation, focalLength, true)}),
            testing::pngConfiguration(kPlateWidth, kPlateHeight), toolset));
    renderer.start([&](const Renderer::Progress& p) {
      std::lock_guard<std::mutex> lock(mutex);
      states.push_back(p.mState);
    });
    renderer.wait();
  }
  ASSERT_EQ(std::vector<int>{render_state::kComplete}, states);
  const testing::WrittenFrame plate = testing::readWrittenFrame(dir.file("plate"), 1);
  ASSERT_EQ(kPlateWidth, plate.mWidth);
  ASSERT_EQ(kPlateHeight, plate.mHeight);

  const image::Image<float, 3> direct =
      testing::renderDirect(rotation, focalLength, kPlateWidth, kPlateHeight, spec.supersampling);
  const std::vector<char> seen = testing::erodedMask(seenBy(spec, rotation, focalLength, 3),
                                                     kPlateWidth, kPlateHeight, 1);
  EXPECT_LE(shiftedError(plate, direct, seen, 0, 0), 5.0 / 255.0);
  const double vertexX = parabolaVertex(shiftedError(plate, direct, seen, -1, 0),
                                        shiftedError(plate, direct, seen, 0, 0),
                                        shiftedError(plate, direct, seen, 1, 0));
  const double vertexY = parabolaVertex(shiftedError(plate, direct, seen, 0, -1),
                                        shiftedError(plate, direct, seen, 0, 0),
                                        shiftedError(plate, direct, seen, 0, 1));
  EXPECT_LT(std::fabs(vertexX), 0.4);
  EXPECT_LT(std::fabs(vertexY), 0.4);

  // What no frame sees is the background.
  const std::vector<char> unseen = testing::erodedMask(
      testing::coveredPixels(spec, rotation, focalLength, kPlateWidth, kPlateHeight),
      kPlateWidth, kPlateHeight, 0);
  int outside = 0;
  int wrong = 0;
  for (int y = 0; y < kPlateHeight; ++y) {
    for (int x = 0; x < kPlateWidth; ++x) {
      if (!unseen[static_cast<std::size_t>(y) * kPlateWidth + x]) continue;
      ++outside;
      wrong += plate.at(x, y, 0) != movie::toByte(0.2f) || plate.at(x, y, 1) != movie::toByte(0.7f) ||
               plate.at(x, y, 2) != movie::toByte(0.1f);
    }
  }
  EXPECT_GT(outside, 1000);
  EXPECT_EQ(0, wrong);
}

void expectNothingToBalance(const movie::Movie& source, const AnalysisResults& results) {
  ExposureBalancer balancer(source, sequence::Sequence(0, kFrames - 1));
  balancer.setAnalysisResults(results);
  std::vector<int> frames;
  for (int n = 1; n <= kFrames; ++n) frames.push_back(n);
  balancer.setFrameSpecs(testing::wholeFrameSpecs(frames, kWidth, kHeight));
  balancer.analyse(nullptr);
  ASSERT_EQ(static_cast<std::size_t>(kFrames), balancer.getOffsets().size());
  for (int k = 0; k < kFrames; ++k) EXPECT_LT(std::fabs(balancer.getOffsets()[k]), 0.01) << k;
}

TEST_F(ClipPlateJob, theAnalysedClipsMedianPlateMatchesTheFilmedPanorama) {
  expectAnalysed();
  expectPlateMatchesPanorama(*sSpec, *sFiles, *sAnalysed);
}

TEST_F(ClipPlateJob, theAnalysedClipHasNothingToBalance) {
  expectAnalysed();
  expectNothingToBalance(*sFiles, *sAnalysed);
}

TEST_F(ClipPlateJob, theTrueTurnsMedianPlateMatchesTheFilmedPanorama) {
  expectPlateMatchesPanorama(*sSpec, movie(), *sResults);
}

TEST_F(ClipPlateJob, theTrueTurnsHaveNothingToBalance) {
  expectNothingToBalance(movie(), *sResults);
}

}  // namespace
}  // namespace marquelle::core::clip
