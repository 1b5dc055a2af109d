// Display test: the view and its scene drawing real frames on Xvfb (Mesa's software renderer).

#include "app/qosgutil/qgl_graphics_view.h"

#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QTest>
#include <osg/Viewport>
#include <osgGA/EventQueue>
#include <osgViewer/GraphicsWindow>

#include "app/qosgutil/opengl_support.h"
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
  void renderFrame() override {
    ++frames;
    if (afterFrame) afterFrame(frames);
    if (throwNext) {
      throwNext = false;
      throw 42;  // not a std::exception
    }
    QOSGScene::renderFrame();
  }
  int frames = 0;
  bool throwNext = false;
  std::function<void(int)> afterFrame;
};

// A 640 x 480 view of a scene cleared to dark grey, shown and drawn once.
class DisplayedView : public ::testing::Test {
 protected:
  DisplayedView() : scene(new CountingScene) {
    scene->getCamera()->setClearColor(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
    view = std::make_unique<QGLGraphicsView>(scene.get());
    view->setFrameShape(QFrame::NoFrame);
    view->resize(640, 480);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_TRUE(testing::waitForFrameAfter(*scene, 0));
    settle();
  }
  ~DisplayedView() override { view.reset(); }

  // Waits until no repaint is pending and the last one has been drawn.
  void settle() {
    EXPECT_TRUE(processEventsUntil([&] { return !scene->isRedrawTimerActive(); }));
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
  const QColor grey(51, 51, 51);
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
  EXPECT_EQ(before + 2, scene->frames);
}

TEST_F(DisplayedView, ContinuousUpdateSwitchedOffGivesExactlyOneMoreFrame) {
  const int start = scene->frames;
  int switchedOffAt = -1;
  scene->afterFrame = [&](int frame) {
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
  static_cast<osgViewer::View*>(scene.get())->requestRedraw();
  ASSERT_TRUE(processEventsUntil([&] { return scene->frames > switchedOffAt + 1; }));
}

TEST_F(DisplayedView, ResizeGivesTheSceneAndTheSceneGraphTheViewportsPixels) {
  // With its frame the viewport is smaller than the view: the scene takes the viewport's size.
  const int before = scene->frames;
  view->setFrameShape(QFrame::StyledPanel);
  view->resize(500, 300);
  ASSERT_TRUE(processEventsUntil([&] { return view->viewport()->width() < 500; }));
  const QSize size = view->viewport()->size();
  EXPECT_EQ(QRectF(0, 0, size.width(), size.height()), scene->sceneRect());
  const osg::Viewport* viewport = scene->getCamera()->getViewport();
  EXPECT_EQ(size.width(), viewport->width());
  EXPECT_EQ(size.height(), viewport->height());
  const osgGA::GUIEventAdapter* state =
      scene->getGraphicsWindow()->getEventQueue()->getCurrentEventState();
  EXPECT_EQ(size.width(), state->getWindowWidth());
  EXPECT_EQ(size.height(), state->getWindowHeight());
  EXPECT_TRUE(processEventsUntil([&] { return scene->frames > before; }));
}

TEST_F(DisplayedView, KeepsDrawingAfterEscapeACloseAndAQuitEvent) {
  QTest::keyClick(view->viewport(), Qt::Key_Escape);
  scene->getGraphicsWindow()->getEventQueue()->closeWindow();
  scene->getGraphicsWindow()->getEventQueue()->quitApplication();
  ASSERT_TRUE(testing::drawFrame(*view->viewport(), *scene));
  EXPECT_FALSE(scene->done());
  const unsigned int frame = frameNumberOf(*scene);
  ASSERT_TRUE(testing::drawFrame(*view->viewport(), *scene));
  EXPECT_GT(frameNumberOf(*scene), frame);
}

TEST_F(DisplayedView, AFailingFrameIsReportedAndTheNextOneDraws) {
  static std::ostringstream log;
  core::diagnostics::setLoggerLevel("app.qosgutil", core::diagnostics::level::Error,
                                    std::make_shared<core::diagnostics::StreamHandler>(log));
  scene->throwNext = true;
  const int before = scene->frames;
  view->viewport()->update();
  ASSERT_TRUE(processEventsUntil([&] { return scene->frames > before; }));
  core::diagnostics::getLogger("app.qosgutil")->setLevel(core::diagnostics::level::Nothing);
  EXPECT_NE(std::string::npos, log.str().find("scene-graph frame failed")) << log.str();
  ASSERT_TRUE(testing::drawFrame(*view->viewport(), *scene));
}

TEST_F(DisplayedView, AMousePressOnTheViewReachesTheSceneGraph) {
  osgGA::EventQueue::Events events;
  scene->getGraphicsWindow()->getEventQueue()->takeEvents(events);
  QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(100, 50));
  scene->getGraphicsWindow()->getEventQueue()->takeEvents(events);
  ASSERT_EQ(1u, events.size());
  const osgGA::GUIEventAdapter* press = events.front()->asGUIEventAdapter();
  ASSERT_NE(nullptr, press);
  EXPECT_EQ(osgGA::GUIEventAdapter::PUSH, press->getEventType());
  EXPECT_EQ(osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON, press->getButton());
  EXPECT_FLOAT_EQ(100, press->getX());
  EXPECT_FLOAT_EQ(50, press->getY());
  QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(100, 50));
}

}  // namespace
}  // namespace marquelle::app::qosgutil
