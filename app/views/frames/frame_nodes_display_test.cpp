// Frame nodes drawn on Xvfb as the 3-D panel sees them: the eye at the origin looking along +z
// with +y up, a 60° vertical field of view on a 640 × 480 view; synthetic pictures, grabs saved.

#include "app/views/frames/frame_nodes.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <osg/Camera>

#include "testing/display.h"
#include "testing/picture_clip.h"
#include "testing/scene_view.h"

namespace marquelle::app::views {
namespace {

using testing::makePicture;
using testing::quadrantPicture;

const QColor kBackground(51, 51, 51);

osg::ref_ptr<osg::Image> flatPicture(int width, int height, unsigned char r, unsigned char g,
                                     unsigned char b) {
  osg::ref_ptr<osg::Image> image = makePicture(width, height, r);
  // Rewrites bytes 1 and 2 of each four-byte pixel, so the rows must be packed without padding;
  // bytes 0 and 3 stay as makePicture left them.
  for (int i = 0; i < width * height; ++i) {
    image->data()[4 * i + 1] = g;
    image->data()[4 * i + 2] = b;
  }
  return image;
}

class FrameNodesOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test draws into a view that
    // was not shown.
    ASSERT_TRUE(view.isShown());
    osg::Camera* camera = view.scene().getCamera();
    camera->setProjectionMatrixAsPerspective(60.0, 640.0 / 480.0, 0.1, 100.0);
    // Looking along +z with +y up puts world +x on the left of the screen, so a picture's left
    // edge has to lie at +x to appear unmirrored.
    camera->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1), osg::Vec3d(0, 1, 0));
  }

  // A frame node over a frame showing the picture, added to the scene.
  FramePtr show(FramePresentation& presentation, const osg::ref_ptr<osg::Image>& picture) {
    // Numbers run 0, 1, 2 in the order of showing; the depth function of the last test spreads its
    // frames by them.
    FramePtr frame = std::make_shared<Frame>(static_cast<int>(frames.size()), picture, 1.0);
    // The builder returns a group with reference count 0, so it is held here before anything else
    // touches it.
    osg::ref_ptr<osg::Group> node = createFrameNode(presentation, frame);
    frame->setNode(node.get());
    view.root().addChild(node.get());
    frames.push_back(frame);
    return frame;
  }

  QImage grab(const std::string& label) {
    const QImage picture = view.drawAndGrab();
    // ASSERT needs a void function, so a null grab is only recorded here and callers that read
    // pixels assert on it themselves.
    EXPECT_FALSE(picture.isNull());
    if (!picture.isNull()) testing::saveScreenshot(picture, label);
    return picture;
  }

  testing::PixelSceneView view;
  std::vector<FramePtr> frames;
};

// The first and last columns of the row that differ from the background.
std::pair<int, int> spanOfRow(const QImage& picture, int row) {
  return testing::columnsUnlike(picture, row, kBackground, 8);
}

TEST_F(FrameNodesOnScreen, AQuadrantFrameAtDepthThreeSpansItsWidthUnmirrored) {
  FramePresentation presentation;
  presentation.setDepth(3.0f);
  show(presentation, quadrantPicture());
  const QImage picture = grab("quadrants");
  ASSERT_FALSE(picture.isNull());
  // 2 units at depth 3 under a horizontal half-angle of atan(tan 30° · 4/3): 320 ± 138.6 px.
  const auto [first, last] = spanOfRow(picture, 200);
  EXPECT_NEAR(first, 320 - 139, 2);
  EXPECT_NEAR(last, 320 + 139, 2);
  // The samples keep clear of the centre lines x = 320 and y = 240. A mirrored picture would swap
  // red with green, an upside-down one red with blue.
  EXPECT_TRUE(testing::regionHasColour(picture, QRect(200, 150, 100, 70), Qt::red, testing::kRenderedColour));
  EXPECT_TRUE(testing::regionHasColour(picture, QRect(340, 150, 100, 70), Qt::green, testing::kRenderedColour));
  EXPECT_TRUE(testing::regionHasColour(picture, QRect(200, 260, 100, 70), Qt::blue, testing::kRenderedColour));
  EXPECT_TRUE(testing::regionHasColour(picture, QRect(340, 260, 100, 70), Qt::white, testing::kRenderedColour));
  EXPECT_TRUE(testing::regionHasColour(picture, QRect(0, 0, 170, 480), kBackground, testing::kRenderedColour));
}

TEST_F(FrameNodesOnScreen, AFrameFartherAwayIsHiddenBehindANearerOne) {
  FramePresentation near;
  near.setDepth(3.0f);
  FramePresentation far;
  far.setDepth(5.0f);
  show(near, flatPicture(320, 240, 0, 0, 255));
  // Added last, so only its depth keeps it behind.
  show(far, flatPicture(320, 240, 255, 255, 0));
  const QImage picture = grab("behind");
  ASSERT_FALSE(picture.isNull());
  // At depth 5 a unit is about 83 px, so the yellow frame spans about 237 to 403 across, inside
  // the blue one's 181 to 459. Any yellow pixel therefore means that the depth test failed.
  EXPECT_EQ(testing::countPixelsNear(picture, picture.rect(), Qt::yellow, 40), 0);
  EXPECT_TRUE(testing::regionHasColour(picture, QRect(200, 150, 240, 180), Qt::blue, testing::kRenderedColour));
}

TEST_F(FrameNodesOnScreen, StyleThreeDrawsARedBorderRoundThePicture) {
  FramePresentation presentation;
  presentation.setDepth(3.0f);
  int style = 2;
  // The style is captured by reference, so the second grab shows the change without a rebuild by
  // the test.
  presentation.setDrawStyleFunction([&](FramePtr) { return style; });
  show(presentation, flatPicture(320, 240, 0, 0, 255));
  const QImage before = grab("style2");
  ASSERT_FALSE(before.isNull());
  // Ten columns around the picture's left edge at about x = 181, on rows that stay inside its
  // height of about 136 to 344.
  const QRect leftEdge(176, 160, 10, 160);
  EXPECT_EQ(testing::countPixelsNear(before, leftEdge, Qt::red, 60), 0);
  style = 3;
  const QImage after = grab("style3");
  ASSERT_FALSE(after.isNull());
  // A line 3 pixels wide down the left edge, 160 rows of it.
  EXPECT_GE(testing::countPixelsNear(after, leftEdge, Qt::red, 60), 160 * 2);
  EXPECT_GE(testing::countPixelsNear(after, QRect(454, 160, 10, 160), Qt::red, 60), 160 * 2);
  EXPECT_TRUE(testing::regionHasColour(after, QRect(220, 180, 200, 120), Qt::blue, testing::kRenderedColour));
}

TEST_F(FrameNodesOnScreen, HalfOpacityMixesThePictureHalfwayWithTheBackground) {
  FramePresentation presentation;
  presentation.setDepth(3.0f);
  float opacity = 1.0f;
  presentation.setOpacityFunction([&](FramePtr) { return opacity; });
  show(presentation, flatPicture(320, 240, 255, 255, 255));
  const QImage opaque = grab("opaque");
  ASSERT_FALSE(opaque.isNull());
  EXPECT_TRUE(testing::regionHasColour(opaque, QRect(220, 180, 200, 120), Qt::white, testing::kRenderedColour));
  opacity = 0.5f;
  const QImage half = grab("half");
  ASSERT_FALSE(half.isNull());
  EXPECT_TRUE(testing::regionHasColour(half, QRect(220, 180, 200, 120), QColor(153, 153, 153),
                                       testing::PixelTolerance{3, 0.0}));
}

TEST_F(FrameNodesOnScreen, TheResidentSetStaysFlatOverRedrawsOfChangingImages) {
  FramePresentation presentation;
  // 35 frames get depths from 3.0 to 6.4, no two alike, so their planes do not fight over the same
  // depth.
  presentation.setDepthFunction([](FramePtr frame) { return 3.0f + 0.1f * frame->getNumber(); });
  for (int i = 0; i < 35; ++i) show(presentation, flatPicture(64, 48, 0, 0, 255));
  EXPECT_TRUE(testing::residentSetStaysFlat([&](int i) {
    for (const FramePtr& frame : frames) {
      // The size stays 64 × 48, so each redraw replaces textures instead of rebuilding geometry.
      // Old images or textures that were kept would show up as growth.
      frame->setImage(flatPicture(64, 48, static_cast<unsigned char>(i), 0, 255));
    }
    return testing::drawFrame(view.viewport(), view.scene());
  }));
  grab("after");
}

}  // namespace
}  // namespace marquelle::app::views
