// Display test: a hexagon edit polygon wired as the stream overlay wires it (the selection
// controller a click controller of the event handler, a move controller behind it, each handle
// with a selection sink), driven by Qt's pointer on Xvfb; and a concave polygon's fill.

#include "app/osggui/edit_polygon.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <QGraphicsLineItem>
#include <QTest>

#include "app/osggui/event_handler.h"
#include "app/osggui/event_sinks.h"
#include "app/osggui/move_controller.h"
#include "app/osggui/named_colours.h"
#include "app/osggui/selection_controller.h"
#include "testing/display.h"
#include "testing/scene_view.h"

namespace marquelle::app::osggui {
namespace {

using testing::PixelSceneView;

// The stream overlay's look of a shape: translucent grey fill, blue outline, yellow points.
const ShapeStyle kOverlayStyle(osg::Vec4(0.5f, 0.5f, 0.5f, 0.5f), osg::Vec4(0.1f, 0.1f, 1.0f, 0.75f),
                               getNamedColour("yellow"), true, true, true, 1.5f, 1.0f, false,
                               false);
const osg::Vec2 kCentre(320, 240);
constexpr float kRadius = 150;

// Screen pixels run downwards from the top, the scene's y upwards from the bottom.
QPoint toScreen(const osg::Vec2& scene) {
  return QPoint(static_cast<int>(std::floor(scene.x())),
                PixelSceneView::kHeight - 1 - static_cast<int>(std::floor(scene.y())));
}

// The colour the pixel has over the dark grey (0.2) clear colour with the colour of the alpha
// blended on.
QColor overBackground(const osg::Vec4& colour) {
  const auto channel = [&](float c) {
    return static_cast<int>(std::lround(255 * (colour.a() * c + (1 - colour.a()) * 0.2f)));
  };
  return QColor(channel(colour.r()), channel(colour.g()), channel(colour.b()));
}

// Whether a pixel within distance 1 of the point has the outline's blue cast.
bool outlineNear(const QImage& grab, const osg::Vec2& scene) {
  const QPoint at = toScreen(scene);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QColor pixel = grab.pixelColor(at + QPoint(dx, dy));
      if (pixel.blue() > pixel.red() + 60) return true;
    }
  }
  return false;
}

class WiredHexagon : public ::testing::Test {
 protected:
  WiredHexagon()
      : handler(new EventHandler(&view.scene(), view.scene().getCamera())),
        selection(new SelectionController(false)),
        move(new MoveController(true)) {
    selection->setController(move.get());
    handler->addController(selection.get());
    view.scene().addEventHandler(handler.get());
    std::vector<osg::Vec2> corners;
    for (int i = 0; i < 6; ++i) {
      const double angle = M_PI / 3 * i;
      corners.emplace_back(kRadius * std::cos(angle), kRadius * std::sin(angle));
    }
    SelectionController* selecting = selection.get();
    hexagon = new EditPolygon(move.get(), kCentre.x(), kCentre.y(), corners, kOverlayStyle,
                              [selecting](VertexShape::Vertex& handle) {
                                handle.setSquareLook(getHandleSize(), kNormal, kSelected, kHover);
                                handle.setEventSink(new SelectionEventSink(selecting, {1}, {0}),
                                                    true);
                              });
    hexagon->setHandlesShown(true);
    view.root().addChild(hexagon.get());
    // A Qt item that takes hover events, painted between frames of the scene graph as the
    // application's overlays are: the handles still see the pointer's moves.
    view.scene().addLine(0, 0, 0, 0)->setAcceptHoverEvents(true);
  }

  osg::Vec2 vertex(int i) const {
    std::vector<osg::Vec2> vertices;
    hexagon->getVertices(vertices);
    return kCentre + vertices[i];
  }

  static inline const osg::Vec4 kNormal{1, 1, 1, 0.7f};
  static inline const osg::Vec4 kSelected{0.2f, 1, 1, 0.7f};
  static inline const osg::Vec4 kHover{1, 1, 0, 0.5f};

  PixelSceneView view;
  osg::ref_ptr<EventHandler> handler;
  osg::ref_ptr<SelectionController> selection;
  osg::ref_ptr<MoveController> move;
  osg::ref_ptr<EditPolygon> hexagon;
};

TEST_F(WiredHexagon, AHoveredHandleBlendsInItsHoverLookAndADragMovesItsVertex) {
  ASSERT_TRUE(view.isShown());
  // A point of handle 2 beyond the hexagon's corner, clear of the outline: there only the
  // handle's look lies over the background.
  const osg::Vec2 corner = vertex(2);
  const osg::Vec2 outward = corner + osg::Vec2(-0.5f, 0.866f) * 5;
  const QImage idle = view.drawAndGrab();
  testing::saveScreenshot(idle, "idle");
  EXPECT_TRUE(testing::regionHasColour(idle, QRect(toScreen(outward), QSize(1, 1)),
                                       overBackground(kNormal), {3, 0.0}));

  testing::movePointerTo(view.viewport(), toScreen(corner + osg::Vec2(2, 1)));
  const QImage hovered = view.drawAndGrab();
  testing::saveScreenshot(hovered, "hovered");
  EXPECT_TRUE(testing::regionHasColour(hovered, QRect(toScreen(outward), QSize(1, 1)),
                                       overBackground(kHover), {3, 0.0}));

  // Pressed off the handle's centre (a pick on its quad's diagonal could meet both triangles),
  // dragged 30 pixels to the right and released.
  const QPoint from = toScreen(corner + osg::Vec2(2, 1));
  QTest::mousePress(&view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
  ASSERT_TRUE(testing::drawFrame(view.viewport(), view.scene()));
  EXPECT_TRUE(selection->isSelected(hexagon->getVertexHandle(2)));
  QTest::mouseMove(&view.viewport(), from + QPoint(15, 0));
  ASSERT_TRUE(testing::drawFrame(view.viewport(), view.scene()));
  QTest::mouseMove(&view.viewport(), from + QPoint(30, 0));
  ASSERT_TRUE(testing::drawFrame(view.viewport(), view.scene()));
  QTest::mouseRelease(&view.viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(30, 0));
  const QImage dragged = view.drawAndGrab();
  testing::saveScreenshot(dragged, "dragged");
  EXPECT_FALSE(move->isMoving());
  EXPECT_NEAR(corner.x() + 30, vertex(2).x(), 1);
  EXPECT_NEAR(corner.y(), vertex(2).y(), 1e-3);
  const osg::Vec3 handle = hexagon->getVertexHandle(2)->getPosition();
  EXPECT_NEAR(vertex(2).x() - kCentre.x(), handle.x(), 1e-3);
  // The outline runs from vertex 3 to the new vertex 2, and no longer to the old.
  const osg::Vec2 oldMiddle = (corner + vertex(3)) * 0.5f;
  const osg::Vec2 newMiddle = (vertex(2) + vertex(3)) * 0.5f;
  EXPECT_TRUE(outlineNear(idle, oldMiddle));
  EXPECT_FALSE(outlineNear(dragged, oldMiddle));
  EXPECT_TRUE(outlineNear(dragged, newMiddle));
}

TEST(ConcavePolygonOnScreen, AnLShapeLeavesItsNotchUnfilled) {
  PixelSceneView view;
  ASSERT_TRUE(view.isShown());
  const ShapeStyle fillOnly(getNamedColour("red"), getNamedColour("blue"), getNamedColour("yellow"),
                            true, false, false, 1.5f, 1.0f, false, false);
  // 200 x 200 from (100, 100), less its upper right 100 x 100.
  osg::ref_ptr<Polygon> l = new Polygon(
      100.0f, 100.0f, {{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}}, fillOnly);
  view.root().addChild(l.get());
  const QImage grab = view.drawAndGrab();
  testing::saveScreenshot(grab, "L");
  const auto onScreen = [](int x, int y, int w, int h) {
    return QRect(x, PixelSceneView::kHeight - y - h, w, h);
  };
  EXPECT_TRUE(testing::regionHasColour(grab, onScreen(105, 105, 190, 90), Qt::red,
                                       testing::kRenderedColour));
  EXPECT_TRUE(testing::regionHasColour(grab, onScreen(105, 205, 90, 90), Qt::red,
                                       testing::kRenderedColour));
  EXPECT_TRUE(testing::regionHasColour(grab, onScreen(205, 205, 90, 90), QColor(51, 51, 51),
                                       testing::kRenderedColour));
}

}  // namespace
}  // namespace marquelle::app::osggui
