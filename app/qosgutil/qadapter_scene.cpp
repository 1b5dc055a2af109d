#include "app/qosgutil/qadapter_scene.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimerEvent>
#include <exception>
#include <vector>
#include <osg/GLObjects>
#include <osg/State>
#include <osgGA/EventQueue>
#include <osgViewer/GraphicsWindow>

#include "app/qosgutil/osg_input.h"
#include "app/qosgutil/osg_notify_logger.h"
#include "core/diagnostics/logger.h"

namespace marquelle::app::qosgutil {

// The graphics window that the viewer's cameras draw into: it draws into whatever OpenGL context
// is current when the scene paints, and hands the scene graph's repaint requests to the scene.
// Its life is the Qt view's: a close event queued for it is dropped before the viewer sees it,
// which would close the window and then crash making its released state current.
class EmbeddedWindow : public osgViewer::GraphicsWindowEmbedded {
 public:
  EmbeddedWindow(int x, int y, int width, int height, osgGA::GUIActionAdapter* adapter)
      : osgViewer::GraphicsWindowEmbedded(x, y, width, height), mAdapter(adapter) {}

  bool checkEvents() override {
    osgGA::EventQueue::Events events;
    getEventQueue()->takeEvents(events);
    events.remove_if([](const osg::ref_ptr<osgGA::Event>& event) {
      const osgGA::GUIEventAdapter* adapter = event->asGUIEventAdapter();
      return adapter && adapter->getEventType() == osgGA::GUIEventAdapter::CLOSE_WINDOW;
    });
    getEventQueue()->appendEvents(events);
    return !getEventQueue()->empty();
  }

  void requestRedraw() override {
    if (mAdapter) mAdapter->requestRedraw();
  }
  void requestContinuousUpdate(bool needed = true) override {
    if (mAdapter) mAdapter->requestContinuousUpdate(needed);
  }

 private:
  osgGA::GUIActionAdapter* mAdapter;
};

namespace {

namespace diagnostics = core::diagnostics;

constexpr int kRedrawDelayMs = 20;
constexpr int kContinuousIntervalMs = 40;

void report(diagnostics::Level level, const std::string& text) {
  static diagnostics::Logger* const logger = diagnostics::getLogger("app.qosgutil");
  if (!logger->isActive(level)) return;
  logger->beginReport(level) << text;
  logger->endReport();
}

// Scene coordinates are the viewport's pixels, the scene graph's window its device pixels.
QPointF devicePosition(const QGraphicsSceneMouseEvent& event) {
  const QWidget* viewport = event.widget();
  return event.scenePos() * (viewport ? viewport->devicePixelRatio() : 1.0);
}

// The key code of a key event: its text's first byte (signed, as the scene graph's key codes
// are ints made from chars) when it has text, else the mapped key.
int osgKeyOf(const QKeyEvent* event) {
  const QByteArray text = event->text().toLatin1();
  if (!text.isEmpty()) return static_cast<signed char>(text.at(0));
  return toOsgKey(event->key());
}

// After a reset the scene graph believes every mode it knows at the opposite of its default, and
// applies a mode only where it believes the value differs: a mode Qt's painting switched off
// (blending, after Qt draws an item) would stay off for the whole frame. It is told what the
// context really has.
void takeModesFromGl(osg::State& state) {
  QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
  std::vector<osg::StateAttribute::GLMode> modes;
  for (const auto& entry : state.getModeMap()) modes.push_back(entry.first);
  for (const osg::StateAttribute::GLMode mode : modes) {
    state.haveAppliedMode(mode, gl->glIsEnabled(mode) ? osg::StateAttribute::ON
                                                      : osg::StateAttribute::OFF);
  }
}

}  // namespace

QAdapterScene::QAdapterScene(QObject* parent) : QGraphicsScene(0, 0, 100, 100, parent) {
  createWindow();
}

QAdapterScene::QAdapterScene(const QRectF& sceneRect, QObject* parent)
    : QGraphicsScene(sceneRect, parent) {
  createWindow();
}

QAdapterScene::QAdapterScene(qreal x, qreal y, qreal width, qreal height, QObject* parent)
    : QGraphicsScene(x, y, width, height, parent) {
  createWindow();
}

QAdapterScene::~QAdapterScene() {
  if (mRedrawTimer.isActive()) mRedrawTimer.stop();
  mWindow = nullptr;
}

void QAdapterScene::createWindow() {
  routeSceneGraphNotices();
  const QRectF rect = sceneRect();
  mWindow = new EmbeddedWindow(static_cast<int>(rect.x()), static_cast<int>(rect.y()),
                               static_cast<int>(rect.width()), static_cast<int>(rect.height()),
                               this);
}

osgViewer::GraphicsWindow* QAdapterScene::getGraphicsWindow() const { return mWindow.get(); }

void QAdapterScene::handleResize(QResizeEvent* event) {
  resizeWindow(event->size());
  requestRedraw();
}

void QAdapterScene::resizeWindow(const QSize& size) {
  // A view squeezed to nothing keeps its last size: the scene graph corrects a perspective's
  // aspect by the ratio of the new size to the old, and a zero there would leave the projection
  // infinite, then not a number once the view grows again.
  if (size.width() <= 0 || size.height() <= 0) return;
  const osg::GraphicsContext::Traits* traits = mWindow->getTraits();
  if (traits && traits->width == size.width() && traits->height == size.height()) return;
  osgGA::EventQueue* queue = mWindow->getEventQueue();
  queue->windowResize(0, 0, size.width(), size.height(), queue->getTime());
  mWindow->resized(0, 0, size.width(), size.height());
}

void QAdapterScene::requestRedraw() {
  if (!mRedrawTimer.isActive()) mRedrawTimer.start(kRedrawDelayMs, this);
}

void QAdapterScene::redrawAtNextPass() {
  if (!mContinuousUpdate && mRedrawTimer.isActive()) mRedrawTimer.stop();
  // No view caches the background: the scene graph draws only into a view's own OpenGL widget.
  for (QGraphicsView* view : views()) view->viewport()->update();
}

void QAdapterScene::requestContinuousUpdate(bool needed) {
  mContinuousUpdate = needed;
  if (needed && !mRedrawTimer.isActive()) mRedrawTimer.start(kContinuousIntervalMs, this);
}

void QAdapterScene::requestWarpPointer(float, float) {}

void QAdapterScene::timerEvent(QTimerEvent* event) {
  if (event->timerId() != mRedrawTimer.timerId()) return;
  invalidate(QRectF(), QGraphicsScene::AllLayers);
  if (mContinuousUpdate) {
    mRedrawTimer.start(kContinuousIntervalMs, this);
  } else {
    mRedrawTimer.stop();
  }
}

void QAdapterScene::updateModifiers(Qt::KeyboardModifiers modifiers) {
  osgGA::EventQueue* queue = mWindow->getEventQueue();
  const int before = queue->getCurrentEventState()->getModKeyMask();
  int mask = before;
  if (modifiers & Qt::ShiftModifier) {
    mask |= osgGA::GUIEventAdapter::MODKEY_SHIFT;
  } else {
    mask &= ~osgGA::GUIEventAdapter::MODKEY_SHIFT;
  }
  if (modifiers & Qt::ControlModifier) {
    mask |= osgGA::GUIEventAdapter::MODKEY_CTRL;
  } else {
    mask &= ~osgGA::GUIEventAdapter::MODKEY_CTRL;
  }
  if (mask == before) return;
  osg::ref_ptr<osgGA::GUIEventAdapter> state = queue->createEvent();
  state->setModKeyMask(mask);
  queue->setCurrentEventState(state.get());
}

void QAdapterScene::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
  QGraphicsScene::contextMenuEvent(event);
  // The menu takes the release of the button that opened it: the scene graph would otherwise
  // believe the button and the modifiers still held.
  osgGA::EventQueue* queue = mWindow->getEventQueue();
  osg::ref_ptr<osgGA::GUIEventAdapter> state = queue->createEvent();
  state->setButtonMask(0);
  state->setModKeyMask(0);
  queue->setCurrentEventState(state.get());
}

void QAdapterScene::keyPressEvent(QKeyEvent* event) {
  QGraphicsScene::keyPressEvent(event);
  if (event->isAccepted()) return;
  osgGA::EventQueue* queue = mWindow->getEventQueue();
  queue->keyPress(osgKeyOf(event), queue->getTime());
  requestRedraw();
}

void QAdapterScene::keyReleaseEvent(QKeyEvent* event) {
  QGraphicsScene::keyReleaseEvent(event);
  if (event->isAccepted()) return;
  osgGA::EventQueue* queue = mWindow->getEventQueue();
  queue->keyRelease(osgKeyOf(event), queue->getTime());
  requestRedraw();
}

void QAdapterScene::queueButton(QGraphicsSceneMouseEvent* event, ButtonQueueing queueing) {
  if (event->isAccepted()) return;
  osgGA::EventQueue* queue = mWindow->getEventQueue();
  const QPointF at = devicePosition(*event);
  (queue->*queueing)(static_cast<float>(at.x()), static_cast<float>(at.y()),
                     toOsgButton(event->button()), queue->getTime());
  requestRedraw();
}

void QAdapterScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  updateModifiers(event->modifiers());
  QGraphicsScene::mousePressEvent(event);
  queueButton(event, &osgGA::EventQueue::mouseButtonPress);
}

void QAdapterScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  QGraphicsScene::mouseMoveEvent(event);
  if (event->isAccepted()) return;
  osgGA::EventQueue* queue = mWindow->getEventQueue();
  const QPointF at = devicePosition(*event);
  queue->mouseMotion(static_cast<float>(at.x()), static_cast<float>(at.y()), queue->getTime());
  requestRedraw();
}

void QAdapterScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  QGraphicsScene::mouseReleaseEvent(event);
  queueButton(event, &osgGA::EventQueue::mouseButtonRelease);
}

void QAdapterScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
  QGraphicsScene::mouseDoubleClickEvent(event);
  queueButton(event, &osgGA::EventQueue::mouseDoubleButtonPress);
}

void QAdapterScene::wheelEvent(QGraphicsSceneWheelEvent* event) {
  QGraphicsScene::wheelEvent(event);
  if (event->isAccepted()) return;
  using Adapter = osgGA::GUIEventAdapter;
  const bool vertical = event->orientation() == Qt::Vertical;
  Adapter::ScrollingMotion motion = Adapter::SCROLL_NONE;
  if (event->delta() > 0) {
    motion = vertical ? Adapter::SCROLL_UP : Adapter::SCROLL_RIGHT;
  } else if (event->delta() < 0) {
    motion = vertical ? Adapter::SCROLL_DOWN : Adapter::SCROLL_LEFT;
  }
  osgGA::EventQueue* queue = mWindow->getEventQueue();
  queue->mouseScroll(motion, queue->getTime());
  requestRedraw();
}

void QAdapterScene::handBackToQt() {
  // Qt's painter draws its items after the frame, trusting the state it set before it: the
  // scene graph's depth test would hide them behind its picture, and its bound arrays, buffers
  // and program would feed them wrong vertices.
  if (osg::State* state = mWindow->getState()) state->disableAllVertexArrays();
  QOpenGLContext* context = QOpenGLContext::currentContext();
  QOpenGLExtraFunctions* gl = context->extraFunctions();
  if (context->format().version() >= qMakePair(3, 0)) gl->glBindVertexArray(0);
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  gl->glUseProgram(0);
  gl->glActiveTexture(GL_TEXTURE0);
  gl->glDisable(GL_DEPTH_TEST);
  gl->glDisable(GL_STENCIL_TEST);
  gl->glDisable(GL_SCISSOR_TEST);
  gl->glDepthMask(GL_TRUE);
  // Every image the program makes is tightly packed, and the scene graph's uploads leave the
  // pixel store so: Qt's glyph and pixmap uploads later in the same paint take OpenGL's defaults
  // for granted and would shear (and its glyph cache keep the damage).
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl->glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl->glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  gl->glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  gl->glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl->glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  gl->glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  if (context->format().version() >= qMakePair(2, 1)) {
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }
}

void QAdapterScene::watchContext(QOpenGLWidget* widget) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (context == mContext) return;
  if (mContext) disconnect(mContext, nullptr, this, nullptr);
  mContext = context;
  // Direct: the slot makes the dying context current, before Qt deletes it.
  connect(
      context, &QOpenGLContext::aboutToBeDestroyed, this,
      [this, context, surface = QPointer<QOpenGLWidget>(widget)] {
        releaseGLObjects(context, surface.data());
      },
      Qt::DirectConnection);
}

void QAdapterScene::releaseGLObjects(QOpenGLContext* context, QOpenGLWidget* widget) {
  // Floating a dock or moving the view to another window gives the viewport a new context: the
  // scene graph's textures, buffers and programs are let go in the old one, and compiled again
  // in the new one at its first frame.
  mContext = nullptr;
  osg::State* state = mWindow->getState();
  if (!state) return;
  try {
    if (widget) widget->makeCurrent();
    const bool current = QOpenGLContext::currentContext() == context;
    for (osg::Camera* camera : mWindow->getCameras()) camera->releaseGLObjects(state);
    state->releaseGLObjects();
    // Without the old context current, the names are forgotten: they go with the context.
    const unsigned int contextId = state->getContextID();
    if (current) {
      osg::deleteAllGLObjects(contextId);
      state->reset();
    } else {
      osg::discardAllGLObjects(contextId);
    }
    if (widget) widget->doneCurrent();
  } catch (const std::exception& error) {
    report(diagnostics::level::Error,
           std::string("scene-graph objects not released: ") + error.what());
  } catch (...) {
    report(diagnostics::level::Error, "scene-graph objects not released: unknown exception");
  }
}

void QAdapterScene::drawBackground(QPainter* painter, const QRectF&) {
  // The scene graph draws only into the OpenGL widget of a view, with its context current; any
  // other painting of the scene (a plain view, a print, the offscreen platform) shows no frame.
  auto* widget = dynamic_cast<QOpenGLWidget*>(painter->device());
  if (!widget || !QOpenGLContext::currentContext()) {
    report(diagnostics::level::Detail, "scene painted without an OpenGL context: frame skipped");
    return;
  }
  painter->beginNativePainting();
  try {
    watchContext(widget);
    // The device pixel ratio may change without a resize (the window moved to another screen).
    resizeWindow(widget->size() * widget->devicePixelRatio());
    // The hand-over from Qt: the scene graph draws into the widget's framebuffer, and forgets
    // what it believes bound, as Qt's painting has changed textures and arrays since its last
    // frame (its textures would otherwise draw white).
    mWindow->setDefaultFboId(widget->defaultFramebufferObject());
    osg::State* state = mWindow->getState();
    if (state && state->get<osg::GLExtensions>()) {
      state->reset();
      takeModesFromGl(*state);
    }
    renderFrame();
    handBackToQt();
  } catch (const std::exception& error) {
    report(diagnostics::level::Error, std::string("scene-graph frame failed: ") + error.what());
  } catch (...) {
    report(diagnostics::level::Error, "scene-graph frame failed: unknown exception");
  }
  painter->endNativePainting();
}

}  // namespace marquelle::app::qosgutil
