/*
 * Tests the output image and progress reports of Renderer, and the pixel rays and sampling steps
 * of RendererBase. Two small subclasses make the base classes usable without a real render or
 * input clip. The sampling tests share a fixture whose image stores its own pixel coordinates as
 * colours, so the colour that reaches the ray group shows where the image was read. Expected
 * messages are compared as full texts, so a change of wording in the renderer needs the same
 * change here.
 */
#include "core/render/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/analyser/rolling_shutter_rotation.h"
#include "core/render/ray_groups.h"
#include "core/render/renderer_base.h"
#include "testing/exception_expectations.h"

namespace marquelle::core::render {
namespace {

using geometry::Point2;
using geometry::Point3;

// The stubs fill in the pure virtual methods so that the class can be instantiated, and the using
// declaration makes the protected sendReport callable from the tests.
class TestRenderer : public Renderer {
 public:
  using Renderer::Renderer;
  using Renderer::sendReport;
  void render() override {}
  bool renderFrame(int) override { return true; }
  bool renderLines(int, int, int) override { return true; }
};

class TestBase : public RendererBase {
 public:
  // A null clip is enough here because the tests call the ray and sampling methods, which do not
  // touch it; primeFrameCache would dereference it.
  explicit TestBase(const Camera& camera) : RendererBase(nullptr, camera) {}
};

TEST(RendererBase, PixelRaysThroughTheCameraGrid) {
  struct Case {
    int mWidth;
    int mHeight;
    double mAspect;
    int mX;
    int mY;
    Point3<double> mRay;
  };
  const double f = 1.75;
  // The corner rays stop short of 1 because they pass through pixel centres: u = 2 · 319.5 / 640 =
  // 0.9984375. With odd sizes a pixel lies exactly in the middle, (641 - 1) / 2 = 320, and its ray
  // points straight ahead.
  const std::vector<Case> cases = {
      {640, 480, 1.0, 0, 0, {0.9984375, 0.7484375, f}},
      {640, 480, 1.0, 639, 479, {-0.9984375, -0.7484375, f}},
      {641, 481, 1.0, 320, 240, {0.0, 0.0, f}},
      // A pixel aspect ratio of 2 halves v.
      {640, 480, 2.0, 0, 0, {0.9984375, 0.37421875, f}},
  };
  for (const Case& c : cases) {
    const TestBase base(Camera(c.mWidth, c.mHeight, c.mAspect));
    // The default quaternion leaves the ray unturned, so the expected values are plain (u, v, f).
    const OutputFrame frame(1, geometry::Quaternion(), f, true);
    std::vector<Point3<double>> rays;
    base.computePixelRays(frame, c.mX, c.mY, rays);
    ASSERT_EQ(1u, rays.size());
    EXPECT_NEAR(c.mRay.mX, rays[0].mX, 1e-12) << c.mWidth << " " << c.mX;
    EXPECT_NEAR(c.mRay.mY, rays[0].mY, 1e-12) << c.mWidth << " " << c.mY;
    EXPECT_DOUBLE_EQ(c.mRay.mZ, rays[0].mZ);
  }
  // The frame's rotation turns the ray: a quarter turn about y takes (u, v, f) to (f, v, -u).
  const TestBase base(Camera(640, 480, 1.0));
  // With the y axis as the axis of rotation, v passes through unchanged while u and f trade
  // places.
  const OutputFrame turned(1, geometry::Quaternion(Point3<double>(0, 1, 0), M_PI / 2), f, true);
  std::vector<Point3<double>> rays;
  base.computePixelRays(turned, 0, 0, rays);
  EXPECT_NEAR(f, rays[0].mX, 1e-12);
  EXPECT_NEAR(0.7484375, rays[0].mY, 1e-12);
  EXPECT_NEAR(-0.9984375, rays[0].mZ, 1e-12);
}

TEST(Renderer, OutputImageAndItsPixels) {
  TestRenderer renderer(Camera(4, 3, 1.0), nullptr);
  EXPECT_EQ(4, renderer.getImageView().width());
  EXPECT_EQ(3, renderer.getImageView().height());
  // Read before anything is written: a new image is all zeros.
  EXPECT_EQ(Colour{}, renderer.getPixel(3, 2));
  const Colour colour{{0.1f, 0.2f, 0.3f}};
  renderer.setPixel(3, 2, colour);
  EXPECT_EQ(colour, renderer.getPixel(3, 2));
  // Reads the third channel directly, at row 2 of a 4 pixel wide image: index 11.
  EXPECT_EQ(0.3f, renderer.getImageView().plane(2)[2 * 4 + 3]);
  // These points lie one step outside the 4 × 3 image, one past each of its four edges.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {4, 0}, {0, 3}, {0, -1}}) {
    testing::expectThrowsMessage([&] { renderer.setPixel(x, y, colour); },
                                 "invalid image coordinates");
  }
  // Zero and negative sizes, tried for the width and the height separately so that both halves of
  // the check are exercised.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 3}, {4, 0}, {-2, 3}, {4, -1}}) {
    testing::expectThrowsMessage([&] { TestRenderer(Camera(w, h, 1.0), nullptr); },
                                 "invalid image coordinates");
  }
}

TEST(Renderer, ProgressReports) {
  TestRenderer renderer(Camera(4, 3, 1.0), nullptr);
  // No callback: every report is answered true.
  EXPECT_TRUE(renderer.sendReport(3, false, 0, false));

  Renderer::ProgressReport report(12, renderer.getImageView(), true, 0, false);
  EXPECT_EQ("renderer progress: frame number 12 frame is complete yes scanline 0",
            report.toString());
  Renderer::ProgressReport copy(report);
  // Comparing addresses proves that the copy refers to the renderer's own view and not to a
  // duplicate.
  EXPECT_EQ(&renderer.getImageView(), &copy.mImageView);

  // Assignment copies the source's view into the view the target refers to.
  image::Image<float, 3> other(2, 2);
  image::ImageView<float, 3> held = other.view();
  // The target starts with values that all differ from the report's, so the checks below can pass
  // only if the assignment copied every one of them.
  Renderer::ProgressReport target(1, held, false, 7, true);
  target = report;
  EXPECT_EQ(12, target.mFrameIndex);
  EXPECT_TRUE(target.mFrameIsComplete);
  EXPECT_EQ(0, target.mScanline);
  EXPECT_FALSE(target.mIsFinal);
  EXPECT_EQ(4, held.width());
  // The view was copied, not the pixels: held now points at the renderer's planes, and its width
  // has gone from 2 to 4.
  EXPECT_EQ(renderer.getImageView().plane(0), held.plane(0));
  EXPECT_EQ("renderer progress: frame number 1 frame is complete no scanline 7",
            Renderer::ProgressReport(1, held, false, 7, true).toString());

  std::vector<std::string> seen;
  // The callback records the text before it answers, so the report for frame 2 is stored even
  // though its answer is false.
  TestRenderer answering(Camera(4, 3, 1.0), [&](Renderer::ProgressReport r) {
    seen.push_back(r.toString());
    return r.mFrameIndex != 2;
  });
  EXPECT_TRUE(answering.sendReport(1, true, 0, false));
  // The callback's false comes back unchanged to the caller.
  EXPECT_FALSE(answering.sendReport(2, false, 5, false));
  EXPECT_EQ((std::vector<std::string>{
                "renderer progress: frame number 1 frame is complete yes scanline 0",
                "renderer progress: frame number 2 frame is complete no scanline 5"}),
            seen);
}

// The sampling step over a 9 × 7 image whose pixel (x, y) holds (x, y, 0) / 10.
class SamplingStep : public ::testing::Test {
 protected:
  SamplingStep() : mImage(9, 7), mBase(Camera(9, 7, 1.0)), mMapping(9, 7, 1.0) {
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) {
        // Dividing by 10 keeps the values between 0 and 0.8, none of them negative, which the
        // sample helper relies on.
        mImage.view().plane(0)[y * 9 + x] = x / 10.0f;
        mImage.view().plane(1)[y * 9 + x] = y / 10.0f;
      }
    }
    // The direction given here is a placeholder, since the tests set their own before they sample.
    mRay.mRayGroup = std::make_unique<MeanRayGroup>(5, Point3<double>(0, 0, 1), 1, Colour{});
  }

  // The sample that the step gives the ray of the direction, if any.
  bool sample(const Point3<double>& direction, const Frame& frame, Colour& colour) {
    mRay.mRayGroup->mDirection = direction;
    // The image holds no negative value, so a first channel still at -1 after the step means that
    // no sample arrived. One group serves several calls within a test, so it is set and reset
    // before each step.
    mRay.mRayGroup->setColour(1, Colour{{-1, -1, -1}});
    mRay.mRayGroup->reset(1);
    // The return value is ignored because it is true for a miss as well.
    mBase.sampleFrame(mRay, mRegion, 1.0, frame, mMapping, mImage.view(), mSampling);
    colour = mRay.mRayGroup->getColour();
    return colour[0] >= 0.0f;
  }

  image::Image<float, 3> mImage;
  TestBase mBase;
  image::FrameToImage mMapping;
  image::SamplingConfig mSampling;
  geometry::region::Region mRegion;
  Renderer::Ray mRay;
};

TEST_F(SamplingStep, SamplesWhereTheRayMeetsTheFrame) {
  const Frame frame(geometry::Quaternion(), 2.0);
  Colour colour;
  // The frame centre: pixel (4, 3).
  ASSERT_TRUE(sample(Point3<double>(0, 0, 1), frame, colour));
  // The ray meets the frame's plane at (0, 0), which maps to the middle pixel, and the colour is
  // that pixel's coordinates divided by 10.
  EXPECT_FLOAT_EQ(0.4f, colour[0]);
  EXPECT_FLOAT_EQ(0.3f, colour[1]);
  // x = 2/9 · 4 to the left: pixel (0, 3).
  ASSERT_TRUE(sample(Point3<double>(8.0 / 9.0 / 2.0, 0, 1), frame, colour));
  EXPECT_NEAR(0.0, colour[0], 1e-6);
  // Behind the camera, and far outside the image: no sample.
  EXPECT_FALSE(sample(Point3<double>(0, 0, -1), frame, colour));
  // The frame point is 3 · 2 = 6 while the frame ends at 1; at 2/9 per pixel that is 27 pixels
  // from the centre.
  EXPECT_FALSE(sample(Point3<double>(3, 0, 1), frame, colour));
}

TEST_F(SamplingStep, TheRollingShutterModelCorrectsTheFramePoint) {
  analyser::RollingShutterRotation model(9.0 / 7.0, 4);
  // Gives the model a rotation of 0.2 radians about the y axis to spread, so that the corrected
  // point differs from the plain projection.
  model.distributeRotation(geometry::Quaternion(Point3<double>(0, 1, 0), 0.2));
  const Frame frame(geometry::Quaternion(), 2.0, model);
  const Point3<double> direction(0.1, -0.15, 1.0);
  Colour colour;
  ASSERT_TRUE(sample(direction, frame, colour));
  // This is the point the step itself hands to the model: the direction scaled by focal length
  // over z, 2 / 1, which makes (0.1, -0.15, 1) into (0.2, -0.3, 2).
  const Point3<double> corrected = model.correctPoint(Point3<double>(0.2, -0.3, 2.0));
  const Point2<double> expected = mMapping.map(Point2<double>(corrected.mX, corrected.mY));
  // The colours rise evenly across the image, so a value read between pixels still gives the
  // position divided by 10.
  EXPECT_NEAR(expected.mX / 10.0, colour[0], 1e-5);
  EXPECT_NEAR(expected.mY / 10.0, colour[1], 1e-5);
  // Without the model the point is the plain projection.
  ASSERT_TRUE(sample(direction, Frame(geometry::Quaternion(), 2.0), colour));
  // Plain projection: 0.2 is 0.9 pixels of 2/9, so x = 4 - 0.9 = 3.1 and the colour is about 0.31.
  EXPECT_NEAR(mMapping.map(Point2<double>(0.2, -0.3)).mX / 10.0, colour[0], 1e-5);
}

TEST_F(SamplingStep, TheCheckedStepNamesWhatFailed) {
  const Frame frame(geometry::Quaternion(), 2.0);
  // Takes the region as a parameter so that a case can choose whether an action is in the way. The
  // cases below follow the order of the checks in the step.
  auto checked = [&](const Point3<double>& direction, const geometry::region::Region& region) {
    mRay.mRayGroup->mDirection = direction;
    mBase.sampleFrameChecked(mRay, region, 1.0, frame, mMapping, mImage.view(), mSampling);
  };
  // A ray behind the camera has no frame point, so the message shows zeros.
  testing::expectThrowsMessage(
      [&] { checked(Point3<double>(0, 0, -1), mRegion); },
      "ray group uses input frame but does not intersect it, frame point: [ x:0, y:0]");
  // This ray points ahead but lands at 0.75 · 2 = 1.5, beyond the frame's edge at 1, and the
  // message shows the real point.
  testing::expectThrowsMessage(
      [&] { checked(Point3<double>(0.75, 0, 1), mRegion); },
      "ray group uses input frame but does not intersect it, frame point: [ x:1.5, y:0]");
  // The region covers image point (4, 3), where the straight ray lands.
  const geometry::region::Region action(geometry::Rectangle<int>(3, 2, 3, 3));
  testing::expectThrowsMessage(
      [&] { checked(Point3<double>(0, 0, 1), action); },
      "ray uses input frame but ray intersects action: frame point: [ x:0, y:0], image point: "
      "[ x:4, y:3]");
  image::SamplingConfig unknown;
  // The sampler refuses this method, so the last check fails although the ray meets the frame and
  // avoids the region.
  unknown.mMethod = 9;
  testing::expectThrowsMessage(
      [&] {
        // Calls the step directly because the helper passes the fixture's own sampling settings.
        mRay.mRayGroup->mDirection = Point3<double>(0.1, 0, 1);
        mBase.sampleFrameChecked(mRay, mRegion, 1.0, frame, mMapping, mImage.view(), unknown);
      },
      "ray uses input frame but sampler does not intersect it, frame point: [ x:0.2, y:0], image "
      "point: [ x:3.1, y:3]");
  // Clears the group so that the colour checked below comes from the one successful call.
  mRay.mRayGroup->setColour(1, Colour{});
  mRay.mRayGroup->reset(1);
  checked(Point3<double>(0, 0, 1), mRegion);
  EXPECT_FLOAT_EQ(0.4f, mRay.mRayGroup->getColour()[0]);
}

}  // namespace
}  // namespace marquelle::core::render
