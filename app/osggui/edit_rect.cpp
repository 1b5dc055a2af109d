/*
 * Keeps four corners rectangular by passing a corner's change on to its two neighbours, as an
 * offset in moveVertexBy and as absolute coordinates in setVertex. The follow-up calls name
 * EditPolygon explicitly, so each changes one corner and does not set off another round of
 * neighbour moves.
 */
#include "app/osggui/edit_rect.h"

namespace marquelle::app::osggui {

EditRect::EditRect(MoveController* controller, float x, float y, float rx, float ry, float w,
                   float h, const ShapeStyle& style, HandleSetup setup)
    : EditPolygon(controller, x, y, makeRectangleCorners(rx, ry, w, h), style, std::move(setup)) {}

EditRect::EditRect(MoveController* controller, float x, float y, float rx, float ry, double w,
                   double h, const ShapeStyle& style)
    : EditPolygon(controller, x, y,
                  makeRectangleCorners(rx, ry, static_cast<float>(w), static_cast<float>(h)),
                  style) {}

EditRect::~EditRect() = default;

void EditRect::moveBy(const osg::Vec2& offset) {
  if (getStyle().moveAsWhole) {
    EditPolygon::moveBy(offset);
    return;
  }
  // These calls run this class's moveVertexBy. Corner 0 passes dx to 1 and dy to 3, corner 2
  // passes dy to 1 and dx to 3, so every corner receives the full offset exactly once.
  moveVertexBy(0, offset.x(), offset.y());
  moveVertexBy(2, offset.x(), offset.y());
}

void EditRect::moveVertexBy(int index, float dx, float dy) {
  EditPolygon::moveVertexBy(index, dx, dy);
  switch (index) {
    case 0:
      EditPolygon::moveVertexBy(3, 0.0f, dy);
      EditPolygon::moveVertexBy(1, dx, 0.0f);
      break;
    case 1:
      EditPolygon::moveVertexBy(0, dx, 0.0f);
      EditPolygon::moveVertexBy(2, 0.0f, dy);
      break;
    case 2:
      EditPolygon::moveVertexBy(1, 0.0f, dy);
      EditPolygon::moveVertexBy(3, dx, 0.0f);
      break;
    case 3:
      EditPolygon::moveVertexBy(2, dx, 0.0f);
      EditPolygon::moveVertexBy(0, 0.0f, dy);
      break;
    default:
      break;
  }
}

void EditRect::setVertex(int index, float x, float y) {
  // A rectangle that lost corners has no opposite corner to keep.
  if (index < 0 || index > 3 || getNumVertices() != 4) {
    EditPolygon::setVertex(index, x, y);
    return;
  }
  // Copied before any corner changes. With corners (0, 0), (0, 10), (20, 10), (20, 0), setting
  // corner 0 to (5, 3) keeps (20, 10) and puts corner 1 at (5, 10) and corner 3 at (20, 3).
  const osg::Vec3 opposite = (*getVertexArray())[(index + 2) % 4];
  EditPolygon::setVertex(index, x, y);
  switch (index) {
    case 0:
      EditPolygon::setVertex(1, x, opposite.y());
      EditPolygon::setVertex(3, opposite.x(), y);
      break;
    case 1:
      EditPolygon::setVertex(0, x, opposite.y());
      EditPolygon::setVertex(2, opposite.x(), y);
      break;
    case 2:
      EditPolygon::setVertex(1, opposite.x(), y);
      EditPolygon::setVertex(3, x, opposite.y());
      break;
    case 3:
      EditPolygon::setVertex(2, x, opposite.y());
      EditPolygon::setVertex(0, opposite.x(), y);
      break;
  }
}

}  // namespace marquelle::app::osggui
