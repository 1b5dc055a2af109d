#include "app/qosgutil/qgl_graphics_view.h"

#include <QOpenGLWidget>
#include <QResizeEvent>
#include <QShowEvent>

#include "app/qosgutil/opengl_support.h"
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
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setFocusPolicy(Qt::WheelFocus);
}

void QGLGraphicsView::resizeEvent(QResizeEvent* event) {
  // The viewport, laid out already, is smaller than the view by the view's frame: the scene and
  // the scene graph take its size, so that scene coordinates are the viewport's pixels.
  const QSize size = viewport()->size();
  if (QGraphicsScene* shown = scene()) {
    shown->setSceneRect(0, 0, size.width(), size.height());
    if (auto* adapter = qobject_cast<QAdapterScene*>(shown)) {
      QResizeEvent viewportResize(size, event->oldSize() - (event->size() - size));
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
