// The in-scene toolkit's pointer work, without a display: hand-made events through the event
// handler (testing/toolkit_scene.h), picks by the scene graph's CPU intersections.
//  - BM_EditPolygonDragStep: one drag step of a handle of a 200-vertex edit polygon (a concave
//    star, so that the fill is tessellated): the pick under the pointer, the move of the vertex
//    through the move controller, the rebuild of the fill, outline and points and the return of
//    the handle to its vertex. µs per step. Goal: under 4 ms (4,000 µs), so that a drag keeps up
//    at 25 frames a second.
//  - BM_PickAmongHandles: a move of the pointer over one of the 1,000 handles of an edit polygon
//    laid out as a grid (the pick and the visit of what is under the pointer, nothing rebuilt).
//    µs per move.
//  - BM_PictureSetToDrawn: a new 1280 x 720 picture given to the image widget until the frame
//    that shows it has been drawn and finished (the redraw it asks for, the upload, the frame,
//    Qt's composition), against a plain QOpenGLWidget of the image widget's surface format given
//    the same picture (an update, the upload, one quad). Both windows are shown side by side and
//    take turns, so that the load of a shared machine falls on both alike. image_ms, plain_ms and
//    ratio = image_ms / plain_ms. Goal: ratio at most 1.25.
// Runs under Xvfb (./run.sh), on Mesa's software renderer unless the display has another.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QOpenGLWidget>
#include <osg/ref_ptr>

#include "app/common/imagewidget/image_widget.h"
#include "app/osggui/edit_polygon.h"
#include "app/osggui/event_handler.h"
#include "app/osggui/move_controller.h"
#include "app/qosgutil/opengl_support.h"
#include "app/qosgutil/qosg_scene.h"
#include "bench/plain_picture_widget.h"
#include "testing/toolkit_scene.h"

namespace {

using marquelle::app::osggui::EditPolygon;
using marquelle::app::osggui::EventHandler;
using marquelle::app::osggui::MoveController;
using marquelle::app::osggui::ShapeStyle;
using marquelle::testing::ToolkitScene;

// Fill, outline and points drawn; a drag moves only the handle's vertex.
const ShapeStyle kShown(osg::Vec4(0.5f, 0.5f, 0.5f, 0.5f), osg::Vec4(0, 0, 1, 1),
                        osg::Vec4(1, 1, 0, 1), true, true, true, 1.5f, 1.0f, false, false);

// A star of the given number of vertices about the origin, its points alternately at the outer
// and the inner radius.
std::vector<osg::Vec2> star(int vertices, float outer, float inner) {
  std::vector<osg::Vec2> points;
  for (int i = 0; i < vertices; ++i) {
    const double angle = 2 * M_PI * i / vertices;
    const float radius = i % 2 == 0 ? outer : inner;
    points.emplace_back(radius * static_cast<float>(std::cos(angle)),
                        radius * static_cast<float>(std::sin(angle)));
  }
  return points;
}

constexpr int kPictures = 8;
constexpr int kWarmUpPictures = 10;

// Processes events until the condition holds; false when it did not within 10 s.
bool processEventsUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

// Registered first, so that it runs first: the scene-graph viewers of the pointer benchmarks never
// draw, and the OpenGL functions the scene graph looks up for their context number while no
// context is current would be the ones a later view of the same number is given.
void BM_PictureSetToDrawn(benchmark::State& state) {
  using marquelle::bench::finishDrawing;
  using marquelle::bench::kPictureHeight;
  using marquelle::bench::kPictureWidth;
  if (!marquelle::app::qosgutil::isOpenGLUsable()) {
    state.SkipWithError("no OpenGL on this display");
    return;
  }
  const std::vector<osg::ref_ptr<osg::Image>> pictures =
      marquelle::bench::makeTestPictures(kPictures);
  marquelle::app::common::ImageWidget image;
  image.setFrameShape(QFrame::NoFrame);
  image.setWindowTitle("image widget");
  image.resize(kPictureWidth, kPictureHeight);
  image.move(0, 0);
  image.show();
  auto* viewport = static_cast<QOpenGLWidget*>(image.viewport());
  auto* scene = dynamic_cast<marquelle::app::qosgutil::QOSGScene*>(image.scene());
  marquelle::bench::PlainPictureWidget plain(viewport->format(), kPictureWidth);
  const auto showInImage = [&](osg::Image* picture) {
    const unsigned int before = scene->getFrameStamp()->getFrameNumber();
    image.setImage(picture);
    const bool drawn =
        processEventsUntil([&] { return scene->getFrameStamp()->getFrameNumber() != before; });
    finishDrawing(*viewport);
    return drawn;
  };
  const auto showInPlain = [&](osg::Image* picture) {
    const long before = plain.paintedFrames();
    plain.setPicture(picture);
    const bool drawn = processEventsUntil([&] { return plain.paintedFrames() != before; });
    finishDrawing(plain);
    return drawn;
  };
  marquelle::bench::timeAgainstPlain(state, pictures, kWarmUpPictures, "image", *viewport,
                                     showInImage, plain, showInPlain);
}
BENCHMARK(BM_PictureSetToDrawn)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_EditPolygonDragStep(benchmark::State& state) {
  ToolkitScene scene;
  osg::ref_ptr<EventHandler> handler = new EventHandler(&scene.viewer(), &scene.overlay());
  osg::ref_ptr<MoveController> move = new MoveController(true);
  osg::ref_ptr<EditPolygon> polygon =
      new EditPolygon(move.get(), 320.0f, 240.0f, star(200, 200, 150), kShown);
  polygon->setHandlesShown(true);
  scene.overlay().addChild(polygon.get());
  // Handle 0 at (520, 240), pressed off its centre, so that no pick meets a diagonal of its
  // quad; the drag goes a pixel right and back, the handle under the pointer throughout.
  const float x = 522;
  const float y = 241;
  handler->handle(*scene.press(x, y), scene.adapter());
  if (!move->isMoving()) {
    state.SkipWithError("the press did not take the handle");
    return;
  }
  const osg::ref_ptr<osgGA::GUIEventAdapter> steps[] = {scene.drag(x + 1, y), scene.drag(x, y)};
  int step = 0;
  for (auto _ : state) {
    handler->handle(*steps[step], scene.adapter());
    step ^= 1;
  }
  handler->handle(*scene.release(x, y), scene.adapter());
}
BENCHMARK(BM_EditPolygonDragStep)->Unit(benchmark::kMicrosecond);

void BM_PickAmongHandles(benchmark::State& state) {
  constexpr int kColumns = 40;
  constexpr int kRows = 25;
  constexpr float kSpacing = 15;
  // The vertices row by row, each row the other way from the last: a grid of 1,000 handles.
  std::vector<osg::Vec2> points;
  for (int row = 0; row < kRows; ++row) {
    for (int c = 0; c < kColumns; ++c) {
      const int column = row % 2 == 0 ? c : kColumns - 1 - c;
      points.emplace_back(column * kSpacing, row * kSpacing);
    }
  }
  ToolkitScene scene;
  osg::ref_ptr<EventHandler> handler = new EventHandler(&scene.viewer(), &scene.overlay());
  osg::ref_ptr<MoveController> move = new MoveController(true);
  osg::ref_ptr<EditPolygon> polygon = new EditPolygon(move.get(), 20.0f, 20.0f, points, kShown);
  polygon->setHandlesShown(true);
  scene.overlay().addChild(polygon.get());
  // Two points on the handle in the middle of the grid, off its centre.
  const float x = 20 + 20 * kSpacing + 2;
  const float y = 20 + 12 * kSpacing + 1;
  const osg::ref_ptr<osgGA::GUIEventAdapter> moves[] = {scene.move(x, y), scene.move(x + 1, y)};
  int step = 0;
  for (auto _ : state) {
    handler->handle(*moves[step], scene.adapter());
    step ^= 1;
  }
  state.counters["handles"] = polygon->getNumHandles();
}
BENCHMARK(BM_PickAmongHandles)->Unit(benchmark::kMicrosecond);

}  // namespace
