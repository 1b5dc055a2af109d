#pragma once

// A Qt graphics scene that owns a composite scene-graph viewer, for a view that shows several
// scene-graph views in one Qt scene (see QAdapterScene). Whoever adds the views sets up their
// cameras and graphics contexts (getGraphicsWindow). The program's own views use QOSGScene.
//
// Ownership: reference counted, as QOSGScene. Threads: GUI thread only.

#include <osgViewer/CompositeViewer>

#include "app/qosgutil/qadapter_scene.h"

namespace marquelle::app::qosgutil {

class QOSGCompositeScene : public QAdapterScene, public osgViewer::CompositeViewer {
  Q_OBJECT

 public:
  explicit QOSGCompositeScene(QObject* parent = nullptr);
  QOSGCompositeScene(const QRectF& sceneRect, QObject* parent = nullptr);
  QOSGCompositeScene(qreal x, qreal y, qreal width, qreal height, QObject* parent = nullptr);
  ~QOSGCompositeScene() override;

  void renderFrame() override;
  // Single-threaded, and drawing on after Escape or a quit event.
  virtual void setUpViewer(double x, double y, double width, double height);

 public slots:
  void requestRedraw() override;
  void requestContinuousUpdate(bool needed = true) override;
};

}  // namespace marquelle::app::qosgutil
