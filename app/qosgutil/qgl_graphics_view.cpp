#include "app/qosgutil/qgl_graphics_view.h"

#include <QOpenGLWidget>
#include <QResizeEvent>
#include <QShowEvent>

#include "app/qosgutil/qadapter_scene.h"
#include "core/exception/exception.h"

namespace marquelle::app::qosgutil {

QGLGraphicsView::QGLGraphicsView(QWidget* parent) : QGraphicsView(parent) { setUpViewport(); }

QGLGraphicsView::QGLGraphicsView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent) {
  setUpViewport();
}

void QGLGraphicsView::setUpViewport() {
  core::exception::throwUnless(isOpenGLUsable(),
                               "This graphics system does not support OpenGL. OpenGL support is "
                               "required for Marquelle to run");
  auto* widget = new QOpenGLWidget;
  widget->setFormat(getViewSurfaceFormat());
  widget->setFocusPolicy(Qt::WheelFocus);
  setViewport(widget);
  // Moves without a button reach the scene graph (hover looks, enter and leave) whether or not
  // a Qt item of the scene takes hover events.
  viewport()->setMouseTracking(true);
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setFocusPolicy(Qt::WheelFocus);
}

void QGLGraphicsView::setMultisampling(Multisampling multisampling) {
  static_cast<QOpenGLWidget*>(viewport())->setFormat(getViewSurfaceFormat(multisampling));
}

void QGLGraphicsView::resizeEvent(QResizeEvent* event) {
  // The viewport, laid out already, is smaller than the view by the view's frame: the scene
  // takes its size, so that scene coordinates are the viewport's pixels, and the scene graph its
  // size in device pixels, as its framebuffer has them.
  const QSize size = viewport()->size();
  if (QGraphicsScene* shown = scene()) {
    shown->setSceneRect(0, 0, size.width(), size.height());
    if (auto* adapter = qobject_cast<QAdapterScene*>(shown)) {
      const qreal ratio = viewport()->devicePixelRatio();
      const QSize oldSize = event->oldSize() - (event->size() - size);
      QResizeEvent viewportResize(size * ratio, oldSize * ratio);
      adapter->handleResize(&viewportResize);
    }
  }
  QGraphicsView::resizeEvent(event);
}

void QGLGraphicsView::showEvent(QShowEvent* event) {
  QGraphicsView::showEvent(event);
  if (auto* adapter = qobject_cast<QAdapterScene*>(scene())) adapter->requestRedraw();
}

}  // namespace marquelle::app::qosgutil
