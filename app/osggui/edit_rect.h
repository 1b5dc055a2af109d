#pragma once

// An edit polygon (edit_polygon.h) of four corners that stays an axis-aligned rectangle
// whichever corner moves: 0 = (x, y), 1 = (x, y + h), 2 = (x + w, y + h), 3 = (x + w, y). Corners 0
// and 1 share x, as do 2 and 3; corners 0 and 3 share y, as do 1 and 2. Moving or setting a corner
// moves the two neighbours along (each rebuilding the parts and placing its handle); the opposite
// corner stays. Ownership and threads: as every edit polygon.

#include "app/osggui/edit_polygon.h"

namespace marquelle::app::osggui {

class EditRect : public EditPolygon {
 public:
  EditRect(MoveController* controller, float x, float y, float rx, float ry, float w, float h,
           const ShapeStyle& style, HandleSetup setup);
  EditRect(MoveController* controller, float x, float y, float rx, float ry, double w, double h,
           const ShapeStyle& style);

  using EditPolygon::moveVertexBy;
  // Without moveAsWhole, corners 0 and 2 each move by the offset, and so all four.
  void moveBy(const osg::Vec2& offset) override;
  void moveVertexBy(int index, float dx, float dy) override;
  void setVertex(int index, float x, float y) override;

 protected:
  ~EditRect() override;
};

}  // namespace marquelle::app::osggui
