#include "core/analyser/frame_shift.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/frame_rotation.h"
#include "core/image/image.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_frames.h"

namespace marquelle::core::analyser {
namespace {

using image::Image;

constexpr double kDegree = M_PI / 180.0;

// One frame of the synthetic panorama, larger than the crops taken from it.
Image<float, 3> panoramaFrame(int width, int height) {
  testing::NodalClipSpec spec = testing::makeSteadyClip(
      width, height, 1, testing::NodalPose{0.3, 0.1, 0.0, testing::focalLengthForFieldOfView(50)},
      0.0, 0.0, 0.0);
  spec.supersampling = 1;
  return testing::renderPlanarFrame(spec, 0);
}

Image<float, 3> uniformFrame(int width, int height, float value) {
  Image<float, 3> image(width, height);
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < width * height; ++i) image.view().plane(p)[i] = value;
  return image;
}

TEST(FrameShift, FindsTheDisplacementOfTheWholePicture) {
  struct Case {
    int width, height, dx, dy;
  };
  constexpr int kMargin = 200;
  const Image<float, 3> big = panoramaFrame(640 + 2 * kMargin, 480 + 2 * kMargin);
  for (const Case c : {Case{640, 480, 70, -40}, Case{640, 480, -150, 90}, Case{640, 480, 0, 0},
                       Case{320, 240, 70, -40}, Case{320, 240, -3, 5}, Case{400, 600, 41, 133}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " by " << c.dx << ", "
                                      << c.dy);
    // Content at (x, y) of the previous crop sits at (x + dx, y + dy) of the current one.
    const auto previous = big.view().subView(kMargin, kMargin, c.width, c.height);
    const auto current =
        big.view().subView(kMargin - c.dx, kMargin - c.dy, c.width, c.height);
    const std::optional<FrameShift> shift = estimateFrameShift(previous, current);
    ASSERT_TRUE(shift.has_value());
    EXPECT_NEAR(c.dx, shift->mX, 1.0);
    EXPECT_NEAR(c.dy, shift->mY, 1.0);
  }
}

TEST(FrameShift, UniformOrMismatchedFramesGiveNoEstimate) {
  const Image<float, 3> textured = panoramaFrame(320, 240);
  const Image<float, 3> grey = uniformFrame(320, 240, 0.4f);
  const Image<float, 3> black = uniformFrame(320, 240, 0.0f);
  const Image<float, 3> smaller = panoramaFrame(160, 120);
  const std::vector<std::pair<const Image<float, 3>*, const Image<float, 3>*>> pairs{
      {&grey, &grey}, {&textured, &grey}, {&black, &textured}, {&textured, &smaller}};
  for (const auto& [first, second] : pairs) {
    EXPECT_FALSE(estimateFrameShift(first->view(), second->view()).has_value())
        << first->width() << "x" << first->height() << " against " << second->width() << "x"
        << second->height();
  }
}

// The record made from a shift carries the middle of the shared picture onto its place in the
// current frame, at any focal length.
TEST(FrameShift, CandidateMapsTheSharedMiddleByTheShift) {
  struct Case {
    int width, height;
    double aspect, dx, dy, logLambda;
  };
  for (const Case c : {Case{640, 480, 1.0, 70, -40, std::log(2.75)},
                       Case{640, 480, 1.0, -320, 0, std::log(2.75)},
                       Case{1280, 720, 1.0, 0, 200, 3.6888794541139363},
                       Case{720, 576, 16.0 / 15.0, 100, 50, M_E},
                       Case{320, 240, 1.0, 0, 0, M_E}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " by " << c.dx << ", "
                                      << c.dy << " at log focal length " << c.logLambda);
    const SampleFrameTransform transform(c.width, c.height, c.aspect);
    const Parameters record = makeShiftCandidate(FrameShift{c.dx, c.dy}, transform, c.logLambda);
    EXPECT_EQ(c.logLambda, record.mLogLambda);
    EXPECT_EQ(1.0, record.mZoomFactor);
    const geometry::FrameRotation rotation(record);
    const geometry::Point2<double> centre((c.width - 1) / 2.0, (c.height - 1) / 2.0);
    const geometry::Point2<double> from(centre.mX - c.dx / 2, centre.mY - c.dy / 2);
    geometry::Point2<double> to;
    ASSERT_TRUE(transform.mapPoint(transform.toFrame(from), rotation, to));
    EXPECT_NEAR(centre.mX + c.dx / 2, to.mX, 1e-6);
    EXPECT_NEAR(centre.mY + c.dy / 2, to.mY, 1e-6);
  }
}

// Against the independent truth of the nodal clips: the shift measured between two frames of a
// fast pan, tilt or both gives a record close to the true turn at the true focal length.
TEST(FrameShift, CandidateOfAMeasuredShiftIsNearTheTrueTurn) {
  struct Case {
    double yaw, pitch;  // degrees per frame
  };
  for (const Case c : {Case{20, 0}, Case{-12, 0}, Case{0, 8}, Case{8, -6}}) {
    SCOPED_TRACE(::testing::Message() << "yaw " << c.yaw << ", pitch " << c.pitch);
    testing::NodalClipSpec spec = testing::makeSteadyClip(
        320, 240, 2, testing::NodalPose{0.2, 0.05, 0.0, testing::focalLengthForFieldOfView(40)},
        c.yaw * kDegree, c.pitch * kDegree, 0.0);
    spec.supersampling = 1;
    const Image<float, 3> previous = testing::renderPlanarFrame(spec, 0);
    const Image<float, 3> current = testing::renderPlanarFrame(spec, 1);
    const std::optional<FrameShift> shift = estimateFrameShift(previous.view(), current.view());
    ASSERT_TRUE(shift.has_value());
    const SampleFrameTransform transform(spec.width, spec.height, spec.pixelAspect);
    const Parameters record =
        makeShiftCandidate(*shift, transform, std::log(spec.poses[0].focalLength));
    const double error =
        testing::rotationError(record.getQuaternion(), testing::trueTurn(spec, 0, 1));
    // A start inside the cost's basin, not a measurement: a tenth of the turn at most.
    EXPECT_LT(error / kDegree, 0.1 * std::hypot(c.yaw, c.pitch)) << *shift;
  }
}

TEST(FrameShift, GridReachesHalfTheFrameAroundItsCentre) {
  const SampleFrameTransform transform(640, 480, 1.0);
  const double logLambda = std::log(2.75);
  for (const int steps : {3, 5}) {
    SCOPED_TRACE(steps);
    const FrameShift centre{30, -20};
    const std::vector<Parameters> grid =
        makeShiftGridCandidates(centre, transform, logLambda, steps);
    ASSERT_EQ(static_cast<std::size_t>(steps * steps - 1), grid.size());
    std::set<std::pair<long, long>> shifts;
    double lowestX = 1e9, highestX = -1e9, lowestY = 1e9, highestY = -1e9;
    for (const Parameters& record : grid) {
      EXPECT_EQ(logLambda, record.mLogLambda);
      // The frame centre moves by about the record's shift.
      const geometry::FrameRotation rotation(record);
      geometry::Point2<double> to;
      ASSERT_TRUE(transform.mapPoint(transform.toFrame({319.5, 239.5}), rotation, to));
      const double sx = to.mX - 319.5;
      const double sy = to.mY - 239.5;
      shifts.insert({std::lround(sx), std::lround(sy)});
      lowestX = std::min(lowestX, sx);
      highestX = std::max(highestX, sx);
      lowestY = std::min(lowestY, sy);
      highestY = std::max(highestY, sy);
    }
    EXPECT_EQ(grid.size(), shifts.size());
    EXPECT_EQ(0u, shifts.count({30, -20}));
    // Half the frame to either side of the centre, up to the perspective of the turn.
    EXPECT_NEAR(30 - 320, lowestX, 30);
    EXPECT_NEAR(30 + 320, highestX, 30);
    EXPECT_NEAR(-20 - 240, lowestY, 30);
    EXPECT_NEAR(-20 + 240, highestY, 30);
  }
}

}  // namespace
}  // namespace marquelle::core::analyser
