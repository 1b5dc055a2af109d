#pragma once

// A shown view for the display tests of the in-scene toolkit: a QGLGraphicsView (640 x 480
// unless asked otherwise) without a frame, showing a QOSGScene whose camera maps the viewport's pixels (x right, y up,
// depth 0 to 1, the toolkit's orthographic convention), cleared to dark grey (0.2). Header-only;
// a test that includes it links app_qosgutil and is built with marquelle_add_test(... XVFB).

#include <memory>

#include <QTest>
#include <osg/Camera>
#include <osg/Group>
#include <osg/ref_ptr>

#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "testing/display.h"

namespace marquelle::testing {

class PixelSceneView {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  explicit PixelSceneView(int width = kWidth, int height = kHeight)
      : mScene(new app::qosgutil::QOSGScene), mRoot(new osg::Group) {
    osg::Camera* camera = mScene->getCamera();
    camera->setClearColor(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
    camera->setProjectionResizePolicy(osg::Camera::FIXED);
    camera->setProjectionMatrixAsOrtho(0, width, 0, height, 0, 1);
    camera->setViewMatrix(osg::Matrixd::identity());
    mScene->setSceneData(mRoot.get());
    mView = std::make_unique<app::qosgutil::QGLGraphicsView>(mScene.get());
    mView->setFrameShape(QFrame::NoFrame);
    mView->resize(width, height);
    mView->show();
    mView->activateWindow();
    mShown = QTest::qWaitForWindowExposed(mView.get()) && waitForFrameAfter(*mScene, 0);
  }
  ~PixelSceneView() { mView.reset(); }

  // Whether the view came up and drew its first frame.
  bool isShown() const { return mShown; }
  app::qosgutil::QOSGScene& scene() { return *mScene; }
  app::qosgutil::QGLGraphicsView& view() { return *mView; }
  QWidget& viewport() { return *mView->viewport(); }
  osg::Group& root() { return *mRoot; }

  // Draws a frame and grabs what the screen shows; a null image when no frame came.
  QImage drawAndGrab() {
    if (!drawFrame(viewport(), *mScene)) return {};
    return grabFromScreen(viewport());
  }

 private:
  osg::ref_ptr<app::qosgutil::QOSGScene> mScene;
  osg::ref_ptr<osg::Group> mRoot;
  std::unique_ptr<app::qosgutil::QGLGraphicsView> mView;
  bool mShown = false;
};

}  // namespace marquelle::testing
