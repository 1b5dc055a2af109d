#include "testing/true_camera_move.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/clip/analysis_results.h"
#include "core/geometry/point3.h"
#include "core/render/background_render.h"
#include "core/render/blend_strategies.h"
#include "core/render/camera_move.h"
#include "core/render/ray_group_factory.h"
#include "testing/render_clips.h"
#include "testing/render_recorder.h"

namespace marquelle::testing {
namespace {

// The camera-space direction of pixel (px, py), from the frame-coordinate rule of nodal_clip.h.
core::geometry::Point3<double> cameraDirection(const NodalClipSpec& spec, int frame, double px,
                                               double py) {
  const double x = -2.0 * (px - (spec.width - 1) / 2.0) / spec.width;
  const double y = -2.0 * (py - (spec.height - 1) / 2.0) / (spec.width * spec.pixelAspect);
  return core::geometry::Point3<double>(x, y, spec.poses[frame].focalLength).normalised();
}

TEST(TrueCameraMove, RotationTakesEveryPixelsRayToTheDirectionTheClipFilms) {
  struct Case {
    NodalPose start;
    double yawStep, pitchStep, rollStep, zoom;
    double pixelAspect;
  };
  const Case cases[] = {
      {{0.0, 0.0, 0.0, 2.0}, 0.0, 0.0, 0.0, 1.0, 1.0},
      {{0.3, -0.2, 0.1, 1.5}, 0.05, 0.02, -0.01, 1.02, 1.0},
      {{-2.5, 0.6, -0.4, 3.0}, -0.1, 0.03, 0.07, 0.97, 1.1},
  };
  for (const Case& c : cases) {
    NodalClipSpec spec =
        makeSteadyClip(64, 48, 4, c.start, c.yawStep, c.pitchStep, c.rollStep, c.zoom);
    spec.pixelAspect = c.pixelAspect;
    const std::vector<core::analyser::InterFrameRotation> records = trueFrameRotations(spec);
    ASSERT_EQ(4u, records.size());
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(1, records[k].mFrameNumber1);
      EXPECT_EQ(k + 1, records[k].mFrameNumber2);
      EXPECT_EQ(spec.poses[k].focalLength, records[k].mLens.mFocalLength);
      EXPECT_NEAR(1.0, records[k].mRotation.norm(), 1e-14);
      for (const auto& pixel : {std::array<double, 2>{0, 0}, {63, 0}, {31.5, 23.5}, {10, 40}}) {
        const Direction world = pixelToWorld(spec, k, pixel[0], pixel[1]);
        const core::geometry::Point3<double> turned =
            records[k].mRotation.rotate(cameraDirection(spec, k, pixel[0], pixel[1]));
        EXPECT_NEAR(world[0], turned.mX, 1e-12) << "frame " << k;
        EXPECT_NEAR(world[1], turned.mY, 1e-12) << "frame " << k;
        EXPECT_NEAR(world[2], turned.mZ, 1e-12) << "frame " << k;
      }
    }
  }
}

TEST(TrueCameraMove, MoveOffsetIsTheTurnBetweenTwoMovesWorlds) {
  const NodalClipSpec spec =
      makeSteadyClip(64, 48, 12, {0.1, 0.05, 0.0, 2.0}, 0.02, 0.005, 0.002);
  std::vector<core::geometry::Quaternion> truth;
  for (int k = 0; k < 12; ++k) truth.push_back(trueRotation(spec, k));
  const core::geometry::Quaternion offset(core::geometry::Point3<double>(0.3, -1.0, 0.2), 0.004);
  std::vector<core::geometry::Quaternion> turned;
  for (const core::geometry::Quaternion& q : truth) turned.push_back(q * offset);
  const core::geometry::Quaternion found = moveOffset(truth, turned);
  EXPECT_NEAR(0.0, (found.inverse() * offset).getHalfAngle(), 1e-12);
  for (std::size_t k = 0; k < truth.size(); ++k) {
    const core::geometry::Point3<double> ray(0.2, -0.1, 2.0);
    const core::geometry::Point3<double> a = (truth[k] * found).rotate(ray);
    const core::geometry::Point3<double> b = turned[k].rotate(ray);
    EXPECT_NEAR(0.0, (a - b).length(), 1e-12) << "frame " << k;
  }
  EXPECT_NEAR(0.0, moveOffset(truth, truth).getHalfAngle(), 1e-15);
  const core::geometry::Point3<double> w(1e-3, -2e-3, 5e-4);
  const core::geometry::Point3<double> back = rotationVector(fromRotationVector(w));
  EXPECT_NEAR(0.0, (back - w).length(), 1e-15);
}

// The Median plate of a detailed clip through a measured move against the plate through the true
// move, both against the scene seen directly, as the clip pipeline benchmark measures an analysis:
//  - a move measured at a focal length 1% long (each pair's image motion kept, every turn measured
//    short, as an analysis whose focal length is off gives it) is as good as the truth through the
//    camera cameraInMove gives, while through the true move's own camera its plate shows another
//    view (turned by the drift of the turns up to the middle frame, magnified by the focal error);
//  - a move whose frames disagree with one another (every other frame tilted by 0.6 pixel) stays
//    worse through that camera: the measure removes what no use of the plate sees, and no more.
TEST(TrueCameraMove, CameraInMoveSeesThroughAMeasuredMoveWhatTheTrueMoveShows) {
  constexpr int kWidth = 320;
  constexpr int kHeight = 180;
  constexpr int kFrames = 16;
  NodalPose start;
  start.focalLength = focalLengthForFieldOfView(50.0);
  NodalClipSpec spec = makeDetailedClip(
      makeSteadyClip(kWidth, kHeight, kFrames, start, 2.0 * M_PI / 180.0, 0.0, 0.0));
  spec.supersampling = 2;
  const double focalLength = spec.poses[0].focalLength;
  const std::vector<core::image::Image<float, 3>> frames = renderPlanarFrames(spec);

  core::clip::AnalysisResults truth;
  truth.update(trueSteps(spec), true, true);
  core::clip::AnalysisResults long1pct = truth;
  long1pct.setMeanFocalLength(1.01 * focalLength);
  std::vector<core::render::Frame> tilted;
  const double tilt = 0.6 / (0.5 * kWidth * focalLength);
  for (int k = 0; k < kFrames; ++k) {
    const core::geometry::Quaternion nod(core::geometry::Point3<double>(1, 0, 0),
                                         k % 2 == 0 ? tilt : 0.0);
    tilted.emplace_back(nod * trueRotation(spec, k), focalLength);
  }

  std::vector<core::geometry::Quaternion> trueFrames;
  truth.collectFrameRotations(trueFrames);
  const auto framesOf = [](const core::render::CameraMove<core::render::Frame>& move) {
    std::vector<core::geometry::Quaternion> rotations;
    for (const core::render::Frame& frame : move.getFrames()) rotations.push_back(frame.getRotation());
    return rotations;
  };
  const MoveCamera camera{
      core::geometry::slerp(trueFrames[kFrames / 2 - 1], trueFrames[kFrames / 2], 0.5),
      focalLength};
  const core::image::Image<float, 3> direct =
      renderDirect(camera.mRotation, focalLength, kWidth, kHeight, spec.supersampling,
                   spec.detailWavelength);
  const std::vector<char> everywhere(static_cast<std::size_t>(kWidth) * kHeight, 1);
  const auto plateError = [&](const core::render::CameraMove<core::render::Frame>& move,
                              const MoveCamera& view) {
    core::render::BackgroundToolset toolset;
    toolset.mStrategy = core::render::findBackgroundBlendStrategy(2, 0);
    toolset.mPerformanceConfig.mNumberOfThreads = 2;
    std::vector<core::image::Image<float, 3>> copies;
    for (const auto& frame : frames) copies.emplace_back(frame.view());
    Recorder recorder;
    core::render::BackgroundRender render(
        makeInputClip(std::move(copies), move),
        core::render::RenderCamera(
            core::render::Camera(kWidth, kHeight, 1.0),
            {core::render::OutputFrame(1, view.mRotation, view.mFocalLength, true)}),
        toolset, core::render::makeRayGroupFactory(toolset.mStrategy), recorder.callback());
    render.render();
    EXPECT_EQ(1u, recorder.mImages.size());
    if (recorder.mImages.empty()) return 1.0;
    return compareImages(recorder.mImages[0].view(), direct.view(), everywhere).mMeanAbsolute;
  };

  const core::render::CameraMove<core::render::Frame> trueMove(truth);
  const double trueError = plateError(trueMove, camera);
  ASSERT_GT(trueError, 0.0);

  const core::render::CameraMove<core::render::Frame> longMove(long1pct);
  const MoveCamera longCamera = cameraInMove(trueFrames, focalLength, framesOf(longMove),
                                             long1pct.getMeanFocalLength(), camera);
  EXPECT_NEAR(1.01 * focalLength, longCamera.mFocalLength, 1e-12);
  EXPECT_LT(plateError(longMove, longCamera) / trueError, 1.06);
  EXPECT_GT(plateError(longMove, camera) / trueError, 1.3);

  const core::render::CameraMove<core::render::Frame> tiltedMove(std::move(tilted));
  const MoveCamera tiltedCamera =
      cameraInMove(trueFrames, focalLength, framesOf(tiltedMove), focalLength, camera);
  EXPECT_GT(plateError(tiltedMove, tiltedCamera) / trueError, 1.15);
}

}  // namespace
}  // namespace marquelle::testing
