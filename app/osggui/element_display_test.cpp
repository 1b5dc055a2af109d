// Display test: elements and their renditions drawn on Xvfb under the toolkit's pixel camera.

#include "app/osggui/element.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QPixmap>
#include <QImage>
#include <osg/Image>

#include "app/osggui/active.h"
#include "app/osggui/event_handler.h"
#include "app/osggui/event_sink.h"
#include "app/osggui/image.h"
#include "app/osggui/named_colours.h"
#include "app/osggui/simple_rendition.h"
#include "app/qosgutil/qimage_conversion.h"
#include "testing/display.h"
#include "testing/scene_view.h"

namespace marquelle::app::osggui {
namespace {

using testing::kRenderedColour;
using testing::regionHasColour;

// Screen rows run downwards from the top, scene y upwards from the bottom.
QRect onScreen(int x, int y, int width, int height) {
  return QRect(x, testing::PixelSceneView::kHeight - y - height, width, height);
}

TEST(ElementOnScreen, ARectangleRenditionFillsTheElementAndQtItemsDrawOnTop) {
  testing::PixelSceneView shown;
  ASSERT_TRUE(shown.isShown());
  osg::ref_ptr<Element> element = new Element(100.0f, 50.0f, 300.0f, 200.0f);
  element->addRendition(new RectangleRendition(getNamedColour("red"), GL_QUADS, 1.0f, 0, 0, 1, 1),
                        true);
  shown.root().addChild(element.get());
  const QImage picture = shown.drawAndGrab();
  testing::saveScreenshot(picture, "red element");
  const QRect area = onScreen(100, 50, 300, 200);
  ASSERT_EQ(QRect(100, 230, 300, 200), area);
  EXPECT_TRUE(regionHasColour(picture, area, Qt::red, kRenderedColour));
  EXPECT_TRUE(testing::colourOnlyInside(picture, area, Qt::red, kRenderedColour));
  EXPECT_TRUE(regionHasColour(picture, QRect(0, 0, 640, 230), QColor(51, 51, 51), kRenderedColour));

  // A Qt item in the same scene shows its own colour over the scene graph's picture.
  auto* item = new QGraphicsRectItem(150, 260, 60, 40);
  item->setBrush(Qt::blue);
  item->setPen(Qt::NoPen);
  shown.scene().addItem(item);
  const QImage withItem = shown.drawAndGrab();
  testing::saveScreenshot(withItem, "red element under a blue item");
  EXPECT_TRUE(regionHasColour(withItem, QRect(150, 260, 60, 40), Qt::blue, kRenderedColour));
  EXPECT_TRUE(regionHasColour(withItem, QRect(220, 240, 170, 180), Qt::red, kRenderedColour));
}

TEST(ElementOnScreen, ATextureFromAQtImageIsUpright) {
  testing::PixelSceneView shown;
  ASSERT_TRUE(shown.isShown());
  // Red top left, green top right, blue bottom left, white bottom right; Qt's origin is top left.
  QImage quadrants(64, 64, QImage::Format_RGB32);
  quadrants.fill(Qt::white);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (y < 32) quadrants.setPixel(x, y, x < 32 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
      else if (x < 32) quadrants.setPixel(x, y, qRgb(0, 0, 255));
    }
  }
  osg::ref_ptr<osg::Image> image = new osg::Image;
  qosgutil::setImageFromQImage(quadrants, image.get());
  osg::ref_ptr<Element> element = new Element(20.0f, 30.0f, 200.0f, 200.0f);
  element->addRendition(
      new RectangleRendition(getNamedColour("white"), TextureInfo(image.get()), 0, 0, 1, 1), true);
  shown.root().addChild(element.get());
  // Qt draws its own picture with a texture of its own between the scene graph's frames.
  QPixmap yellow(32, 32);
  yellow.fill(Qt::yellow);
  shown.scene().addPixmap(yellow)->setPos(400, 40);
  ASSERT_FALSE(shown.drawAndGrab().isNull());
  const QImage picture = shown.drawAndGrab();
  testing::saveScreenshot(picture, "quadrants");
  EXPECT_TRUE(regionHasColour(picture, QRect(400, 40, 32, 32), Qt::yellow, kRenderedColour));
  // Quarters of the element, less a margin where the filter blends neighbouring colours.
  const auto quarter = [](int column, int row) {
    return onScreen(20 + 100 * column + 10, 30 + 100 * row + 10, 80, 80);
  };
  EXPECT_TRUE(regionHasColour(picture, quarter(0, 1), Qt::red, kRenderedColour));
  EXPECT_TRUE(regionHasColour(picture, quarter(1, 1), Qt::green, kRenderedColour));
  EXPECT_TRUE(regionHasColour(picture, quarter(0, 0), Qt::blue, kRenderedColour));
  EXPECT_TRUE(regionHasColour(picture, quarter(1, 0), Qt::white, kRenderedColour));
}

// A picture of one colour, as a decoder hands over a frame.
osg::ref_ptr<osg::Image> flatPicture(int width, int height, GLenum format, const QColor& colour) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(width, height, 1, format, GL_UNSIGNED_BYTE);
  const unsigned int channels = osg::Image::computeNumComponents(format);
  const unsigned char rgba[4] = {static_cast<unsigned char>(colour.red()),
                                 static_cast<unsigned char>(colour.green()),
                                 static_cast<unsigned char>(colour.blue()), 255};
  unsigned char* pixel = image->data();
  for (int p = 0; p < width * height; ++p, pixel += channels)
    std::copy(rgba, rgba + channels, pixel);
  return image;
}

TEST(ElementOnScreen, APictureOfTheSameSizeAndFormatKeepsTheTextureObjectAndShowsItsPixels) {
  testing::PixelSceneView shown;
  ASSERT_TRUE(shown.isShown());
  osg::ref_ptr<Image> element =
      new Image(0.0f, 0.0f, flatPicture(320, 240, GL_RGB, Qt::red).get(), 1.0f);
  shown.root().addChild(element.get());
  ASSERT_FALSE(shown.drawAndGrab().isNull());
  const unsigned int context =
      shown.scene().getCamera()->getGraphicsContext()->getState()->getContextID();
  osg::Texture2D* texture = element->getTexture();
  // Held, so that a new object cannot take the old one's address.
  const osg::ref_ptr<osg::Texture::TextureObject> first = texture->getTextureObject(context);
  ASSERT_NE(nullptr, first.get());
  const GLuint name = first->id();
  const QRect picture = onScreen(0, 0, 320, 240);

  // A player's next frame: only the pixels are loaded, into the same texture object.
  element->setImage(flatPicture(320, 240, GL_RGB, Qt::green).get(), 1.0f);
  EXPECT_EQ(first.get(), texture->getTextureObject(context));
  QImage grab = shown.drawAndGrab();
  testing::saveScreenshot(grab, "same size");
  EXPECT_EQ(first.get(), texture->getTextureObject(context));
  EXPECT_EQ(name, first->id());
  EXPECT_TRUE(regionHasColour(grab, picture, Qt::green, kRenderedColour));

  // Another format or size fills the texture anew, and shows.
  struct Case {
    const char* what;
    int width;
    int height;
    GLenum format;
    QColor colour;
  };
  for (const Case& c : {Case{"with alpha", 320, 240, GL_RGBA, Qt::blue},
                        Case{"smaller", 160, 120, GL_RGB, Qt::yellow},
                        Case{"larger", 400, 300, GL_RGB, Qt::cyan},
                        Case{"the same size again", 400, 300, GL_RGB, Qt::magenta}}) {
    SCOPED_TRACE(c.what);
    element->setImage(flatPicture(c.width, c.height, c.format, c.colour).get(), 1.0f);
    grab = shown.drawAndGrab();
    testing::saveScreenshot(grab, c.what);
    EXPECT_TRUE(regionHasColour(grab, onScreen(0, 0, c.width, c.height), c.colour,
                                kRenderedColour));
    EXPECT_TRUE(testing::colourOnlyInside(grab, onScreen(0, 0, c.width, c.height), c.colour,
                                          kRenderedColour));
  }
}

TEST(ElementOnScreen, APointerMovedWithNoButtonEntersAndLeavesElementsWithNoQtItemInTheScene) {
  testing::PixelSceneView shown;
  ASSERT_TRUE(shown.isShown());
  osg::ref_ptr<EventHandler> handler =
      new EventHandler(&shown.scene(), shown.scene().getCamera());
  shown.scene().addEventHandler(handler.get());
  // Two elements that log what they see; on the screen A spans rows 230 to 429 and B rows 30
  // to 179.
  std::vector<std::string> log;
  const struct {
    const char* name;
    QRect area;  // x, y from the bottom, width, height
    const char* colour;
  } elements[] = {{"A", QRect(100, 50, 300, 200), "red"}, {"B", QRect(450, 300, 150, 150), "blue"}};
  for (const auto& shape : elements) {
    osg::ref_ptr<Active> element = new Active(static_cast<float>(shape.area.x()),
                                              static_cast<float>(shape.area.y()));
    element->setSize(shape.area.width(), shape.area.height());
    element->addRendition(
        new RectangleRendition(getNamedColour(shape.colour), GL_QUADS, 1.0f, 0, 0, 1, 1), true);
    osg::ref_ptr<EventSink> sink = new EventSink;
    const std::pair<int, const char*> types[] = {
        {Event::ENTER, "enter"}, {osgGA::GUIEventAdapter::MOVE, "move"}, {Event::LEAVE, "leave"}};
    for (const auto& [type, what] : types) {
      sink->setHandler(type, [&log, entry = std::string(shape.name) + " " + what](
                                 Active*, const Event&) {
        log.push_back(entry);
        return EventSink::Result();
      });
    }
    element->setEventSink(sink.get());
    shown.root().addChild(element.get());
  }
  ASSERT_FALSE(shown.drawAndGrab().isNull());

  // Onto A, along it, and over to B. The window system may report a move once more.
  const QPoint steps[] = {QPoint(200, 300), QPoint(210, 310), QPoint(500, 100)};
  QImage onA;
  for (const QPoint& at : steps) {
    testing::movePointerTo(shown.viewport(), at);
    const QImage grab = shown.drawAndGrab();
    ASSERT_FALSE(grab.isNull());
    if (onA.isNull()) onA = grab;
  }
  testing::saveScreenshot(onA, "pointer on A");
  log.erase(std::unique(log.begin(), log.end()), log.end());
  EXPECT_EQ((std::vector<std::string>{"A enter", "A move", "A leave", "B enter", "B move"}), log);
  EXPECT_TRUE(regionHasColour(onA, onScreen(100, 50, 300, 200), Qt::red, kRenderedColour));
}

}  // namespace
}  // namespace marquelle::app::osggui
