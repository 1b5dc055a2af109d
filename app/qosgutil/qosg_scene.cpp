/*
 * Ties one viewer to the Qt scene. Constructors pass the scene rectangle to setUpViewer, which
 * prepares the master camera; after that renderFrame drives the viewer, and redraw requests from
 * either base go to QAdapterScene.
 */
#include "app/qosgutil/qosg_scene.h"

#include <osg/Viewport>
#include <osgViewer/GraphicsWindow>

namespace marquelle::app::qosgutil {

QOSGScene::QOSGScene(QObject* parent) : QAdapterScene(parent) {
  const QRectF rect = sceneRect();
  setUpViewer(rect.x(), rect.y(), rect.width(), rect.height());
}

QOSGScene::QOSGScene(const QRectF& sceneRect, QObject* parent) : QAdapterScene(sceneRect, parent) {
  setUpViewer(sceneRect.x(), sceneRect.y(), sceneRect.width(), sceneRect.height());
}

QOSGScene::QOSGScene(qreal x, qreal y, qreal width, qreal height, QObject* parent)
    : QAdapterScene(x, y, width, height, parent) {
  setUpViewer(x, y, width, height);
}

QOSGScene::~QOSGScene() = default;

void QOSGScene::setUpViewer(double x, double y, double width, double height) {
  osg::Camera* camera = getCamera();
  camera->setViewport(new osg::Viewport(x, y, width, height));
  camera->setProjectionMatrixAsPerspective(30.0, width / height, 1.0, 10000.0);
  // The window comes from the QAdapterScene base, which is constructed before the viewer and so
  // exists by now.
  camera->setGraphicsContext(getGraphicsWindow());
  camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
  setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
  // The viewer would otherwise stop drawing for good at the first Escape or close event.
  setKeyEventSetsDone(0);
  setQuitEventSetsDone(false);
}

// Runs the event, update and rendering traversals in turn, so queued input is handled here too.
void QOSGScene::renderFrame() { frame(); }

void QOSGScene::requestRedraw() { QAdapterScene::requestRedraw(); }

void QOSGScene::requestContinuousUpdate(bool needed) {
  QAdapterScene::requestContinuousUpdate(needed);
}

}  // namespace marquelle::app::qosgutil
