// The analysis viewer of the 3-D panel against a plain scene-graph view of the same pictures.
//  - BM_AnalysisViewer: a 300-frame 640 x 360 PNG clip with its true analysis results and 40
//    pinned frames, selected in a shown 3-D panel (GeometryManager) of 960 x 540:
//    load_ms, the time from the selection until every shown frame's picture is loaded and drawn,
//    against clip_ms, the clip's own getFrame and getFrameData of the same frames (the image
//    registry emptied first), load_ratio = load_ms / clip_ms, goal at most 1.2;
//    panel_ms, one redraw of the panel while its manipulator turns the view by 0.5 degrees a
//    redraw, against plain_ms, one redraw of a plain QOSGScene in a graphics view of the same
//    size with 40 textured quads at the shown frames' matrices, textured with the same decoded
//    pictures and seen through the same view matrix, redraw_ratio = panel_ms / plain_ms, goal at
//    most 1.5.
// One run. Both windows are shown side by side and drawn in turns, so that the load of a shared
// machine falls on both alike. A redraw is a synchronous repaint finished with glFinish. Runs
// under Xvfb (./run.sh), on Mesa's software renderer unless the display has another.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMainWindow>
#include <QOpenGLWidget>
#include <QThread>
#include <QVBoxLayout>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgGA/CameraManipulator>

#include "app/framework/meta_types.h"
#include "app/models/clips/frame.h"
#include "app/models/clips/image_registry.h"
#include "app/models/clips/video_clip.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/meta_types.h"
#include "app/models/nodes/project.h"
#include "app/qosgutil/opengl_support.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/clipgeometry/analysis_viewer.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"
#include "app/views/clipgeometry/geometry_manager.h"
#include "app/views/frames/frame.h"
#include "app/views/view_resources.h"
#include "bench/plain_picture_widget.h"
#include "testing/nodal_clip.h"
#include "testing/temporary_directory.h"
#include "testing/true_camera_move.h"
#include "testing/panel_view.h"

namespace {

using marquelle::app::qosgutil::QGLGraphicsView;
using marquelle::app::qosgutil::QOSGScene;
using marquelle::bench::finishDrawing;
using marquelle::bench::millisecondsOf;
namespace models = marquelle::app::models;
namespace views = marquelle::app::views;

constexpr int kFrames = 300;
constexpr int kPinned = 40;
constexpr int kViewWidth = 960;
constexpr int kViewHeight = 540;
constexpr int kTurns = 60;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Waits (a minute at most) until the condition holds, handling events. The thread rests between
// looks, as the program's event loop does: the frame getter loads at idle priority, and a loop
// that never sleeps would starve it on a busy machine.
template <typename Condition>
bool waitFor(Condition condition) {
  const auto start = std::chrono::steady_clock::now();
  while (!condition()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) return false;
  }
  return true;
}

void redraw(QGLGraphicsView& view) {
  view.viewport()->repaint();
  finishDrawing(*static_cast<QOpenGLWidget*>(view.viewport()));
}

void BM_AnalysisViewer(benchmark::State& state) {
  if (!marquelle::app::qosgutil::isOpenGLUsable()) {
    state.SkipWithError("no OpenGL on this display");
    return;
  }
  marquelle::app::framework::registerMetaTypes();
  models::registerMetaTypes();
  views::initViewResources();

  marquelle::testing::TemporaryDirectory directory;
  marquelle::testing::NodalPose start;
  start.focalLength = 2.0;
  const marquelle::testing::NodalClipSpec spec = marquelle::testing::makeSteadyClip(
      640, 360, kFrames, start, 0.5 * kDegree, 0.1 * kDegree, 0.05 * kDegree);
  const std::string frames = directory.file("frames");
  std::filesystem::create_directories(frames);
  marquelle::testing::writeClip(spec, frames);
  models::VideoClip clip(std::vector<std::string>{frames});
  auto project = std::make_shared<models::Project>(clip, "nodal");
  auto analysis = std::dynamic_pointer_cast<models::AnalysisNodeImpl>(project->child(0)->child(0));
  if (!analysis || analysis->getVideoClipModel() == nullptr ||
      analysis->getVideoClipModel()->getFrameCount() != kFrames) {
    state.SkipWithError("the clip of PNG files did not open");
    return;
  }
  marquelle::core::clip::AnalysisResults results;
  results.update(marquelle::testing::trueSteps(spec), true, true);
  analysis->setAnalysisResults(results);
  std::vector<int> pinned;
  for (int k = 0; k < kPinned; ++k) pinned.push_back(1 + k * (kFrames - 1) / kPinned);
  analysis->setPreviewFrames(pinned);
  models::VideoClipModel* clipModel = analysis->getVideoClipModel();

  QMainWindow window;
  auto* panel = new views::GeometryManager;
  QGLGraphicsView* view = marquelle::testing::addPanelView(*panel);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panel->setFixedSize(kViewWidth, kViewHeight);
  window.setCentralWidget(panel);
  window.move(0, 0);
  window.show();

  osg::ref_ptr<QOSGScene> plainScene = new QOSGScene;
  QGLGraphicsView plainView(plainScene.get());
  plainView.setFrameShape(QFrame::NoFrame);
  plainView.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  plainView.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  plainView.setWindowTitle("40 textured quads");
  plainView.resize(kViewWidth, kViewHeight);
  plainView.move(kViewWidth + 20, 0);
  plainView.show();
  if (!waitFor([&] { return panel->getScene() != nullptr && window.isVisible(); })) {
    state.SkipWithError("the panel was not shown");
    return;
  }
  for (int k = 0; k < 5; ++k) QApplication::processEvents();

  double loadMs = 0;
  double clipMs = 0;
  double panelMs = 0;
  double plainMs = 0;
  bool ok = true;
  for (auto _ : state) {
    views::ClipGeometryScene* scene = nullptr;
    loadMs = millisecondsOf([&] {
      panel->newSelection(analysis.get(), nullptr);
      ok = panel->getAnalysisViewer() != nullptr;
      if (!ok) return;
      scene = panel->getAnalysisViewer()->getScene().get();
      redraw(*view);
      ok = waitFor([&] { return scene->getPendingFrames().empty(); });
      redraw(*view);
    });
    if (!ok) break;

    // The clip's own reads of the shown frames, the registry emptied so that it reads the files.
    std::vector<int> shown;
    for (int k = 0; k < scene->getFrameCount(); ++k) {
      if (!scene->isFrameHidden(k) && scene->getFrameImage(k).valid()) shown.push_back(k);
    }
    const std::string key = clipModel->getImageKey();
    for (int k : shown) models::ImageRegistry::clearImage(key, clipModel->getSourceFrameIndex(k) + 1);
    clipMs = millisecondsOf([&] {
      std::vector<osg::ref_ptr<osg::Image>> images(shown.size());
      for (size_t i = 0; i < shown.size(); ++i) {
        double aspect = 1.0;
        int number = 0;
        double time = 0.0;
        bool keyFrame = false;
        clipModel->getFrame(shown[i])->getFrameData(images[i], aspect, number, time, keyFrame);
        ok = images[i].valid() && ok;
      }
    });
    state.counters["shown_frames"] = static_cast<double>(shown.size());

    // The plain scene: one textured quad for each shown frame, at its place and with its picture.
    osg::ref_ptr<osg::Group> quads = new osg::Group;
    for (int k : shown) {
      const views::FramePtr frame = scene->getFrame(k);
      const osg::ref_ptr<osg::Image> image = scene->getFrameImage(k);
      const osg::Vec2f low = frame->pixelToPlane(0, 0);
      const osg::Vec2f high = frame->pixelToPlane(image->s(), image->t());
      osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(
          osg::Vec3(low.x(), low.y(), 0), osg::Vec3(high.x() - low.x(), 0, 0),
          osg::Vec3(0, high.y() - low.y(), 0));
      osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
      texture->setResizeNonPowerOfTwoHint(false);
      osg::StateSet* stateSet = quad->getOrCreateStateSet();
      stateSet->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
      stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
      stateSet->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
      osg::ref_ptr<osg::Geode> geode = new osg::Geode;
      geode->addDrawable(quad.get());
      osg::ref_ptr<osg::MatrixTransform> place =
          new osg::MatrixTransform(scene->getOverlayNode(k)->getWorldMatrices().front());
      place->addChild(geode.get());
      quads->addChild(place.get());
    }
    plainScene->setSceneData(quads.get());
    osg::Camera* panelCamera = panel->getScene()->getCamera();
    osg::Camera* plainCamera = plainScene->getCamera();
    plainCamera->setProjectionResizePolicy(osg::Camera::FIXED);
    plainCamera->setClearColor(panelCamera->getClearColor());

    // The turn: the panel's manipulator turned a little before each redraw, and the plain view
    // seen through the matrix the panel's camera drew with.
    osgGA::CameraManipulator* manipulator = panel->getScene()->getCameraManipulator();
    if (manipulator == nullptr) {
      ok = false;
      break;
    }
    const osg::Matrixd home = manipulator->getMatrix();
    for (int turn = 0; turn < 5; ++turn) {
      redraw(*view);
      redraw(plainView);
    }
    for (int turn = 1; turn <= kTurns; ++turn) {
      manipulator->setByMatrix(osg::Matrixd::rotate(0.5 * kDegree * turn, osg::Vec3d(0, 1, 0)) *
                               home);
      panelMs += millisecondsOf([&] { redraw(*view); });
      plainCamera->setViewMatrix(panelCamera->getViewMatrix());
      plainCamera->setProjectionMatrix(panelCamera->getProjectionMatrix());
      plainMs += millisecondsOf([&] { redraw(plainView); });
    }
    panelMs /= kTurns;
    plainMs /= kTurns;
  }
  if (!ok) {
    state.SkipWithError("a frame was not loaded or drawn");
    return;
  }
  state.counters["load_ms"] = loadMs;
  state.counters["clip_ms"] = clipMs;
  state.counters["load_ratio"] = loadMs / clipMs;
  state.counters["panel_ms"] = panelMs;
  state.counters["plain_ms"] = plainMs;
  state.counters["redraw_ratio"] = panelMs / plainMs;
}
BENCHMARK(BM_AnalysisViewer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
