// Display test, run at several scale factors of the screen (QT_SCALE_FACTOR, as on a
// high-density screen): the scene graph's picture covers the whole view in device pixels, and a
// click reaches the element under the pointer.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>

#include "app/osggui/active.h"
#include "app/osggui/event_handler.h"
#include "app/osggui/event_sink.h"
#include "app/osggui/simple_rendition.h"
#include "testing/display.h"
#include "testing/scene_view.h"

namespace marquelle::app::osggui {
namespace {

using testing::PixelSceneView;

TEST(ScaledView, ThePictureCoversTheWholeViewAndAClickReachesTheElementUnderIt) {
  PixelSceneView shown;
  ASSERT_TRUE(shown.isShown());
  const qreal ratio = shown.viewport().devicePixelRatioF();
  ::testing::Test::RecordProperty("device_pixel_ratio", std::to_string(ratio));
  const QString asked = qEnvironmentVariable("QT_SCALE_FACTOR");
  if (!asked.isEmpty()) {
    EXPECT_DOUBLE_EQ(asked.toDouble(), ratio);
  }

  osg::ref_ptr<EventHandler> handler =
      new EventHandler(&shown.scene(), shown.scene().getCamera());
  shown.scene().addEventHandler(handler.get());
  // The view's four quarters, each an element of its own colour that logs the presses on it.
  const struct {
    const char* name;
    int column, row;  // from the left and from the top
    QColor colour;
  } quarters[] = {{"top left", 0, 0, Qt::red},
                  {"top right", 1, 0, Qt::green},
                  {"bottom left", 0, 1, Qt::blue},
                  {"bottom right", 1, 1, Qt::yellow}};
  constexpr int kHalfWidth = PixelSceneView::kWidth / 2;
  constexpr int kHalfHeight = PixelSceneView::kHeight / 2;
  std::vector<std::string> presses;
  for (const auto& quarter : quarters) {
    osg::ref_ptr<Active> element = new Active(static_cast<float>(quarter.column * kHalfWidth),
                                              static_cast<float>((1 - quarter.row) * kHalfHeight));
    element->setSize(kHalfWidth, kHalfHeight);
    const QColor& c = quarter.colour;
    element->addRendition(
        new RectangleRendition(osg::Vec4(c.redF(), c.greenF(), c.blueF(), 1), GL_QUADS, 1.0f, 0,
                               0, 1, 1),
        true);
    osg::ref_ptr<EventSink> sink = new EventSink;
    sink->setHandler(osgGA::GUIEventAdapter::PUSH,
                     [&presses, name = std::string(quarter.name)](Active*, const Event&) {
                       presses.push_back(name);
                       return EventSink::Result::done();
                     });
    element->setEventSink(sink.get());
    shown.root().addChild(element.get());
  }

  const QImage grab = shown.drawAndGrab();
  testing::saveScreenshot(grab, "quarters at ratio " + std::to_string(ratio));
  ASSERT_EQ(QSize(PixelSceneView::kWidth, PixelSceneView::kHeight) * ratio, grab.size());
  const int margin = 2;
  for (const auto& quarter : quarters) {
    SCOPED_TRACE(quarter.name);
    const QRect area(qRound(quarter.column * kHalfWidth * ratio) + margin,
                     qRound(quarter.row * kHalfHeight * ratio) + margin,
                     qRound(kHalfWidth * ratio) - 2 * margin,
                     qRound(kHalfHeight * ratio) - 2 * margin);
    EXPECT_TRUE(testing::regionHasColour(grab, area, quarter.colour, testing::kRenderedColour));
  }

  // Clicks (in the widget's own, logical, pixels) a few pixels either side of the middle.
  const QPoint middle(kHalfWidth, kHalfHeight);
  for (const QPoint offset : {QPoint(-4, -4), QPoint(4, -4), QPoint(-4, 4), QPoint(4, 4)}) {
    QTest::mouseClick(&shown.viewport(), Qt::LeftButton, Qt::NoModifier, middle + offset);
    ASSERT_TRUE(testing::drawFrame(shown.viewport(), shown.scene()));
  }
  EXPECT_EQ((std::vector<std::string>{"top left", "top right", "bottom left", "bottom right"}),
            presses);
}

}  // namespace
}  // namespace marquelle::app::osggui
