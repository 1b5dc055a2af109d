// How close background renders of a synthetic clip come to the truth: a direct render of the
// synthetic panorama through the output camera. The clip's true camera move is given to the
// render, so the figures measure the render alone.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/render/background_render.h"
#include "core/render/blend_strategies.h"
#include "core/render/ray_group_factory.h"
#include "testing/render_clips.h"
#include "testing/render_recorder.h"
#include "testing/turned_rows.h"

namespace marquelle::core::render {
namespace {

using geometry::Point3;
using geometry::Quaternion;

// Makes the readable end of each test name from the method id, which is used directly as the
// index. No method has id 0, so that entry is blank; an id above 6 would read past the array, so a
// new method needs a name here.
std::string methodName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"",         "Nearest", "Median", "Mean", "SourceFrame",
                                       "TimeMean", "Majority"};
  return kNames[info.param];
}

// The colour set here is the one the accuracy test compares exactly outside the frames, so the two
// must change together.
BackgroundToolset toolsetOf(int methodId, int threads) {
  BackgroundToolset toolset;
  toolset.mStrategy = findBackgroundBlendStrategy(methodId, 0);
  toolset.mPerformanceConfig.mNumberOfThreads = threads;
  toolset.mBackground = geometry::Point4<float>(0.2f, 0.7f, 0.1f, 1.0f);
  return toolset;
}

// Renders a camera with a single frame to render. The recorder is declared before the render so
// that it outlives the callback that fills it.
image::Image<float, 3> renderOne(const std::shared_ptr<InputClip>& clip, const RenderCamera& camera,
                                 const BackgroundToolset& toolset) {
  testing::Recorder recorder;
  BackgroundRender render(clip, camera, toolset, makeRayGroupFactory(toolset.mStrategy),
                          recorder.callback());
  render.render();
  EXPECT_EQ(1u, recorder.mImages.size());
  // EXPECT_EQ does not leave the function, so without this a render that reported nothing would
  // index an empty vector.
  if (recorder.mImages.empty())
    return image::Image<float, 3>(camera.getWidth(), camera.getHeight());
  return std::move(recorder.mImages[0]);
}

// 60 frames of 640 × 480 with the 53-degree lens turning by 1, 0.4 and 0.2 degrees per frame,
// and an output camera half way between frames 30 and 31 with a wider lens (focal length 1.5).
// The clip and the direct render are made once for all methods.
class Accuracy : public ::testing::TestWithParam<int> {
 protected:
  struct Shared {
    Shared() {
      spec = testing::steadyClip(kWidth, kHeight, 60, 1.0, 0.4, 0.2);
      spec.supersampling = 2;
      // Half way between two poses no input frame has the output's camera, so the picture must be
      // resampled.
      camera =
          geometry::slerp(testing::trueRotation(spec, 30), testing::trueRotation(spec, 31), 0.5);
      direct = std::make_unique<image::Image<float, 3>>(
          testing::renderDirect(camera, kFocalLength, kWidth, kHeight, spec.supersampling));
      const std::vector<char> covered =
          testing::coveredPixels(spec, camera, kFocalLength, kWidth, kHeight);
      // The last argument chooses the side: 1 for covered pixels, 0 for uncovered ones. Erosion
      // leaves the pixels along the border in neither mask, as they may mix both.
      inside = testing::erodedMask(covered, kWidth, kHeight, 1);
      outside = testing::erodedMask(covered, kWidth, kHeight, 0);
      clip = testing::makeInputClip(testing::renderPlanarFrames(spec),
                                    testing::trueRenderCameraMove(spec));
    }
    testing::NodalClipSpec spec;
    Quaternion camera;
    std::unique_ptr<image::Image<float, 3>> direct;
    std::vector<char> inside;
    std::vector<char> outside;
    std::shared_ptr<InputClip> clip;
  };

  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr double kFocalLength = 1.5;

  // googletest makes a new fixture object for each parameter, so the costly data hangs on a static
  // pointer instead of a member.
  static void SetUpTestSuite() { sShared = new Shared; }
  static void TearDownTestSuite() {
    delete sShared;
    sShared = nullptr;
  }

  static Shared* sShared;
};

Accuracy::Shared* Accuracy::sShared = nullptr;

TEST_P(Accuracy, CloseToADirectRenderInsideAndTheBackgroundOutside) {
  const Shared& shared = *sShared;
  const BackgroundToolset toolset = toolsetOf(GetParam(), 4);
  const image::Image<float, 3> image =
      renderOne(shared.clip,
                RenderCamera(Camera(kWidth, kHeight, 1.0),
                             {OutputFrame(31, shared.camera, kFocalLength, true)}),
                toolset);
  const testing::ImageError error =
      testing::compareImages(image.view(), shared.direct->view(), shared.inside);
  // Of 307200 pixels about two thirds must be compared, so that a nearly empty mask cannot pass.
  EXPECT_GT(error.mPixels, 200000);
  // The mean may be off by one step of 8 bits. For a peak of 1, 40 dB is a root mean square error
  // of 0.01, about 2.5 such steps, which also limits larger local errors.
  EXPECT_LE(error.mMeanAbsolute, 1.0 / 255.0) << toolset.mStrategy.mName;
  EXPECT_GE(error.mPsnr, 40.0) << toolset.mStrategy.mName;
  int outside = 0;
  int wrong = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    if (!shared.outside[static_cast<std::size_t>(i)]) continue;
    ++outside;
    // Adds 1 for a pixel however many of its channels differ. Exact comparison works because an
    // uncovered pixel must keep the background colour untouched.
    wrong += image.view().plane(0)[i] != 0.2f || image.view().plane(1)[i] != 0.7f ||
             image.view().plane(2)[i] != 0.1f;
  }
  EXPECT_GT(outside, 1000);
  EXPECT_EQ(0, wrong) << toolset.mStrategy.mName;
}

INSTANTIATE_TEST_SUITE_P(BackgroundMethods, Accuracy, ::testing::Values(1, 3, 2, 5, 6), methodName);

// Frames whose rows turn by their share of 0.3 degrees from the top row to the bottom one,
// rendered with the true rolling-shutter models and without.
TEST(RollingShutter, TrueModelsBringTheRenderCloserToTheTruth) {
  const int width = 320;
  const int height = 240;
  const testing::NodalClipSpec spec = testing::steadyClip(width, height, 12, 1.5, 0.3);
  const testing::Direction axis{0.0, 1.0, 0.0};
  // In radians, about 0.00524. With a 53-degree lens and 320 pixels that is 160 × 2 × 0.00524,
  // about 1.7 pixels of shift between the top and bottom rows.
  const double turn = 0.3 * M_PI / 180.0;
  std::vector<image::Image<float, 3>> frames;
  std::vector<Frame> modelled;
  const double aspect = static_cast<double>(width) / height;
  for (int k = 0; k < 12; ++k) {
    frames.push_back(
        testing::toPlanarImage(width, height, testing::renderTurnedRowsFrame(spec, k, axis, turn)));
    analyser::RollingShutterRotation model(aspect, 8);
    // Must have the same axis and angle as the rendered rows, or the model would not undo their
    // turn.
    model.distributeRotation(Quaternion(Point3<double>(0, 1, 0), turn));
    modelled.emplace_back(testing::trueRotation(spec, k), spec.poses[k].focalLength, model);
  }
  const Quaternion camera = testing::trueRotation(spec, 6);
  const double focalLength = spec.poses[6].focalLength;
  // The truth has one camera for all rows, so any row shift left in a render counts as error.
  const image::Image<float, 3> direct =
      testing::renderDirect(camera, focalLength, width, height, 1);
  const std::vector<char> inside = testing::erodedMask(
      testing::coveredPixels(spec, camera, focalLength, width, height), width, height, 1);
  const RenderCamera renderCamera(Camera(width, height, 1.0),
                                  {OutputFrame(7, camera, focalLength, true)});
  double errors[2];
  for (const bool withModels : {true, false}) {
    std::vector<image::Image<float, 3>> copies;
    // Both rounds need the frames, and makeInputClip is given its vector by move.
    for (const auto& frame : frames) copies.emplace_back(frame.view());
    auto clip =
        testing::makeInputClip(std::move(copies), withModels ? CameraMove<Frame>(modelled)
                                                             : testing::trueRenderCameraMove(spec));
    // Index 0 holds the error with models, 1 without. Nearest takes each pixel from one frame, so
    // no averaging blurs the shift. The temporary image lives until the whole expression ends,
    // which keeps its view valid during the comparison.
    errors[withModels ? 0 : 1] =
        testing::compareImages(renderOne(clip, renderCamera, toolsetOf(1, 4)).view(), direct.view(),
                               inside)
            .mMeanAbsolute;
  }
  // An error of 0.002 with models, for example, needs at least 0.006 without.
  EXPECT_LE(3.0 * errors[0], errors[1]) << "with models " << errors[0] << ", without " << errors[1];
}

}  // namespace
}  // namespace marquelle::core::render
