/*
 * Keeps a polygon on screen and the polygon in the model in step, in both directions. On update,
 * the subject's pixel vertices pass through the viewer's toScene and are patched into the shape by
 * index, after which the shape's vertex count is brought level. On commit, the shape's vertices go
 * back through toPixel and reach runEdit keyed by the same indices.
 */
#include "app/views/movieview/polygon_editor.h"

#include <algorithm>
#include <vector>

#include "app/models/nodes/polygon_subject.h"
#include "app/osggui/selection_controller.h"
#include "app/views/movieview/shape_controller.h"
#include "app/views/movieview/stream_viewer.h"

namespace marquelle::app::views {
namespace {

std::vector<osg::Vec2> sceneVertices(const StreamViewer& viewer,
                                     const models::ShapeSubjectPtr& shape) {
  std::vector<osg::Vec2> points;
  const auto* polygon = dynamic_cast<const models::PolygonSubject*>(shape.get());
  // A null subject lands here too, since a dynamic_cast of null gives null, so callers get an
  // empty list.
  if (polygon == nullptr) return points;
  for (const core::geometry::Point2<int>& vertex : polygon->getPolygon())
    points.push_back(viewer.toScene(vertex));
  return points;
}

}  // namespace

PolygonEditor::PolygonEditor(StreamViewer* viewer, int index, ShapeController* controller)
    : ShapeEditor(viewer, index) {
  // The base constructor has already stored the viewer and index, which subject() and
  // handleSetup() need.
  mShape = new osggui::EditPolygon(controller, 0.0f, 0.0f, sceneVertices(*viewer, subject()),
                                   mStyle, handleSetup());
  setUpShape(*mShape, controller);
}

PolygonEditor::~PolygonEditor() { unhookUpdate(mShape.get()); }

osggui::EditPolygon* PolygonEditor::getShapeNode() { return mShape.get(); }

void PolygonEditor::updateFromSubject() {
  const models::ShapeSubjectPtr shape = subject();
  // Without this test a missing subject would give an empty list, and the loops below would strip
  // the shape of all its vertices.
  if (dynamic_cast<const models::PolygonSubject*>(shape.get()) != nullptr) {
    const std::vector<osg::Vec2> points = sceneVertices(*mViewer, shape);
    std::vector<osg::Vec2> shown;
    mShape->getVertices(shown);
    const std::size_t common = std::min(points.size(), shown.size());
    for (std::size_t i = 0; i < common; ++i) {
      if (points[i] != shown[i])
        mShape->setVertex(static_cast<int>(i), points[i].x(), points[i].y());
    }
    const int count = static_cast<int>(points.size());
    // Surplus vertices go from the same index each time: with 6 shown and 4 in the model, index 4
    // is removed twice.
    while (mShape->getNumVertices() > count) {
      mViewer->getSelectionController()->select(nullptr);
      mShape->removeVertex(count);
    }
    while (mShape->getNumVertices() < count) {
      mViewer->getSelectionController()->select(nullptr);
      // The current count is the index of the next missing vertex: with 3 shown and 5 in the
      // model, points 3 and 4 are appended.
      mShape->addVertex(points[static_cast<std::size_t>(mShape->getNumVertices())]);
    }
  }
  showParts(*mShape);
}

void PolygonEditor::commit() {
  const int width = mViewer->getFrameWidth();
  const int height = mViewer->getFrameHeight();
  std::vector<osg::Vec2> shown;
  mShape->getVertices(shown);
  models::commands::EditShapeCmd::Positions positions;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const core::geometry::Point2<int> pixel = mViewer->toPixel(shown[i]);
    // The inner max keeps the upper bound from falling below 0 for an empty frame, as std::clamp
    // is undefined with crossed bounds. At width 640, x = 650 becomes 639.
    positions[static_cast<int>(i)] =
        core::geometry::Point2<int>(std::clamp(pixel.mX, 0, std::max(width - 1, 0)),
                                    std::clamp(pixel.mY, 0, std::max(height - 1, 0)));
  }
  runEdit(positions);
}

}  // namespace marquelle::app::views
