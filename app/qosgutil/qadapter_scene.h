#pragma once

// The common base of the Qt graphics scenes that draw a scene-graph picture behind their Qt items
// (QOSGScene with one view, QOSGCompositeScene with several). It turns the Qt input that no Qt item
// takes into scene-graph events, paints one scene-graph frame as the scene's background, and
// schedules repaints for the scene graph: one within 20 ms however often a redraw is asked for,
// and one every 40 ms while continuous update is on.
//
// Ownership: the scene owns the embedded graphics window that its viewer's cameras draw into.
// The concrete scenes are reference counted (osg::ref_ptr), never owned by a Qt parent.
// Threads: GUI thread only; the scene graph runs single-threaded inside Qt's painting.

#include <QBasicTimer>
#include <QGraphicsScene>
#include <QPointer>
#include <QRectF>
#include <osg/ref_ptr>
#include <osgGA/GUIActionAdapter>

class QOpenGLContext;
class QOpenGLWidget;
class QResizeEvent;
class QSize;

namespace osgGA {
class EventQueue;
class GUIEventAdapter;
}  // namespace osgGA

namespace osgViewer {
class GraphicsWindow;
}

namespace marquelle::app::qosgutil {

class EmbeddedWindow;

class QAdapterScene : public QGraphicsScene, public osgGA::GUIActionAdapter {
  Q_OBJECT

 public:
  explicit QAdapterScene(QObject* parent = nullptr);
  QAdapterScene(const QRectF& sceneRect, QObject* parent = nullptr);
  QAdapterScene(qreal x, qreal y, qreal width, qreal height, QObject* parent = nullptr);
  ~QAdapterScene() override;

  // Passes the viewport's new size, in device pixels, to the scene graph and asks for a redraw;
  // called by the view. A size without width or height is ignored.
  virtual void handleResize(QResizeEvent* event);
  void requestRedraw() override;
  // One repaint of every view of the scene at the next pass of the event loop, without the delay
  // that gathers a burst of requests: a view that plays frames asks for one redraw per frame. The
  // repaint draws whatever a pending delayed redraw was asked for, so that one is dropped;
  // continuous update goes on.
  void redrawAtNextPass();
  void requestContinuousUpdate(bool needed = true) override;
  void requestWarpPointer(float x, float y) override;
  // Draws one scene-graph frame into the current OpenGL context.
  virtual void renderFrame() = 0;

  // The window the viewer's cameras draw into, whose event queue receives the forwarded input.
  osgViewer::GraphicsWindow* getGraphicsWindow() const;
  // Whether a repaint is scheduled (a redraw request pending, or continuous update running).
  bool isRedrawTimerActive() const { return mRedrawTimer.isActive(); }

 protected:
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
  void wheelEvent(QGraphicsSceneWheelEvent* event) override;
  void drawBackground(QPainter* painter, const QRectF& rect) override;

 private:
  using ButtonQueueing = osgGA::GUIEventAdapter* (osgGA::EventQueue::*)(float, float,
                                                                         unsigned int, double);

  void createWindow();
  // Gives the scene graph's window the size in device pixels, unless it has it or is empty.
  void resizeWindow(const QSize& size);
  // Has the scene graph's OpenGL objects released before the current context (the widget's)
  // goes, with that context made current through the widget.
  void watchContext(QOpenGLWidget* widget);
  void releaseGLObjects(QOpenGLContext* context, QOpenGLWidget* widget);
  void handBackToQt();
  void updateModifiers(Qt::KeyboardModifiers modifiers);
  // Queues the button event unless a Qt item took it, and asks for a redraw.
  void queueButton(QGraphicsSceneMouseEvent* event, ButtonQueueing queueing);

  osg::ref_ptr<EmbeddedWindow> mWindow;
  bool mContinuousUpdate = false;
  QBasicTimer mRedrawTimer;
  QPointer<QOpenGLContext> mContext;
};

}  // namespace marquelle::app::qosgutil
