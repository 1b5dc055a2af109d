#include "testing/true_camera_move.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/geometry/point3.h"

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

}  // namespace
}  // namespace marquelle::testing
