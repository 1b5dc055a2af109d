// The frame selector's strip drawn on Xvfb as the dock shows it: an 800 × 120 view, an
// orthographic camera ±1.1 high looking along +z from z = −1, miniatures of a 100-frame clip
// scaled to the view's height, with their frame numbers and film-key icons; grabs saved.

#include "app/views/imagesequenceviewer/frame_selector.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/views/imagesequenceviewer/icon_decorator.h"
#include "app/views/imagesequenceviewer/text_decorator.h"
#include "app/views/view_resources.h"
#include "testing/display.h"
#include "testing/picture_clip.h"
#include "testing/scene_view.h"
#include "testing/wait.h"

namespace marquelle::app::views {
namespace {

const QColor kBackground(51, 51, 51);

class StripOnScreen : public ::testing::Test {
 protected:
  StripOnScreen() : view(800, 120) {}

  void SetUp() override {
    ASSERT_TRUE(view.isShown());
    initViewResources();
    osg::Camera* camera = view.scene().getCamera();
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    const double ratio = 800.0 / 120.0;
    camera->setProjectionMatrixAsOrtho(-1.1 * ratio, 1.1 * ratio, -1.1, 1.1, 0.1, 10);
    camera->setViewMatrixAsLookAt(osg::Vec3d(0, 0, -1), osg::Vec3d(0, 0, 1), osg::Vec3d(0, 1, 0));

    ImageSequenceViewer::Options options;
    options.placeholder = new osg::Image;
    options.placeholder->allocateImage(213, 120, 1, GL_ALPHA, GL_UNSIGNED_BYTE);
    std::fill_n(options.placeholder->data(), 213 * 120, 128);
    options.imageHeight = 120;
    selector = std::make_unique<FrameSelector>(&view.scene(), options, Qt::Horizontal);
    FrameSelector* strip = selector.get();
    selector->addDecorator(
        std::make_shared<FrameNumberDecorator>([strip] { return strip->getModel(); }, 1, 2, 0));
    selector->addDecorator(std::make_shared<PredicateIconDecorator>(
        ":/icons/frameselector/film_key.png", [strip](int n) { return strip->isKeyFrame(n); }, 1,
        0, 0));
  }

  void showClip() {
    selector->setClipModel(&clip);
    view.root().addChild(selector->getRoot().get());
  }

  bool allLoaded() {
    return testing::waitUntil([&] {
      for (const FramePtr& frame : selector->getMiniatures()) {
        if (frame->getImage() == selector->getImageForFrame(-1)) return false;
      }
      return true;
    });
  }

  QImage grab(const std::string& label) {
    // The first frame lays the strip out; the second draws what it laid out.
    view.drawAndGrab();
    const QImage picture = view.drawAndGrab();
    EXPECT_FALSE(picture.isNull());
    if (!picture.isNull()) testing::saveScreenshot(picture, label);
    return picture;
  }

  static testing::PictureClip::Settings clipSettings() {
    testing::PictureClip::Settings settings;
    settings.frameCount = 100;
    settings.width = 160;
    settings.height = 90;
    return settings;
  }

  testing::PixelSceneView view;
  testing::PictureClip clip{clipSettings()};
  std::unique_ptr<FrameSelector> selector;
};

// The columns of the row that are not background, as runs [first, last].
std::vector<std::pair<int, int>> runsOfRow(const QImage& picture, int row) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < picture.width(); ++x) {
    const bool drawn = !testing::isNearColour(picture.pixel(x, row), kBackground, 8);
    if (!drawn) continue;
    if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
    else runs.emplace_back(x, x);
  }
  return runs;
}

TEST_F(StripOnScreen, MiniaturesStandOneStepApartWithTheCurrentFrameOutlined) {
  showClip();
  ASSERT_TRUE(allLoaded());
  const QImage picture = grab("strip");
  ASSERT_FALSE(picture.isNull());
  // Miniature i is centred at x = 400 + 125.5 i (2.3 units of 800 / (2.2 · 800/120) px each),
  // 2 units = 109 px wide; frame 0 at the centre, later frames to the right.
  const auto runs = runsOfRow(picture, 60);
  // Frame 0 at the centre: the left half is empty, four miniatures fill the right.
  EXPECT_TRUE(testing::regionHasColour(picture, QRect(0, 0, 330, 120), kBackground,
                                       testing::kRenderedColour));
  ASSERT_GE(runs.size(), 4u);
  int i = 0;
  for (const auto& [first, last] : runs) {
    if (last - first < 100) continue;  // not a whole miniature (cut by the view's edge)
    const double centre = (first + last) / 2.0;
    const double expected = 400 + 125.45 * std::round((centre - 400) / 125.45);
    EXPECT_NEAR(expected, centre, 2.0) << "run " << first << " … " << last;
    EXPECT_NEAR(109, last - first + 1, 6);
    ++i;
  }
  EXPECT_EQ(i, 3) << "0, 1 and 2 whole, 3 cut by the edge";
  // The yellow outline round miniature 0, white label pixels below the miniatures (small
  // antialiased glyphs: light pixels, not pure white).
  EXPECT_GT(testing::countPixelsNear(picture, QRect(340, 20, 120, 80), Qt::yellow, 40), 50);
  EXPECT_EQ(0, testing::countPixelsNear(picture, QRect(470, 0, 330, 120), Qt::yellow, 40))
      << "only the current frame is outlined";
  for (const int centre : {400, 525, 651}) {
    EXPECT_GT(testing::countPixelsNear(picture, QRect(centre - 20, 92, 40, 28), Qt::white, 100), 3)
        << centre;
  }
  // The film-key icon on the key frames (even rows here) only, at their left on screen.
  const QColor amber(255, 196, 48);
  EXPECT_GT(testing::countPixelsNear(picture, QRect(340, 92, 30, 28), amber, 40), 3);
  EXPECT_EQ(0, testing::countPixelsNear(picture, QRect(465, 92, 30, 28), amber, 40));
  EXPECT_GT(testing::countPixelsNear(picture, QRect(591, 92, 30, 28), amber, 40), 3);
}

TEST_F(StripOnScreen, SelectedFramesAreOutlinedGreenAndTheCurrentOneWhite) {
  showClip();
  ASSERT_TRUE(allLoaded());
  QItemSelectionModel& selection = *selector->getSelectionModel();
  for (int row = 0; row < 100; ++row) selection.select(clip.index(row, 0), QItemSelectionModel::Select);
  const QImage picture = grab("all_selected");
  ASSERT_FALSE(picture.isNull());
  const QColor green(0, 255, 0);
  EXPECT_GT(testing::countPixelsNear(picture, QRect(470, 20, 120, 80), green, 40), 50);
  EXPECT_GT(testing::countPixelsNear(picture, QRect(340, 20, 120, 80), Qt::white, 40), 50);
  EXPECT_EQ(0, testing::countPixelsNear(picture, QRect(0, 0, 800, 120), Qt::yellow, 40));
}

TEST_F(StripOnScreen, RollingAlongALongClipKeepsTheResidentSetFlat) {
  testing::PictureClip::Settings settings = clipSettings();
  settings.frameCount = 1000;
  testing::PictureClip longClip(settings);
  selector->setClipModel(&longClip);
  view.root().addChild(selector->getRoot().get());
  osg::Camera* camera = view.scene().getCamera();
  // One frame on per drawn frame: the window moves every few frames, its leaving miniatures
  // renumbered and their images read again.
  EXPECT_TRUE(testing::residentSetStaysFlat([&](int i) {
    const osg::Vec3d centre(-2.3 * (10 + i), 0, 0);
    camera->setViewMatrixAsLookAt(centre - osg::Vec3d(0, 0, 1), centre + osg::Vec3d(0, 0, 1),
                                  osg::Vec3d(0, 1, 0));
    return testing::drawFrame(view.viewport(), view.scene());
  }));
  EXPECT_EQ(35u, selector->getMiniatures().size());
  EXPECT_LE(selector->getRoot()->asGroup()->getNumChildren(), 35u);
  const int first = selector->getMiniatures().front()->getNumber();
  EXPECT_GT(first, 300) << "the window followed the camera";
  selector->setClipModel(nullptr);
  EXPECT_FALSE(selector->hasFrameGetters());
}

}  // namespace
}  // namespace marquelle::app::views
