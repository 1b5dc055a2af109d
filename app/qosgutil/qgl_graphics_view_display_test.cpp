// Display test: the view and its scene drawing real frames on Xvfb (Mesa's software renderer).

#include "app/qosgutil/qgl_graphics_view.h"

#include <functional>
#include <sstream>
#include <string>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Texture2D>
#include <osg/Viewport>
#include <osgGA/EventQueue>
#include <osgViewer/GraphicsWindow>

#include "app/qosgutil/opengl_support.h"
#include "app/qosgutil/qimage_conversion.h"
#include "app/qosgutil/qosg_scene.h"
#include "core/diagnostics/handler.h"
#include "core/diagnostics/logger.h"
#include "core/diagnostics/logger_configuration.h"
#include "testing/display.h"
#include "testing/signal_log.h"

namespace marquelle::app::qosgutil {
namespace {

using testing::frameNumberOf;
using testing::processEventsUntil;

// A scene that counts its frames, and can be told to throw from the next one.
class CountingScene : public QOSGScene {
 public:
  using QOSGScene::QOSGScene;
  // The count goes up before the hook and the throw, so a wait on frames also ends for a frame
  // that fails. The hook gets the number already raised: 1 for the first frame.
  void renderFrame() override {
    ++frames;
    if (afterFrame) afterFrame(frames);
    if (throwNext) {
      // Cleared first, since nothing after the throw runs; the frame after this one draws
      // normally.
      throwNext = false;
      throw 42;  // not a std::exception
    }
    QOSGScene::renderFrame();
  }
  int frames = 0;
  bool throwNext = false;
  std::function<void(int)> afterFrame;
};

// Red top left, green top right, blue bottom left, white bottom right (Qt's origin top left).
QImage quadrantsPicture() {
  QImage quadrants(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool top = y < 32;
      const bool left = x < 32;
      quadrants.setPixel(x, y, top ? (left ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                   : (left ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
    }
  }
  return quadrants;
}

// A flat quad of the picture (upright) or, without one, of the colour, unlit.
osg::ref_ptr<osg::Geode> makeQuad(const osg::Vec3& corner, const osg::Vec3& across,
                                  const osg::Vec3& up, const QImage* picture,
                                  const osg::Vec4& colour = osg::Vec4(1, 1, 1, 1)) {
  // The corner is the quad's bottom left and texture coordinates run from 0 to 1 along across and
  // up. setImageFromQImage stores the bottom row first, so the picture stands upright.
  osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(corner, across, up);
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back(colour);
  // One colour for the whole quad. A texture is multiplied by it, so the default white leaves the
  // picture's colours as they are.
  quad->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  osg::StateSet* state = quad->getOrCreateStateSet();
  state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  if (picture) {
    osg::ref_ptr<osg::Image> image = new osg::Image;
    setImageFromQImage(*picture, image.get());
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
    // Nearest filtering needs no mipmaps and mixes no neighbouring texels, so the quadrants keep
    // pure colours up to their borders.
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
    state->setTextureAttributeAndModes(0, texture.get());
  }
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(quad.get());
  return geode;
}

// A scene whose camera maps the viewport's pixels (x right, y up), cleared to dark grey.
osg::ref_ptr<CountingScene> makePixelScene(int width, int height) {
  osg::ref_ptr<CountingScene> scene = new CountingScene;
  osg::Camera* camera = scene->getCamera();
  camera->setClearColor(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
  // With the default policy a resize would rescale the projection to the new aspect, and one unit
  // would no longer be one pixel.
  camera->setProjectionResizePolicy(osg::Camera::FIXED);
  // Replaces the perspective that setUpViewer gave the camera. Units match pixels only while the
  // viewport is width by height, so the tests give their views the same size.
  camera->setProjectionMatrixAsOrtho(0, width, 0, height, -1, 1);
  camera->setViewMatrix(osg::Matrixd::identity());
  return scene;
}

// The quadrants picture drawn over the square of the given side whose top left corner is at
// (left, top) on the screen: each quarter, less a margin, has its colour.
::testing::AssertionResult showsQuadrants(const QImage& grab, int left, int top, int side) {
  // For a side of 160 at (40, 40), half is 80 and margin 20: the red area starts at (60, 60), the
  // green one at (140, 60), and each is 40 x 40. The margin keeps the borders between quarters out
  // of the check.
  const int half = side / 2;
  const int margin = side / 8;
  const struct {
    int column, row;
    QColor colour;
  } quarters[] = {{0, 0, Qt::red}, {1, 0, Qt::green}, {0, 1, Qt::blue}, {1, 1, Qt::white}};
  for (const auto& quarter : quarters) {
    const QRect area(left + quarter.column * half + margin, top + quarter.row * half + margin,
                     half - 2 * margin, half - 2 * margin);
    ::testing::AssertionResult found =
        testing::regionHasColour(grab, area, quarter.colour, testing::kRenderedColour);
    if (!found) return found << " (quarter " << quarter.column << ", " << quarter.row << ")";
  }
  return ::testing::AssertionSuccess();
}

// A 640 x 480 view of a scene cleared to dark grey, shown and drawn once.
class DisplayedView : public ::testing::Test {
 protected:
  // Checks here are EXPECT, because gtest's fatal assertions cannot be used in a constructor. A
  // failure is recorded and the test body still runs.
  DisplayedView() : scene(new CountingScene) {
    scene->getCamera()->setClearColor(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
    view = std::make_unique<QGLGraphicsView>(scene.get());
    // Without a frame the viewport fills the view, so it is exactly 640 x 480.
    view->setFrameShape(QFrame::NoFrame);
    view->resize(640, 480);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_TRUE(testing::waitForFrameAfter(*scene, 0));
    settle();
  }
  // The view goes first, while the fixture's reference still keeps the scene alive.
  ~DisplayedView() override { view.reset(); }

  // Waits until no repaint is pending and the last one has been drawn.
  void settle() {
    EXPECT_TRUE(processEventsUntil([&] { return !scene->isRedrawTimerActive(); }));
    // With the timer idle, its paint may still be waiting in the event queue; this pass delivers
    // it.
    QCoreApplication::processEvents();
  }

  osg::ref_ptr<CountingScene> scene;
  std::unique_ptr<QGLGraphicsView> view;
};

TEST(OpenGL, IsUsableOnTheDisplay) { EXPECT_TRUE(isOpenGLUsable()); }

TEST_F(DisplayedView, ClearsTheWholeViewportToTheCamerasClearColour) {
  ASSERT_TRUE(testing::drawFrame(*view->viewport(), *scene));
  const QImage picture = testing::grabFromScreen(*view->viewport());
  testing::saveScreenshot(picture, "clear");
  ASSERT_EQ(QSize(640, 480), picture.size());
  // The clear colour of 0.2 as an 8-bit channel: 0.2 * 255 = 51.
  const QColor grey(51, 51, 51);
  // The patches touch the viewport's edges (632 + 8 = 640, 472 + 8 = 480), so a frame that is
  // shifted or too small leaves at least one of them uncleared.
  for (const QRect corner : {QRect(0, 0, 8, 8), QRect(632, 0, 8, 8), QRect(0, 472, 8, 8),
                             QRect(632, 472, 8, 8)}) {
    EXPECT_TRUE(testing::regionHasColour(picture, corner, grey, testing::kRenderedColour));
  }
}

TEST_F(DisplayedView, TenRedrawRequestsInARowGiveOneFrame) {
  const int before = scene->frames;
  for (int i = 0; i < 10; ++i) scene->requestRedraw();
  ASSERT_TRUE(processEventsUntil([&] { return scene->frames > before; }));
  settle();
  EXPECT_FALSE(scene->isRedrawTimerActive());
  // Anything further would have been drawn by the time a fresh request is.
  const int after = scene->frames;
  scene->requestRedraw();
  ASSERT_TRUE(processEventsUntil([&] { return scene->frames > after; }));
  // One frame for the burst and one for the fresh request. A second frame left over from the burst
  // would make it three or more.
  EXPECT_EQ(before + 2, scene->frames);
}

TEST_F(DisplayedView, ContinuousUpdateSwitchedOffGivesExactlyOneMoreFrame) {
  const int start = scene->frames;
  int switchedOffAt = -1;
  // The hook runs inside renderFrame, so the switch-off comes in the middle of a frame. If start
  // is 5, it happens in frame 8 and the count must end at 9.
  scene->afterFrame = [&](int frame) {
    // Equality, not "at least", so that the frame after the switch-off does not overwrite
    // switchedOffAt.
    if (frame == start + 3) {
      switchedOffAt = frame;
      scene->requestContinuousUpdate(false);
    }
  };
  scene->requestContinuousUpdate(true);
  ASSERT_TRUE(processEventsUntil([&] { return switchedOffAt > 0; }));
  ASSERT_TRUE(processEventsUntil([&] { return !scene->isRedrawTimerActive(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(switchedOffAt + 1, scene->frames);
  // Only a request draws again.
  scene->afterFrame = nullptr;
  // Asks through the viewer's base class, as a scene-graph event handler does. QOSGScene's
  // override serves both bases, so the request ends in QAdapterScene::requestRedraw.
  static_cast<osgViewer::View*>(scene.get())->requestRedraw();
  ASSERT_TRUE(processEventsUntil([&] { return scene->frames > switchedOffAt + 1; }));
}

TEST_F(DisplayedView, ResizeGivesTheSceneAndTheSceneGraphTheViewportsPixels) {
  // With its frame the viewport is smaller than the view: the scene takes the viewport's size.
  const int before = scene->frames;
  view->setFrameShape(QFrame::StyledPanel);
  view->resize(500, 300);
  // The viewport was 640 wide, and a frameless view would give exactly 500. Less than that means
  // the new size and the frame have both been applied.
  ASSERT_TRUE(processEventsUntil([&] { return view->viewport()->width() < 500; }));
  const QSize size = view->viewport()->size();
  EXPECT_EQ(QRectF(0, 0, size.width(), size.height()), scene->sceneRect());
  const osg::Viewport* viewport = scene->getCamera()->getViewport();
  // The view hands the scene graph its size multiplied by the device pixel ratio, so comparing
  // with the widget's own size holds at a ratio of 1.
  EXPECT_EQ(size.width(), viewport->width());
  EXPECT_EQ(size.height(), viewport->height());
  // The event queue keeps its own window size, which handlers use to interpret mouse positions; it
  // has to follow the viewport as the camera does.
  const osgGA::GUIEventAdapter* state =
      scene->getGraphicsWindow()->getEventQueue()->getCurrentEventState();
  EXPECT_EQ(size.width(), state->getWindowWidth());
  EXPECT_EQ(size.height(), state->getWindowHeight());
  EXPECT_TRUE(processEventsUntil([&] { return scene->frames > before; }));
}

TEST_F(DisplayedView, KeepsDrawingAfterEscapeACloseAndAQuitEvent) {
  QTest::keyClick(view->viewport(), Qt::Key_Escape);
  // Put straight into the scene graph's queue, since no Qt event of this test stands for them. The
  // next frame's event traversal takes them together with the Escape key.
  scene->getGraphicsWindow()->getEventQueue()->closeWindow();
  scene->getGraphicsWindow()->getEventQueue()->quitApplication();
  ASSERT_TRUE(testing::drawFrame(*view->viewport(), *scene));
  EXPECT_FALSE(scene->done());
  // The scene graph's own frame number is compared, not CountingScene::frames: that one rises
  // before frame() is called, so it would grow even if the viewer were done and drew nothing.
  const unsigned int frame = frameNumberOf(*scene);
  ASSERT_TRUE(testing::drawFrame(*view->viewport(), *scene));
  EXPECT_GT(frameNumberOf(*scene), frame);
}

TEST_F(DisplayedView, AFailingFrameIsReportedAndTheNextOneDraws) {
  // The handler is given this stream and is not taken off the logger when the test ends, so the
  // stream lasts as long as the program.
  static std::ostringstream log;
  core::diagnostics::setLoggerLevel("app.qosgutil", core::diagnostics::level::Error,
                                    std::make_shared<core::diagnostics::StreamHandler>(log));
  // The frame throws an int, so catching std::exception alone would not stop it on its way out
  // through Qt's event handling.
  scene->throwNext = true;
  const int before = scene->frames;
  view->viewport()->update();
  // The failing frame is counted as well, so this wait ends with it. The frame that must succeed
  // is asked for further down.
  ASSERT_TRUE(processEventsUntil([&] { return scene->frames > before; }));
  core::diagnostics::getLogger("app.qosgutil")->setLevel(core::diagnostics::level::Nothing);
  EXPECT_NE(std::string::npos, log.str().find("scene-graph frame failed")) << log.str();
  ASSERT_TRUE(testing::drawFrame(*view->viewport(), *scene));
}

TEST_F(DisplayedView, AMousePressOnTheViewReachesTheSceneGraph) {
  osgGA::EventQueue::Events events;
  scene->getGraphicsWindow()->getEventQueue()->takeEvents(events);
  // The press is delivered before this call returns, and the queue is read right after it, before
  // a frame's event traversal can consume the event.
  QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(100, 50));
  scene->getGraphicsWindow()->getEventQueue()->takeEvents(events);
  ASSERT_EQ(1u, events.size());
  const osgGA::GUIEventAdapter* press = events.front()->asGUIEventAdapter();
  ASSERT_NE(nullptr, press);
  EXPECT_EQ(osgGA::GUIEventAdapter::PUSH, press->getEventType());
  EXPECT_EQ(osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON, press->getButton());
  EXPECT_FLOAT_EQ(100, press->getX());
  // The y coordinate still counts from the top, as in Qt. Flipped for a viewport 480 high it would
  // be 430.
  EXPECT_FLOAT_EQ(50, press->getY());
  // Leaves no button held down in Qt's test input state for the tests that follow.
  QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(100, 50));
}

// Counts the scroll events the viewer's event traversal hands on.
class ScrollCounter : public osgGA::GUIEventHandler {
 public:
  // Returning false leaves the event unhandled, so counting it does not keep it from the viewer's
  // other handlers.
  bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter&) override {
    if (event.getEventType() == osgGA::GUIEventAdapter::SCROLL) ++scrolls;
    return false;
  }
  int scrolls = 0;
};

TEST_F(DisplayedView, AWheelStepAloneIsDrawn) {
  // Held here as well as by the viewer, so that the count can be read after the frame.
  osg::ref_ptr<ScrollCounter> counter = new ScrollCounter;
  scene->addEventHandler(counter.get());
  const int before = scene->frames;
  const QPoint at(320, 240);
  // An angle delta of 120 is one notch of an ordinary wheel. The event is sent directly, with no
  // mouse move or button before it that could ask for a frame itself.
  QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  // Nothing else asks for a frame: the step must.
  EXPECT_TRUE(processEventsUntil([&] { return scene->frames > before; }, 1.0));
  // Once: the step was neither lost before the event traversal nor queued twice.
  EXPECT_EQ(1, counter->scrolls);
}

TEST(SqueezedView, APerspectiveViewSqueezedToNoWidthOrHeightDrawsAgainWhenItGrows) {
  // The view inside a window, as a form lays it out: a top-level window cannot have no extent.
  QWidget window;
  window.resize(640, 480);
  osg::ref_ptr<CountingScene> scene = new CountingScene;
  scene->getCamera()->setClearColor(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
  // A red square 10 units in front of the eye, which looks down the negative z axis.
  scene->setSceneData(makeQuad(osg::Vec3(-1, -1, -10), osg::Vec3(2, 0, 0), osg::Vec3(0, 2, 0),
                               nullptr, osg::Vec4(1, 0, 0, 1)));
  // The window owns the view as its child; the scene stays with the reference above.
  auto* view = new QGLGraphicsView(scene.get(), &window);
  view->setFrameShape(QFrame::NoFrame);
  view->setGeometry(0, 0, 640, 480);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(testing::waitForFrameAfter(*scene, 0));
  // Either extent at zero makes the aspect zero or undefined. A projection rescaled from its
  // previous value by such an aspect could not be brought back by a later resize, so each case
  // must grow back to a correct picture.
  for (const QSize squeezed : {QSize(0, 200), QSize(200, 0), QSize(0, 0)}) {
    SCOPED_TRACE(std::to_string(squeezed.width()) + " x " + std::to_string(squeezed.height()));
    view->resize(squeezed);
    ASSERT_TRUE(processEventsUntil([&] { return view->viewport()->size() == squeezed; }));
    // Leaves time for timers and paints to run at the squeezed size, so that any harm they do
    // shows after growing.
    QTest::qWait(50);
    view->resize(640, 480);
    ASSERT_TRUE(processEventsUntil([&] { return view->viewport()->size() == QSize(640, 480); }));
    ASSERT_TRUE(testing::drawFrame(*view->viewport(), *scene));
    const QImage grab = testing::grabFromScreen(*view->viewport());
    testing::saveScreenshot(grab, "grown from " + std::to_string(squeezed.width()) + " x " +
                                      std::to_string(squeezed.height()));
    // The 40 x 40 patch around the viewport's centre (320, 240), where the eye's axis meets the
    // square.
    EXPECT_TRUE(testing::regionHasColour(grab, QRect(300, 220, 40, 40), Qt::red,
                                         testing::kRenderedColour));
    EXPECT_TRUE(testing::regionHasColour(grab, QRect(0, 0, 40, 40), QColor(51, 51, 51),
                                         testing::kRenderedColour));
    // The square stays square: the projection kept its aspect.
    const int across = testing::countPixelsNear(grab, QRect(0, 240, 640, 1), Qt::red, 2);
    const int down = testing::countPixelsNear(grab, QRect(320, 0, 1, 480), Qt::red, 2);
    // A vertical field of 30° is 2 * 10 * tan 15°, about 5.36 units, high at distance 10. The
    // 2-unit square then takes about 480 * 2 / 5.36, or 179 pixels.
    EXPECT_GT(across, 100);
    EXPECT_NEAR(across, down, 2);
  }
}

TEST(DockedView, AFloatedDockedAndFloatedAgainViewShowsItsTexturedSceneEachTime) {
  // A 160-pixel square of the quadrants picture at (40, 40) from the bottom left of a 320 x 240
  // view: on the screen its top left corner is at (40, 40) as well.
  const QImage quadrants = quadrantsPicture();
  osg::ref_ptr<CountingScene> scene = makePixelScene(320, 240);
  scene->setSceneData(
      makeQuad(osg::Vec3(40, 40, 0), osg::Vec3(160, 0, 0), osg::Vec3(0, 160, 0), &quadrants));
  QMainWindow window;
  window.setCentralWidget(new QWidget);
  auto* dock = new QDockWidget("Scene");
  auto* view = new QGLGraphicsView(scene.get());
  view->setFrameShape(QFrame::NoFrame);
  // The fixed size keeps one scene unit on one pixel whatever room the dock area or the floating
  // window offers.
  view->setFixedSize(320, 240);
  dock->setWidget(view);
  window.addDockWidget(Qt::LeftDockWidgetArea, dock);
  window.resize(800, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(testing::waitForFrameAfter(*scene, 0));
  int step = 0;
  // The dock starts out docked, so the first step checks the initial state. Moving a QOpenGLWidget
  // to another top-level window can give it a new context, where textures uploaded earlier do not
  // exist, so each later step needs them uploaded again.
  for (const bool floating : {false, true, false, true}) {
    const std::string label = std::to_string(step++) + (floating ? " floating" : " docked");
    SCOPED_TRACE(label);
    dock->setFloating(floating);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // A floating dock widget is a window of its own, a docked one belongs to the main window. The
    // check proves that the view really moved before its picture is judged.
    QWidget* const expectedWindow = floating ? static_cast<QWidget*>(dock) : &window;
    ASSERT_EQ(expectedWindow, view->window());
    ASSERT_TRUE(testing::drawFrame(*view->viewport(), *scene));
    const QImage grab = testing::grabFromScreen(*view->viewport());
    testing::saveScreenshot(grab, label);
    EXPECT_TRUE(showsQuadrants(grab, 40, 40, 160));
  }
}

TEST(ItemsOverTheScene, TextAndAPixmapOverATexturedSceneMatchThemOverAnEmptyOne) {
  // Each view draws the items first in the same paint as its scene: the glyphs are uploaded
  // right after the scene graph's picture (or after nothing).
  const QImage quadrants = quadrantsPicture();
  QImage stripes(37, 23, QImage::Format_RGB32);
  for (int y = 0; y < stripes.height(); ++y) {
    for (int x = 0; x < stripes.width(); ++x) {
      // Rows repeat every 5 pixels and shift with y: in row 0 pixels 0 and 1 are yellow and 2 to 4
      // blue, in row 1 pixels 3 and 4 are yellow. A skewed or shifted upload would show.
      stripes.setPixel(x, y, (x + 2 * y) % 5 < 2 ? qRgb(250, 200, 0) : qRgb(0, 90, 160));
    }
  }
  // Clear of the textured quad, which covers x from 20 to 220 and, with y counted from the top,
  // 260 to 460. Inside this area both pictures must therefore agree.
  const QRect items(250, 30, 380, 110);
  const auto drawItems = [&](bool textured) -> QImage {
    osg::ref_ptr<CountingScene> scene = makePixelScene(640, 480);
    if (textured) {
      scene->setSceneData(
          makeQuad(osg::Vec3(20, 20, 0), osg::Vec3(200, 0, 0), osg::Vec3(0, 200, 0), &quadrants));
    }
    QGraphicsSimpleTextItem* text = scene->addSimpleText("Marquelle 0123456789 gjpqy WAV");
    QFont font = text->font();
    // A size in pixels does not depend on the screen's resolution, so the text stays inside the
    // compared area.
    font.setPixelSize(17);
    text->setFont(font);
    text->setBrush(Qt::white);
    text->setPos(260, 40);
    scene->addPixmap(QPixmap::fromImage(stripes))->setPos(261, 101);
    // Declared after the scene, so it is destroyed before the scene's reference is released.
    QGLGraphicsView view(scene.get());
    view.setFrameShape(QFrame::NoFrame);
    view.resize(640, 480);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view) || !testing::waitForFrameAfter(*scene, 0) ||
        !testing::drawFrame(*view.viewport(), *scene)) {
      // A fatal assertion cannot be used in a lambda that returns a value; the null image reports
      // the failure to the caller's checks.
      return {};
    }
    const QImage grab = testing::grabFromScreen(*view.viewport());
    testing::saveScreenshot(grab, textured ? "over a textured scene" : "over an empty scene");
    return grab.copy(items);
  };
  const QImage overTexture = drawItems(true);
  const QImage overNothing = drawItems(false);
  ASSERT_FALSE(overTexture.isNull());
  ASSERT_FALSE(overNothing.isNull());
  // The text and the pixmap were drawn at all.
  EXPECT_GT(testing::countPixelsNear(overNothing, QRect(QPoint(), items.size()), Qt::white, 40),
            100);
  // The pixmap at (261, 101) starts at (11, 71) in the cropped picture. This area leaves out its
  // first column and row and ends with it at (48, 94).
  EXPECT_TRUE(testing::regionHasColour(overNothing, QRect(12, 72, 36, 22), QColor(0, 90, 160),
                                       {2, 0.7}));
  int differing = 0;
  for (int y = 0; y < overNothing.height(); ++y) {
    for (int x = 0; x < overNothing.width(); ++x) {
      if (overTexture.pixel(x, y) != overNothing.pixel(x, y)) ++differing;
    }
  }
  // No tolerance: the same renderer draws both, so one differing pixel means that OpenGL state
  // left by the scene graph affected Qt's painting.
  EXPECT_EQ(0, differing);
}

}  // namespace
}  // namespace marquelle::app::qosgutil
