#pragma once

// A Qt graphics scene that owns one scene-graph viewer and draws its frame as the scene's
// background (see QAdapterScene). The views of the program build their scene graphs into it:
// cameras, manipulators and event handlers go to its viewer.
//
// Whichever action adapter a scene-graph event handler is given (the viewer's view, as the
// viewer passes it, or this scene), its repaint requests reach the scene's one timer.
//
// Ownership: reference counted; hold it in an osg::ref_ptr and never give it a Qt parent. The
// viewer part is destroyed before the QAdapterScene part, so the embedded window, which is the
// cameras' graphics context, outlives the viewer. Threads: GUI thread only.

#include <osgViewer/Viewer>

#include "app/qosgutil/qadapter_scene.h"

namespace marquelle::app::qosgutil {

class QOSGScene : public QAdapterScene, public osgViewer::Viewer {
  Q_OBJECT

 public:
  explicit QOSGScene(QObject* parent = nullptr);
  QOSGScene(const QRectF& sceneRect, QObject* parent = nullptr);
  QOSGScene(qreal x, qreal y, qreal width, qreal height, QObject* parent = nullptr);
  ~QOSGScene() override;

  // One frame of the viewer (osgViewer::ViewerBase::frame at the reference time).
  void renderFrame() override;
  // The master camera gets the viewport, a 30° perspective of that aspect, near 1 and far
  // 10000, the scene's window as graphics context, and no near/far computation; the viewer runs
  // single-threaded and keeps drawing after Escape or a quit event.
  virtual void setUpViewer(double x, double y, double width, double height);

 public slots:
  void requestRedraw() override;
  void requestContinuousUpdate(bool needed = true) override;
};

}  // namespace marquelle::app::qosgutil
