// Display test: a textured rendition given a new picture every frame, as a playing clip gives
// it, keeps the memory of the process flat once the first frames have been drawn.

#include <gtest/gtest.h>

#include <osg/Image>
#include <osg/StateSet>

#include "app/osggui/element.h"
#include "app/osggui/named_colours.h"
#include "app/osggui/simple_rendition.h"
#include "app/osggui/textures.h"
#include "testing/display.h"
#include "testing/scene_view.h"

namespace marquelle::app::osggui {
namespace {

constexpr int kImageWidth = 320;
constexpr int kImageHeight = 240;

// A new picture of one grey level, as a decoder would hand over a frame.
osg::ref_ptr<osg::Image> makeFrame(unsigned char level) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(kImageWidth, kImageHeight, 1, GL_RGB, GL_UNSIGNED_BYTE);
  std::fill(image->data(), image->data() + image->getTotalSizeInBytes(), level);
  return image;
}

TEST(TexturedRenditionOnScreen, ANewPictureEveryFrameKeepsTheResidentSetFlat) {
  testing::PixelSceneView shown(kImageWidth, kImageHeight);
  ASSERT_TRUE(shown.isShown());
  osg::ref_ptr<osg::Image> first = makeFrame(0);
  osg::ref_ptr<Element> element = new Element(0.0f, 0.0f, 320.0f, 240.0f);
  osg::ref_ptr<RectangleRendition> picture =
      new RectangleRendition(getNamedColour("white"), TextureInfo(first.get()), 0, 0, 1, 1);
  element->addRendition(picture.get(), true);
  shown.root().addChild(element.get());
  osg::StateSet* textureState = picture->getChild(0)->getOrCreateStateSet();

  // Keeping each picture would grow the resident set by 300 x 230 kB = 69 MB.
  EXPECT_TRUE(testing::residentSetStaysFlat([&](int i) {
    const osg::ref_ptr<osg::Image> frame = makeFrame(static_cast<unsigned char>(i % 200));
    Textures::apply(textureState, frame.get(), Textures::getDefaultBorderColour());
    return testing::drawFrame(shown.viewport(), shown.scene());
  }));

  // The last picture is the one shown (grey 149 of frame 349).
  const QImage grab = testing::grabFromScreen(shown.viewport());
  testing::saveScreenshot(grab, "last frame");
  EXPECT_TRUE(testing::regionHasColour(grab, QRect(10, 10, 300, 220), QColor(149, 149, 149),
                                       testing::kRenderedColour));
}

}  // namespace
}  // namespace marquelle::app::osggui
