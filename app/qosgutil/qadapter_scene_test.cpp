/*
 * Sends synthetic Qt input to the scenes and checks what arrives in the scene graph's event queue
 * and whether a repaint is scheduled. The fixture shows a counting scene in a plain view of the
 * same size, so an input at pixel (30, 40) is expected back at scene position (30, 40). A typical
 * test settles the redraw timer, sends input, then drains the queue; queue, modifier state and
 * timer carry over from step to step, so the order of calls matters. The later tests need no shown
 * view: they follow the timer through the event loop, read the viewer's starting state and check
 * that the OpenGL view refuses to be made.
 */
#include "app/qosgutil/qadapter_scene.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <osg/Viewport>
#include <osgGA/EventQueue>
#include <osgViewer/GraphicsWindow>

#include "app/qosgutil/opengl_support.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_composite_scene.h"
#include "app/qosgutil/qosg_scene.h"
#include "core/exception/exception.h"
#include "testing/signal_log.h"

namespace marquelle::app::qosgutil {
namespace {

using Adapter = osgGA::GUIEventAdapter;

// A scene that counts the frames it is asked to draw.
class CountingScene : public QOSGScene {
 public:
  using QOSGScene::QOSGScene;
  // Counts before handing on, so a frame is counted even if the base class draws nothing.
  void renderFrame() override {
    ++frames;
    QOSGScene::renderFrame();
  }
  int frames = 0;
};

// A Qt item that takes every press made on it.
class PressTakingItem : public QGraphicsRectItem {
 public:
  using QGraphicsRectItem::QGraphicsRectItem;

 protected:
  // Accepting the press is what marks it as taken; a plain rectangle item, neither movable nor
  // selectable, would ignore it and let it reach the scene's own handling.
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override { event->accept(); }
};

// Empties the queue, so a second call returns just what arrived since the first. Events that are
// not GUI events are dropped, and the returned pointers keep the others alive once the local list
// is gone.
std::vector<osg::ref_ptr<Adapter>> takeQueuedEvents(QAdapterScene& scene) {
  osgGA::EventQueue::Events events;
  scene.getGraphicsWindow()->getEventQueue()->takeEvents(events);
  std::vector<osg::ref_ptr<Adapter>> adapters;
  for (const auto& event : events) {
    if (Adapter* adapter = event->asGUIEventAdapter()) adapters.push_back(adapter);
  }
  return adapters;
}

// Reads the queue's running state rather than a queued event, so it shows a modifier change even
// when no event was queued for it.
int currentModifiers(QAdapterScene& scene) {
  return scene.getGraphicsWindow()->getEventQueue()->getCurrentEventState()->getModKeyMask();
}

// A scene shown in a plain graphics view, whose viewport pixels are the scene's coordinates.
class SceneInAPlainView : public ::testing::Test {
 protected:
  // Without the frame and scroll bars the viewport keeps the full 320 by 240, and the top left
  // alignment puts scene point (0, 0) at pixel (0, 0). The position checks in the tests depend on
  // this.
  SceneInAPlainView() : scene(new CountingScene(0, 0, 320, 240)), view(scene.get()) {
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.resize(320, 240);
    view.show();
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    view.viewport()->setFocus();
    // Showing and activating the view may already have queued events; they are discarded so that a
    // test can count from an empty queue.
    takeQueuedEvents(*scene);
  }

  // Waits for the pending repaint so that the next request starts the timer afresh.
  void settle() {
    // Continuous update must be off here, since it keeps restarting the timer and the wait would
    // then fail.
    EXPECT_TRUE(testing::processEventsUntil([&] { return !scene->isRedrawTimerActive(); }));
  }

  // Declared before the view, which takes its pointer on construction; the view is also destroyed
  // first, while the scene still exists.
  osg::ref_ptr<CountingScene> scene;
  QGraphicsView view;
};

TEST_F(SceneInAPlainView, PressesQueueTheSceneGraphsButtonNumbersAndAskForARedraw) {
  struct Case {
    const char* what;
    Qt::MouseButton button;
    unsigned int expected;  // the scene graph's button bit
  };
  // Qt's bits are left 1, right 2, middle 4, the scene graph's left 1, middle 2, right 4. Passing
  // Qt's value through would turn a right press (2) into a middle one. A button without a
  // counterpart is still queued as a press, with button 0.
  const Case cases[] = {
      {"left", Qt::LeftButton, Adapter::LEFT_MOUSE_BUTTON},
      {"right", Qt::RightButton, Adapter::RIGHT_MOUSE_BUTTON},
      {"middle", Qt::MiddleButton, Adapter::MIDDLE_MOUSE_BUTTON},
      {"extra (Qt value 8)", Qt::BackButton, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A timer still running from the previous case would make the redraw check below pass without
    // this press having asked for anything.
    settle();
    QTest::mousePress(view.viewport(), c.button, Qt::NoModifier, QPoint(30, 40));
    const auto events = takeQueuedEvents(*scene);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(Adapter::PUSH, events[0]->getEventType());
    EXPECT_EQ(static_cast<int>(c.expected), events[0]->getButton());
    EXPECT_FLOAT_EQ(30, events[0]->getX());
    EXPECT_FLOAT_EQ(40, events[0]->getY());
    EXPECT_TRUE(scene->isRedrawTimerActive());
    QTest::mouseRelease(view.viewport(), c.button, Qt::NoModifier, QPoint(30, 40));
    const auto released = takeQueuedEvents(*scene);
    ASSERT_EQ(1u, released.size());
    EXPECT_EQ(Adapter::RELEASE, released[0]->getEventType());
  }
}

TEST_F(SceneInAPlainView, MovesAndDoubleClicksAreQueuedAtTheirScenePositions) {
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QTest::mouseMove(view.viewport(), QPoint(50, 60));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 80));
  std::vector<int> types;
  // The left button is held during the move, so the move is queued as DRAG, not as MOVE.
  osg::ref_ptr<Adapter> drag;
  for (const auto& event : takeQueuedEvents(*scene)) {
    types.push_back(event->getEventType());
    if (event->getEventType() == Adapter::DRAG) drag = event;
  }
  ASSERT_TRUE(drag.valid());
  EXPECT_FLOAT_EQ(50, drag->getX());
  EXPECT_FLOAT_EQ(60, drag->getY());
  EXPECT_NE(types.end(), std::find(types.begin(), types.end(), Adapter::DOUBLECLICK));
  EXPECT_EQ(Adapter::PUSH, types.front());
}

TEST_F(SceneInAPlainView, APressTakenByAQtItemQueuesNothingYetSetsShiftAndControl) {
  // The scene takes ownership of the item. It covers 0 to 100 both ways, so the press at (50, 50)
  // hits it and the later one at (200, 200) misses it.
  auto* item = new PressTakingItem(0, 0, 100, 100);
  scene->addItem(item);
  settle();
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                    QPoint(50, 50));
  EXPECT_TRUE(takeQueuedEvents(*scene).empty());
  EXPECT_FALSE(scene->isRedrawTimerActive());
  // Each modifier sets both its left and its right bit: Shift gives 1 + 2 = 3, Control 4 + 8 =
  // 0xC, together 0xF. The two checks below find both bits of each pair set.
  EXPECT_EQ(Adapter::MODKEY_SHIFT | Adapter::MODKEY_CTRL, currentModifiers(*scene));
  EXPECT_EQ(3, currentModifiers(*scene) & 3);
  EXPECT_EQ(0xC, currentModifiers(*scene) & 0xC);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                      QPoint(50, 50));

  // A press with Shift alone clears the control bits.
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 200));
  // The mask is replaced, not added to: it goes from 0xF to 3.
  EXPECT_EQ(Adapter::MODKEY_SHIFT, currentModifiers(*scene));

  // The context menu takes the release of its button: buttons and modifiers are forgotten.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(200, 200),
                         view.viewport()->mapToGlobal(QPoint(200, 200)), Qt::ShiftModifier);
  // The left button pressed at (200, 200) has not been released, so its bit would stay set unless
  // the menu event clears it. The event itself carries Shift, yet the modifier mask must end at 0.
  QApplication::sendEvent(view.viewport(), &menu);
  const Adapter* state = scene->getGraphicsWindow()->getEventQueue()->getCurrentEventState();
  EXPECT_EQ(0, state->getModKeyMask());
  EXPECT_EQ(0, state->getButtonMask());
}

TEST_F(SceneInAPlainView, KeysQueueTheirTextOrTheirSceneGraphSymbol) {
  struct Case {
    const char* what;
    Qt::Key key;
    int expected;
  };
  // Text wins over the key code: Qt::Key_A is 0x41, but without Shift the key's text is "a", 0x61.
  // A key with neither text nor a listed symbol keeps Qt's own value.
  const Case cases[] = {
      {"a: its text", Qt::Key_A, 0x61},
      {"Page Down: no text", Qt::Key_PageDown, Adapter::KEY_Page_Down},
      {"F5: no text", Qt::Key_F5, Adapter::KEY_F5},
      {"an unlisted key without text", Qt::Key_VolumeUp, Qt::Key_VolumeUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    QTest::keyPress(view.viewport(), c.key);
    auto events = takeQueuedEvents(*scene);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(Adapter::KEYDOWN, events[0]->getEventType());
    EXPECT_EQ(c.expected, events[0]->getKey());
    EXPECT_TRUE(scene->isRedrawTimerActive());
    QTest::keyRelease(view.viewport(), c.key);
    events = takeQueuedEvents(*scene);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(Adapter::KEYUP, events[0]->getEventType());
    EXPECT_EQ(c.expected, events[0]->getKey());
  }
}

TEST_F(SceneInAPlainView, ATextKeyAboveAsciiGivesANegativeCode) {
  // 'é' is byte 0xE9 in Latin-1: taken as a signed 8-bit value.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"));
  QApplication::sendEvent(view.viewport(), &press);
  const auto events = takeQueuedEvents(*scene);
  ASSERT_EQ(1u, events.size());
  // 0xE9 is 233, and 233 - 256 = -23, so a handler comparing the key with 233 would not match it.
  EXPECT_EQ(static_cast<signed char>(0xE9), events[0]->getKey());
}

TEST_F(SceneInAPlainView, WheelsQueueTheirDirectionAndAskForARedraw) {
  struct Case {
    const char* what;
    QPoint angleDelta;
    Adapter::ScrollingMotion expected;
  };
  // A turn of zero is queued too, as SCROLL_NONE, and asks for a redraw like the others.
  const Case cases[] = {
      {"no turn", QPoint(0, 0), Adapter::SCROLL_NONE},
      {"up", QPoint(0, 120), Adapter::SCROLL_UP},
      {"down", QPoint(0, -120), Adapter::SCROLL_DOWN},
      {"right", QPoint(120, 0), Adapter::SCROLL_RIGHT},
      {"left", QPoint(-120, 0), Adapter::SCROLL_LEFT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    const QPointF at(60, 70);
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), c.angleDelta,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    const auto events = takeQueuedEvents(*scene);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(Adapter::SCROLL, events[0]->getEventType());
    EXPECT_EQ(c.expected, events[0]->getScrollingMotion());
    // The step shows only if a frame is drawn for it.
    EXPECT_TRUE(scene->isRedrawTimerActive());
  }
}

TEST_F(SceneInAPlainView, PaintingWithoutAnOpenGLContextSkipsTheFrame) {
  // The plain view paints with the raster engine: the scene graph must not draw (it would
  // dereference the missing context), and Qt's items still do.
  auto* item = new QGraphicsRectItem(10, 10, 20, 20);
  item->setBrush(Qt::blue);
  item->setPen(Qt::NoPen);
  scene->addItem(item);
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  // Source and target rectangles are equal, so scene units are picture pixels, and the item's
  // square from 10 to 30 has its middle at pixel (20, 20).
  scene->render(&painter, QRectF(0, 0, 320, 240), QRectF(0, 0, 320, 240));
  painter.end();
  EXPECT_EQ(0, scene->frames);
  EXPECT_EQ(QColor(Qt::blue).rgb(), picture.pixel(20, 20));
  // The same must hold when the view paints: first for the repaint the timer brings, then for the
  // immediate one.
  scene->requestRedraw();
  settle();
  view.viewport()->repaint();
  EXPECT_EQ(0, scene->frames);
}

// Counts the paint events an object receives.
class PaintCounter : public QObject {
 public:
  // Returning false lets the paint event go on to the viewport, so counting does not change what
  // is painted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

TEST_F(SceneInAPlainView, ARedrawAtTheNextPassStandsInForAPendingDelayedOne) {
  settle();
  // Lets paints left over from showing the view pass before the counter is installed.
  QTest::qWait(50);
  PaintCounter counter;
  view.viewport()->installEventFilter(&counter);
  // A request of the overlay, then the frame's own: one repaint, without the delay.
  scene->requestRedraw();
  ASSERT_TRUE(scene->isRedrawTimerActive());
  scene->redrawAtNextPass();
  EXPECT_FALSE(scene->isRedrawTimerActive());
  ASSERT_TRUE(testing::processEventsUntil([&] { return counter.paints > 0; }));
  // Five times the 20 ms delay: had the delayed request survived, its repaint would show up as a
  // second paint.
  QTest::qWait(100);
  EXPECT_EQ(1, counter.paints);

  // Continuous update goes on.
  scene->requestContinuousUpdate(true);
  scene->redrawAtNextPass();
  EXPECT_TRUE(scene->isRedrawTimerActive());
  QTest::qWait(100);
  EXPECT_TRUE(scene->isRedrawTimerActive());
  // Must come before settle(), which cannot succeed while continuous update restarts the timer.
  scene->requestContinuousUpdate(false);
  settle();
  view.viewport()->removeEventFilter(&counter);
}

TEST(QAdapterSceneRedraws, EveryAdapterOfTheSceneReachesItsOneTimer) {
  // Whichever adapter a scene-graph handler holds: the scene, its viewer's view, or the window.
  osg::ref_ptr<QOSGScene> scene = new QOSGScene;
  // The scene inherits the adapter interface through both of its bases, so a direct conversion
  // would be ambiguous; each cast picks one of the two.
  const std::vector<std::pair<const char*, osgGA::GUIActionAdapter*>> adapters = {
      {"scene", static_cast<QAdapterScene*>(scene.get())},
      {"viewer's view", static_cast<osgViewer::View*>(scene.get())},
      {"embedded window", scene->getGraphicsWindow()},
  };
  for (const auto& [what, adapter] : adapters) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !scene->isRedrawTimerActive(); }));
    adapter->requestRedraw();
    EXPECT_TRUE(scene->isRedrawTimerActive());
    adapter->requestContinuousUpdate(true);
    // Leaves continuous update off again, so that the wait at the top of the next pass can end.
    adapter->requestContinuousUpdate(false);
  }
  // Continuous update restarts the timer at every expiry until it is switched off.
  static_cast<osgViewer::View*>(scene.get())->requestContinuousUpdate(true);
  // Longer than two periods of 40 ms, so a timer still active has been restarted. It was switched
  // on through the viewer's view and is switched off through the window, which shows that both act
  // on the same state.
  QTest::qWait(100);
  EXPECT_TRUE(scene->isRedrawTimerActive());
  scene->getGraphicsWindow()->requestContinuousUpdate(false);
  EXPECT_TRUE(testing::processEventsUntil([&] { return !scene->isRedrawTimerActive(); }));
}

TEST(QAdapterSceneRedraws, AQtSlotCallAsksForARedraw) {
  osg::ref_ptr<QOSGScene> scene = new QOSGScene;
  // The method is looked up by name at run time, so a method no longer known to Qt's meta-object
  // would still compile; the false result is what reveals it.
  ASSERT_TRUE(QMetaObject::invokeMethod(scene.get(), "requestRedraw"));
  EXPECT_TRUE(scene->isRedrawTimerActive());
  ASSERT_TRUE(testing::processEventsUntil([&] { return !scene->isRedrawTimerActive(); }));
  // Called without its argument, which relies on the default of true.
  ASSERT_TRUE(QMetaObject::invokeMethod(scene.get(), "requestContinuousUpdate"));
  EXPECT_TRUE(scene->isRedrawTimerActive());
  ASSERT_TRUE(QMetaObject::invokeMethod(scene.get(), "requestContinuousUpdate", Q_ARG(bool, false)));
  EXPECT_TRUE(testing::processEventsUntil([&] { return !scene->isRedrawTimerActive(); }));
}

TEST(QOSGScene, StartsWithTheSceneRectangleAsViewportAndASquarePerspective) {
  osg::ref_ptr<QOSGScene> scene = new QOSGScene;
  const osg::Viewport* viewport = scene->getCamera()->getViewport();
  ASSERT_NE(nullptr, viewport);
  EXPECT_EQ(100, viewport->width());
  EXPECT_EQ(100, viewport->height());
  double fovy, aspect, zNear, zFar;
  // Returns false if the matrix is not a perspective one, and the four values could not be relied
  // on then.
  ASSERT_TRUE(scene->getCamera()->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar));
  EXPECT_NEAR(30, fovy, 1e-9);
  EXPECT_NEAR(1, aspect, 1e-12);
  EXPECT_NEAR(1, zNear, 1e-9);
  // The far plane is recovered by dividing by the small difference between 1 and about 1.0002,
  // which magnifies rounding, hence the wider tolerance.
  EXPECT_NEAR(10000, zFar, 1e-6);
  EXPECT_EQ(scene->getGraphicsWindow(), scene->getCamera()->getGraphicsContext());
  EXPECT_EQ(osgViewer::ViewerBase::SingleThreaded, scene->getThreadingModel());
  // Key 0 replaces the viewer's default of Escape. A viewer marked as done draws no more frames,
  // which would leave the scene without its background.
  EXPECT_EQ(0, scene->getKeyEventSetsDone());
  EXPECT_FALSE(scene->getQuitEventSetsDone());
  // The window's pointer y runs downwards, as Qt's does.
  EXPECT_EQ(Adapter::Y_INCREASING_DOWNWARDS, scene->getGraphicsWindow()
                                                 ->getEventQueue()
                                                 ->getCurrentEventState()
                                                 ->getMouseYOrientation());
}

TEST(QOSGCompositeScene, RunsSingleThreadedAndKeepsDrawingAfterEscapeAndQuit) {
  osg::ref_ptr<QOSGCompositeScene> scene = new QOSGCompositeScene(0, 0, 200, 100);
  EXPECT_EQ(QRectF(0, 0, 200, 100), scene->sceneRect());
  EXPECT_EQ(osgViewer::ViewerBase::SingleThreaded, scene->getThreadingModel());
  EXPECT_EQ(0, scene->getKeyEventSetsDone());
  EXPECT_FALSE(scene->getQuitEventSetsDone());
  EXPECT_EQ(200, scene->getGraphicsWindow()->getTraits()->width);
  ASSERT_TRUE(QMetaObject::invokeMethod(scene.get(), "requestRedraw"));
  EXPECT_TRUE(scene->isRedrawTimerActive());
  // Switched on through the window and off through the scene: the timer stops only if both reach
  // the same flag.
  scene->getGraphicsWindow()->requestContinuousUpdate(true);
  scene->requestContinuousUpdate(false);
  EXPECT_TRUE(testing::processEventsUntil([&] { return !scene->isRedrawTimerActive(); }));
}

TEST(QGLGraphicsView, WithoutOpenGLRefusesToBeMadeInTheSystemsWords) {
  // The offscreen platform has no OpenGL.
  EXPECT_FALSE(isOpenGLUsable());
  // Being a std::string, it is compared with what() by its characters, not by address.
  const std::string message =
      "This graphics system does not support OpenGL. OpenGL support is required for Marquelle "
      "to run";
  try {
    QGLGraphicsView view;
    FAIL() << "the view was made";
  } catch (const core::exception::Exception& error) {
    EXPECT_EQ(message, error.what());
  }
  osg::ref_ptr<QOSGScene> scene = new QOSGScene;
  // The constructor that takes a scene has to refuse as well; the local pointer keeps its own
  // reference to the scene throughout.
  EXPECT_THROW(QGLGraphicsView view(scene.get()), core::exception::Exception);
}

}  // namespace
}  // namespace marquelle::app::qosgutil
