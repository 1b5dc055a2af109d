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

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <osg/ref_ptr>

#include "app/osggui/edit_polygon.h"
#include "app/osggui/event_handler.h"
#include "app/osggui/move_controller.h"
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
