/*
 * Joins the Qt scene to a composite viewer: each constructor builds the scene part first and then
 * configures the viewer, and later frames and redraw requests are forwarded to one base or the
 * other.
 */
#include "app/qosgutil/qosg_composite_scene.h"

namespace marquelle::app::qosgutil {

QOSGCompositeScene::QOSGCompositeScene(QObject* parent) : QAdapterScene(parent) {
  const QRectF rect = sceneRect();
  setUpViewer(rect.x(), rect.y(), rect.width(), rect.height());
}

QOSGCompositeScene::QOSGCompositeScene(const QRectF& sceneRect, QObject* parent)
    : QAdapterScene(sceneRect, parent) {
  setUpViewer(sceneRect.x(), sceneRect.y(), sceneRect.width(), sceneRect.height());
}

QOSGCompositeScene::QOSGCompositeScene(qreal x, qreal y, qreal width, qreal height,
                                       QObject* parent)
    : QAdapterScene(x, y, width, height, parent) {
  setUpViewer(x, y, width, height);
}

QOSGCompositeScene::~QOSGCompositeScene() = default;

// The rectangle is unused, as there is no master camera to size. Called from a constructor, this
// version runs even if a derived class overrides it.
void QOSGCompositeScene::setUpViewer(double, double, double, double) {
  setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
  setKeyEventSetsDone(0);
  setQuitEventSetsDone(false);
}

void QOSGCompositeScene::renderFrame() { frame(); }

void QOSGCompositeScene::requestRedraw() { QAdapterScene::requestRedraw(); }

void QOSGCompositeScene::requestContinuousUpdate(bool needed) {
  QAdapterScene::requestContinuousUpdate(needed);
}

}  // namespace marquelle::app::qosgutil
