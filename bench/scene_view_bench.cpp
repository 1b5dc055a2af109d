// The cost of drawing a scene-graph picture inside a Qt graphics view: a 1280×720 textured quad
// given a new picture every frame, through QGLGraphicsView + QOSGScene, against a plain
// QOpenGLWidget of the same surface format that uploads the same pictures and draws the same
// quad with OpenGL directly. Both windows are shown side by side and drawn in turn, so that the
// load of a shared machine falls on both alike.
//  - BM_SceneViewFrame: per frame, view_ms (the graphics view), plain_ms (the plain widget) and
//    ratio = view_ms / plain_ms. Goal: ratio at most 1.5.
// A frame is a synchronous repaint of the widget (painting, composing and showing it), finished
// with glFinish in the widget's context. Runs under Xvfb (./run.sh), on Mesa's software renderer
// unless the display has another.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QOpenGLWidget>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Texture2D>

#include "app/qosgutil/opengl_support.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "bench/plain_picture_widget.h"

namespace {

using marquelle::app::qosgutil::QGLGraphicsView;
using marquelle::app::qosgutil::QOSGScene;

using marquelle::bench::finishDrawing;
using marquelle::bench::kPictureHeight;
using marquelle::bench::kPictureWidth;
using marquelle::bench::PlainPictureWidget;

constexpr int kWidth = kPictureWidth;
constexpr int kHeight = kPictureHeight;
constexpr int kPictures = 8;
constexpr int kWarmUpFrames = 10;

// The picture as a quad over the whole view, as the program's image element draws it: a new
// image given to the texture, whose object is made again.
class SceneViewPath {
 public:
  SceneViewPath() : mScene(new QOSGScene), mTexture(new osg::Texture2D) {
    osg::Camera* camera = mScene->getCamera();
    camera->setProjectionResizePolicy(osg::Camera::FIXED);
    camera->setProjectionMatrixAsOrtho(0, kWidth, 0, kHeight, -1, 1);
    camera->setViewMatrix(osg::Matrixd::identity());
    mTexture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    mTexture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    mTexture->setResizeNonPowerOfTwoHint(false);
    osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(
        osg::Vec3(0, 0, 0), osg::Vec3(kWidth, 0, 0), osg::Vec3(0, kHeight, 0));
    osg::StateSet* state = quad->getOrCreateStateSet();
    state->setTextureAttributeAndModes(0, mTexture.get(), osg::StateAttribute::ON);
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(quad.get());
    mScene->setSceneData(geode.get());
    mView = std::make_unique<QGLGraphicsView>(mScene.get());
    mView->setFrameShape(QFrame::NoFrame);
    mView->setWindowTitle("QGLGraphicsView + QOSGScene");
    mView->resize(kWidth, kHeight);
    mView->move(0, 0);
    mView->show();
  }

  void draw(osg::Image* picture) {
    mTexture->setImage(picture);
    mTexture->dirtyTextureObject();
    mView->viewport()->repaint();
    finishDrawing(*static_cast<QOpenGLWidget*>(mView->viewport()));
  }
  QWidget& widget() { return *mView->viewport(); }

 private:
  osg::ref_ptr<QOSGScene> mScene;
  osg::ref_ptr<osg::Texture2D> mTexture;
  std::unique_ptr<QGLGraphicsView> mView;
};

void BM_SceneViewFrame(benchmark::State& state) {
  if (!marquelle::app::qosgutil::isOpenGLUsable()) {
    state.SkipWithError("no OpenGL on this display");
    return;
  }
  const std::vector<osg::ref_ptr<osg::Image>> pictures =
      marquelle::bench::makeTestPictures(kPictures);
  SceneViewPath view;
  PlainPictureWidget plain(marquelle::app::qosgutil::getViewSurfaceFormat(), kWidth);
  QApplication::processEvents();
  marquelle::bench::timeAgainstPlain(
      state, pictures, kWarmUpFrames, "view", view.widget(),
      [&](osg::Image* picture) {
        view.draw(picture);
        return true;
      },
      plain,
      [&](osg::Image* picture) {
        plain.draw(picture);
        return true;
      });
}
BENCHMARK(BM_SceneViewFrame)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace
