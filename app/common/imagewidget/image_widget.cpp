#include "app/common/imagewidget/image_widget.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <osg/BlendFunc>
#include <osg/Image>
#include <osg/StateSet>
#include <osgGA/TrackballManipulator>

#include "app/osggui/event_handler.h"
#include "app/osggui/image.h"
#include "app/osggui/orthographic_camera.h"
#include "app/osggui/viewfinder_controller.h"
#include "app/qosgutil/qosg_scene.h"

namespace marquelle::app::common {
namespace {

bool hasPixels(const osg::Image* image) { return image && image->s() > 0 && image->t() > 0; }

}  // namespace

ImageWidget::ImageWidget(QWidget* parent)
    : qosgutil::QGLGraphicsView(parent), mScene(new qosgutil::QOSGScene) {
  // Pictures only: no lines or outlines for samples to smooth.
  setMultisampling(qosgutil::Multisampling::Off);
  osg::Camera* camera = osggui::createOrthographicCamera(0, width(), 0, height(), 0, 1);
  // The master camera, which draws nothing itself, has just cleared colour and depth.
  camera->setClearMask(0);
  mScene->setSceneData(camera);
  mEventHandler = new osggui::EventHandler(mScene.get(), camera);
  mImage = new osggui::Image(0.0, 0.0, static_cast<osg::Image*>(nullptr), 1.0f);
  mImage->setZOffset(1.0);
  camera->addChild(mImage.get());
  const osg::Vec3 centre = mImage->getBound().center();
  mController = new osggui::ViewfinderController(camera, osg::Vec2(centre.x(), centre.y()),
                                                 osg::Vec2(0.5f, 0.5f), mEventHandler.get());
  mScene->addEventHandler(mEventHandler.get());
  osg::ref_ptr<osgGA::TrackballManipulator> manipulator = new osgGA::TrackballManipulator;
  manipulator->setHomePosition(osg::Vec3d(0, 0, 100), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0));
  mScene->setCameraManipulator(manipulator.get());
  camera->setViewport(mScene->getCamera()->getViewport());
  mScene->getCamera()->setClearColor(osg::Vec4(0, 0, 0, 1));
  setScene(mScene.get());
  // The blend settings of showAlpha are the picture's alone.
  mImage->setStateSet(new osg::StateSet(*mImage->getStateSet(), osg::CopyOp::DEEP_COPY_ALL));
  showAlpha(true);
}

ImageWidget::~ImageWidget() {
  // The scene graph lets go of its textures and buffers in the view's own context.
  auto* surface = dynamic_cast<QOpenGLWidget*>(viewport());
  const bool current = surface && surface->context();
  if (current) surface->makeCurrent();
  setScene(nullptr);
  mEventHandler = nullptr;
  mImage = nullptr;
  mScene = nullptr;
  if (current) surface->doneCurrent();
}

void ImageWidget::setImage(osg::Image* image) {
  mImage->setImage(image, 1.0f);
  // Only a picture centres the view: a first null or empty image leaves that to the next one.
  if (!mCentred && hasPixels(image)) {
    const osg::Vec3 centre = mImage->getBound().center();
    mController->setHomeCentre(osg::Vec2(centre.x(), centre.y()));
    mController->home();
    mCentred = true;
  }
  // Drawn at the next pass of the event loop, without the delay that gathers a burst of redraw
  // requests: a view that plays frames asks for one redraw per frame.
  mScene->redrawAtNextPass();
}

void ImageWidget::centerOn(double x, double y) {
  const osg::Image* image = mImage->getImage();
  if (!image) return;
  mController->setCentre(
      osg::Vec2(static_cast<float>(x), static_cast<float>(image->t() - y)));
  mScene->requestRedraw();
}

void ImageWidget::showAlpha(bool show) {
  mShowAlpha = show;
  osg::StateSet* state = mImage->getStateSet();
  if (show) {
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    state->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
  } else {
    state->setRenderingHint(osg::StateSet::OPAQUE_BIN);
    state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ZERO));
  }
  mScene->requestRedraw();
}

}  // namespace marquelle::app::common
