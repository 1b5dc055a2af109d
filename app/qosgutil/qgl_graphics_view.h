#pragma once

// A Qt graphics view whose viewport is an OpenGL widget (of getViewSurfaceFormat's format), so
// that a QAdapterScene shown in it can draw its scene-graph frame as the background. The scene
// rectangle follows the viewport: scene coordinates are viewport pixels, origin top left.
//
// Ownership: the view owns its viewport; it never owns the scene. Threads: GUI thread only.

#include <QGraphicsView>

#include "app/qosgutil/opengl_support.h"

class QGraphicsScene;
class QResizeEvent;
class QShowEvent;
class QWidget;

namespace marquelle::app::qosgutil {

class QGLGraphicsView : public QGraphicsView {
  Q_OBJECT

 public:
  // Both throw core::exception::Exception when this machine cannot give the view an OpenGL
  // context (isOpenGLUsable).
  explicit QGLGraphicsView(QWidget* parent = nullptr);
  explicit QGLGraphicsView(QGraphicsScene* scene, QWidget* parent = nullptr);

  // Before the view is first shown: the viewport's surface with or without multisampling (on
  // unless asked otherwise).
  void setMultisampling(Multisampling multisampling);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void setUpViewport();
};

}  // namespace marquelle::app::qosgutil
