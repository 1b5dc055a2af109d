// The Direct Renderer's cost per camera-move frame: 60 frames of a 1280 x 720 move panning over
// a set of 24 textured frames, each requested from the move, rendered by the renderer at the
// default slice budget (one slice at this size) and delivered to the node, against one plain
// off-screen scene-graph camera that draws the same set at the same size into a frame-buffer
// object and reads it back. Each path has its own shown view; their frames are drawn in turn so
// that the load of a shared machine falls on both alike.
//  - BM_DirectRenderFrame: direct_fps, plain_fps and ratio = direct time per frame over plain
//    time per frame. Goal: ratio at most 1.5.
// A frame of either path is synchronous repaints of its view until the picture is read back.
// Runs under Xvfb (./run.sh), on Mesa's software renderer unless the display has another.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOpenGLWidget>
#include <QSettings>
#include <cmath>
#include <memory>
#include <osg/Camera>
#include <osg/Group>

#include "app/models/nodes/camera_move_node.h"
#include "app/qosgutil/opengl_support.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/clipgeometry/camera_frame_image_generator.h"
#include "bench/plain_picture_widget.h"
#include "core/geometry/quaternion.h"
#include "testing/frame_plane.h"

namespace {

using marquelle::app::models::CameraMoveNode;
using marquelle::app::qosgutil::QGLGraphicsView;
using marquelle::app::qosgutil::QOSGScene;
using marquelle::app::views::CameraFrameImageGenerator;
using marquelle::core::geometry::Point3;
using marquelle::core::geometry::Quaternion;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kMoveFrames = 60;
constexpr int kSetFrames = 24;
constexpr double kFocalLength = 1.5;
constexpr int kViewWidth = 320;
constexpr int kViewHeight = 240;

Quaternion yaw(double degrees) {
  return Quaternion(Point3<double>(0.0, 1.0, 0.0), degrees * M_PI / 180.0);
}

// 24 frames of 640 x 360 pictures, 5 degrees apart about the vertical.
osg::ref_ptr<osg::Group> makeSet() {
  osg::ref_ptr<osg::Group> set = new osg::Group;
  for (int i = 0; i < kSetFrames; ++i) {
    set->addChild(marquelle::testing::framePlane(marquelle::testing::patternImage(640, 360),
                                                 kFocalLength, yaw(5.0 * (i - kSetFrames / 2)))
                      .get());
  }
  return set;
}

// The move's angle at frame k: from -20 to +20 degrees.
double panDegrees(int k) { return -20.0 + 40.0 * k / (kMoveFrames - 1); }

class View {
 public:
  explicit View(int x) : mScene(new QOSGScene) {
    mView = std::make_unique<QGLGraphicsView>(mScene.get());
    mView->setFrameShape(QFrame::NoFrame);
    mView->resize(kViewWidth, kViewHeight);
    mView->move(x, 0);
    mView->show();
  }
  QOSGScene& scene() { return *mScene; }
  void repaint() {
    mView->viewport()->repaint();
    marquelle::bench::finishDrawing(*static_cast<QOpenGLWidget*>(mView->viewport()));
  }

 private:
  osg::ref_ptr<QOSGScene> mScene;
  std::unique_ptr<QGLGraphicsView> mView;
};

// The yardstick: one pre-render camera into a frame-buffer object, read back into an image.
class PlainOffscreen {
 public:
  explicit PlainOffscreen(const osg::ref_ptr<osg::Group>& set)
      : mView(kViewWidth + 20), mCamera(new osg::Camera), mImage(new osg::Image) {
    mImage->allocateImage(kWidth, kHeight, 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
    mCamera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    mCamera->setRenderOrder(osg::Camera::PRE_RENDER, 0);
    mCamera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT,
                                           osg::Camera::FRAME_BUFFER);
    mCamera->setViewport(0, 0, kWidth, kHeight);
    mCamera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mCamera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    const double fovy =
        std::atan(static_cast<double>(kHeight) / kWidth / kFocalLength) * 360.0 / M_PI;
    mCamera->setProjectionMatrixAsPerspective(fovy, static_cast<double>(kWidth) / kHeight, 0.1,
                                              20.0);
    mCamera->attach(osg::Camera::COLOR_BUFFER, mImage.get());
    mCamera->addChild(set.get());
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(set.get());
    root->addChild(mCamera.get());
    mView.scene().setSceneData(root.get());
  }
  void render(int k) {
    osg::Quat quat;
    marquelle::app::models::toOsgQuat(yaw(panDegrees(k)), quat);
    const osg::Matrixd turn = osg::Matrixd::rotate(quat);
    mCamera->setViewMatrixAsLookAt(osg::Vec3(), osg::Vec3(0, 0, 1) * turn,
                                   osg::Vec3(0, 1, 0) * turn);
    mView.repaint();
  }
  View& view() { return mView; }

 private:
  View mView;
  osg::ref_ptr<osg::Camera> mCamera;
  osg::ref_ptr<osg::Image> mImage;
};

class DirectPath {
 public:
  explicit DirectPath(const osg::ref_ptr<osg::Group>& set)
      : mView(0), mNode(kWidth, kHeight, kMoveFrames, kFocalLength, 25.0) {
    mView.scene().setSceneData(set.get());
    mNode.setRotation(0, yaw(panDegrees(0)));
    mNode.setRotation(1, yaw(panDegrees(kMoveFrames - 1)));
    mGenerator =
        std::make_unique<CameraFrameImageGenerator>(nullptr, nullptr, &mView.scene(), nullptr);
    mGenerator->setNode(&mNode);
    QObject::connect(&mNode, &CameraMoveNode::imageRendered, [this](int) { ++mDelivered; });
  }
  // False when the frame did not come within 200 redraws.
  bool render(int k) {
    const long before = mDelivered;
    if (mNode.getFrameImage(k) != nullptr) return true;
    for (int i = 0; i < 200 && mDelivered == before; ++i) {
      mView.repaint();
      // The node announces the frame from the event loop.
      QApplication::processEvents();
    }
    return mDelivered != before;
  }
  void releaseFrames() { mNode.releaseAllFrameImages(); }

 private:
  View mView;
  CameraMoveNode mNode;
  std::unique_ptr<CameraFrameImageGenerator> mGenerator;
  long mDelivered = 0;
};

void BM_DirectRenderFrame(benchmark::State& state) {
  if (!marquelle::app::qosgutil::isOpenGLUsable()) {
    state.SkipWithError("no OpenGL on this display");
    return;
  }
  QCoreApplication::setOrganizationName("Brenwick Labs");
  QCoreApplication::setApplicationName("direct render bench");
  QSettings().remove("3DViewer/SliceSizePixels");
  const osg::ref_ptr<osg::Group> set = makeSet();
  DirectPath direct(set);
  PlainOffscreen plain(set);
  QApplication::processEvents();
  // Warm-up: textures uploaded and frame-buffer objects made on both paths.
  if (!direct.render(0)) {
    state.SkipWithError("the direct renderer delivered no frame");
    return;
  }
  plain.render(0);
  direct.releaseFrames();
  double directMs = 0.0;
  double plainMs = 0.0;
  for (auto _ : state) {
    for (int k = 0; k < kMoveFrames; ++k) {
      bool delivered = true;
      directMs += marquelle::bench::millisecondsOf([&] { delivered = direct.render(k); });
      if (!delivered) {
        state.SkipWithError("the direct renderer delivered no frame");
        return;
      }
      plainMs += marquelle::bench::millisecondsOf([&] { plain.render(k); });
    }
  }
  const double frames = static_cast<double>(kMoveFrames) * state.iterations();
  state.counters["direct_fps"] = 1000.0 * frames / directMs;
  state.counters["plain_fps"] = 1000.0 * frames / plainMs;
  state.counters["ratio"] = directMs / plainMs;
}
BENCHMARK(BM_DirectRenderFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
