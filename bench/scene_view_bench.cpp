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

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScreen>
#include <QWindow>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Texture2D>

#include "app/qosgutil/opengl_support.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"

namespace {

using marquelle::app::qosgutil::QGLGraphicsView;
using marquelle::app::qosgutil::QOSGScene;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kPictures = 8;
constexpr int kWarmUpFrames = 10;

// Pictures that differ from one another in every pixel, as the frames of a clip do.
std::vector<osg::ref_ptr<osg::Image>> makePictures() {
  std::vector<osg::ref_ptr<osg::Image>> pictures;
  for (int p = 0; p < kPictures; ++p) {
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(kWidth, kHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    unsigned char* data = image->data();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x, data += 4) {
        data[0] = static_cast<unsigned char>(x + p * 31);
        data[1] = static_cast<unsigned char>(y + p * 17);
        data[2] = static_cast<unsigned char>(x + y + p * 5);
        data[3] = 255;
      }
    }
    pictures.push_back(image);
  }
  return pictures;
}

void finish(QOpenGLWidget& widget) {
  widget.makeCurrent();
  QOpenGLContext::currentContext()->functions()->glFinish();
  widget.doneCurrent();
}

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
    finish(*static_cast<QOpenGLWidget*>(mView->viewport()));
  }
  QWidget& widget() { return *mView->viewport(); }

 private:
  osg::ref_ptr<QOSGScene> mScene;
  osg::ref_ptr<osg::Texture2D> mTexture;
  std::unique_ptr<QGLGraphicsView> mView;
};

// The same pictures uploaded and drawn by hand, in the compatibility profile the view uses.
class PlainWidget : public QOpenGLWidget {
 public:
  PlainWidget() {
    setFormat(marquelle::app::qosgutil::getViewSurfaceFormat());
    setWindowTitle("plain QOpenGLWidget");
    resize(kWidth, kHeight);
    move(kWidth, 0);
    show();
  }
  void draw(osg::Image* picture) {
    mPicture = picture;
    repaint();
    finish(*this);
  }
  QWidget& widget() { return *this; }

 protected:
  void initializeGL() override { glGenTextures(1, &mTexture); }
  void paintGL() override {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!mPicture) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 mPicture->data());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }

 private:
  GLuint mTexture = 0;
  osg::Image* mPicture = nullptr;
};

// Whether the screen shows the picture in the widget (its bottom row first, as drawn upright).
bool showsPicture(QWidget& widget, const osg::Image& picture) {
  QApplication::processEvents();
  const QWidget* window = widget.window();
  const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
  for (const QPoint at : {QPoint(100, 100), QPoint(kWidth - 7, 5), QPoint(640, kHeight - 3)}) {
    const unsigned char* expected = picture.data(at.x(), kHeight - 1 - at.y());
    const QRgb pixel = shown.pixel(widget.mapTo(window, at));
    if (std::abs(qRed(pixel) - expected[0]) > 2 || std::abs(qGreen(pixel) - expected[1]) > 2 ||
        std::abs(qBlue(pixel) - expected[2]) > 2) {
      return false;
    }
  }
  return true;
}

double millisecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_SceneViewFrame(benchmark::State& state) {
  if (!marquelle::app::qosgutil::isOpenGLUsable()) {
    state.SkipWithError("no OpenGL on this display");
    return;
  }
  const std::vector<osg::ref_ptr<osg::Image>> pictures = makePictures();
  SceneViewPath view;
  PlainWidget plain;
  QApplication::processEvents();
  for (int i = 0; i < kWarmUpFrames; ++i) {
    view.draw(pictures[i % kPictures].get());
    plain.draw(pictures[i % kPictures].get());
  }
  // Timing a path that shows the wrong picture would say nothing.
  const osg::Image& last = *pictures[(kWarmUpFrames - 1) % kPictures];
  if (!showsPicture(view.widget(), last) || !showsPicture(plain.widget(), last)) {
    state.SkipWithError("a window does not show the picture it was given");
    return;
  }
  double viewMs = 0;
  double plainMs = 0;
  long frames = 0;
  for (auto _ : state) {
    osg::Image* picture = pictures[frames % kPictures].get();
    viewMs += millisecondsOf([&] { view.draw(picture); });
    plainMs += millisecondsOf([&] { plain.draw(picture); });
    ++frames;
  }
  state.counters["view_ms"] = viewMs / frames;
  state.counters["plain_ms"] = plainMs / frames;
  state.counters["ratio"] = viewMs / plainMs;
}
BENCHMARK(BM_SceneViewFrame)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
