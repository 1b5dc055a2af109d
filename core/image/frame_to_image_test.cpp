#include "core/image/frame_to_image.h"

#include <gtest/gtest.h>

namespace marquelle::core::image {
namespace {

TEST(FrameToImage, CornersAndCentreLandOnThePixelGrid) {
  struct Case {
    int width, height;
    double pixelAspect;
  };
  for (const Case& c : {Case{320, 240, 1.0}, Case{1920, 1080, 1.0}, Case{720, 576, 16.0 / 15.0},
                        Case{7, 5, 0.9}}) {
    const FrameToImage mapping(c.width, c.height, c.pixelAspect);
    const double a = c.pixelAspect * c.width / c.height;
    EXPECT_DOUBLE_EQ(a, mapping.getFrameAspectRatio());
    EXPECT_EQ(c.pixelAspect, mapping.getPixelAspectRatio());
    // The top-left corner of the frame (+1, +1/a) is the outer corner of pixel (0, 0).
    const geometry::Point2<double> topLeft = mapping.map(1.0, 1.0 / a);
    EXPECT_NEAR(-0.5, topLeft.mX, 1e-12) << mapping;
    EXPECT_NEAR(-0.5, topLeft.mY, 1e-12) << mapping;
    const geometry::Point2<double> bottomRight = mapping.map(-1.0, -1.0 / a);
    EXPECT_NEAR(c.width - 0.5, bottomRight.mX, 1e-9) << mapping;
    EXPECT_NEAR(c.height - 0.5, bottomRight.mY, 1e-9) << mapping;
    const geometry::Point2<double> centre = mapping.map(0.0, 0.0);
    EXPECT_EQ((c.width - 1) / 2.0, centre.mX);
    EXPECT_EQ((c.height - 1) / 2.0, centre.mY);
    // Half a unit to the left and up: a quarter of the width left of the centre, and the same
    // distance in pixels of height scaled by the pixel aspect.
    const geometry::Point2<double> upLeft = mapping.map(0.5, 0.25);
    EXPECT_NEAR((c.width - 1) / 2.0 - c.width / 4.0, upLeft.mX, 1e-9);
    EXPECT_NEAR((c.height - 1) / 2.0 - a * 0.25 * c.height / 2.0, upLeft.mY, 1e-9);
  }
}

TEST(FrameToImage, WithinFrameIsInclusiveAtTheEdges) {
  const FrameToImage mapping(400, 200, 1.0);  // a = 2: y within ±0.5
  struct Case {
    double x, y;
    bool inside;
  };
  for (const Case& c : {Case{0, 0, true}, Case{1, 0.5, true}, Case{-1, -0.5, true},
                        Case{1.0000001, 0, false}, Case{0, 0.5000001, false},
                        Case{0, -0.51, false}, Case{-1.5, 0, false}}) {
    EXPECT_EQ(c.inside, mapping.isWithinFrame({c.x, c.y})) << c.x << ", " << c.y;
  }
}

}  // namespace
}  // namespace marquelle::core::image
