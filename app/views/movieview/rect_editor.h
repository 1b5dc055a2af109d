#pragma once

// The editor of a rectangle (a stream's rectangle or a clip's margins): an EditRect whose corner 1
// (scene top left) is the rectangle's vertex 0 (x, y) and corner 3 (scene bottom right) its
// vertex 1 (x + width, y + height), an exclusive end. A commit clamps both corners to 0 … frame
// width and 0 … frame height, so that a rectangle over the whole frame stays whole.
// Ownership and threads: as every shape editor (shape_editor.h).

#include "app/views/movieview/shape_editor.h"

namespace marquelle::app::osggui {
class EditRect;
}

namespace marquelle::app::views {

class RectEditor : public ShapeEditor {
 public:
  RectEditor(StreamViewer* viewer, int index, ShapeController* controller);
  ~RectEditor() override;
  osggui::EditPolygon* getShapeNode() override;
  void updateFromSubject() override;
  void commit() override;

 private:
  // The edit rectangle's extent in pixels: left, top, right, bottom.
  void extent(int& left, int& top, int& right, int& bottom) const;

  osg::ref_ptr<osggui::EditRect> mShape;
};

}  // namespace marquelle::app::views
