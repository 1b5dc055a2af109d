/*
 * Shows a pixel rectangle as an EditRect and turns the dragged shape back into two pixel corners.
 * Between the two, x is scaled by the pixel aspect and y is flipped, as scene y grows upwards and
 * image y downwards. Update and commit both read the shape through extent(), so they judge it with
 * the same rounding to whole pixels.
 */
#include "app/views/movieview/rect_editor.h"

#include <algorithm>

#include "app/models/nodes/rectangle_subject.h"
#include "app/osggui/edit_rect.h"
#include "app/views/movieview/shape_controller.h"
#include "app/views/movieview/stream_viewer.h"

namespace marquelle::app::views {

RectEditor::RectEditor(StreamViewer* viewer, int index, ShapeController* controller)
    : ShapeEditor(viewer, index) {
  const auto* rectangle = dynamic_cast<const models::RectangleSubject*>(subject().get());
  // With no rectangle behind the index, the shape starts from a default one, so mShape is always
  // set.
  const core::geometry::Rectangle<int> rect =
      rectangle == nullptr ? core::geometry::Rectangle<int>() : rectangle->getRect();
  const double aspect = viewer->getPixelAspect();
  const int height = viewer->getFrameHeight();
  // The scene origin of the shape is its lower edge. With aspect 2, frame height 100 and a
  // rectangle at (10, 20) sized 30 by 40, x is 20, y is 100 - 20 - 40 = 40, the width 60 and the
  // height 40.
  mShape = new osggui::EditRect(
      controller, 0.0f, 0.0f, static_cast<float>(aspect * rect.mX),
      static_cast<float>(height - rect.mY - rect.mHeight), static_cast<float>(aspect * rect.mWidth),
      static_cast<float>(rect.mHeight), mStyle, handleSetup());
  setUpShape(*mShape, controller);
}

RectEditor::~RectEditor() { unhookUpdate(mShape.get()); }

osggui::EditPolygon* RectEditor::getShapeNode() { return mShape.get(); }

void RectEditor::extent(int& left, int& top, int& right, int& bottom) const {
  const core::geometry::Point2<int> topLeft =
      mViewer->toPixel(osg::Vec2(mShape->getMinX(), mShape->getMaxY()));
  const core::geometry::Point2<int> bottomRight =
      mViewer->toPixel(osg::Vec2(mShape->getMaxX(), mShape->getMinY()));
  left = topLeft.mX;
  top = topLeft.mY;
  right = bottomRight.mX;
  bottom = bottomRight.mY;
}

void RectEditor::updateFromSubject() {
  // Done before the early returns below, so that a change of editability shows even when the
  // corners need no move.
  showParts(*mShape);
  const models::ShapeSubjectPtr shape = subject();
  if (!shape || shape->getVertexCount() != 2) return;
  int left = 0, top = 0, right = 0, bottom = 0;
  extent(left, top, right, bottom);
  const core::geometry::Point2<int> first = shape->getVertex(0);
  const core::geometry::Point2<int> second = shape->getVertex(1);
  // Compared in whole pixels, not scene units, so a shape dropped between two pixels is not nudged
  // while it still maps to the model's corners.
  if (left == first.mX && top == first.mY && right == second.mX && bottom == second.mY) return;
  const osg::Vec2 topLeft = mViewer->toScene(first);
  const osg::Vec2 bottomRight = mViewer->toScene(second);
  mShape->setVertex(1, topLeft.x(), topLeft.y());
  mShape->setVertex(3, bottomRight.x(), bottomRight.y());
}

void RectEditor::commit() {
  int left = 0, top = 0, right = 0, bottom = 0;
  extent(left, top, right, bottom);
  // The far corner is an exclusive end: the frame's width and height are inside.
  const int width = mViewer->getFrameWidth();
  const int height = mViewer->getFrameHeight();
  // The inner max keeps the bounds in order for std::clamp. At width 640, a rectangle from 650 to
  // 700 ends with both sides at 640; whether such an edit is accepted is left to the check in
  // runEdit.
  left = std::clamp(left, 0, std::max(width, 0));
  right = std::clamp(right, 0, std::max(width, 0));
  top = std::clamp(top, 0, std::max(height, 0));
  bottom = std::clamp(bottom, 0, std::max(height, 0));
  runEdit({{0, core::geometry::Point2<int>(left, top)},
           {1, core::geometry::Point2<int>(right, bottom)}});
}

}  // namespace marquelle::app::views
