#pragma once

// The editor of a stream's polygon: an EditPolygon through the polygon's vertices, which follows
// the model's vertex count too (a vertex inserted or removed by command adds or removes a handle
// and clears the handle selection). A commit maps every vertex, each clamped to the frame's
// pixels (0 … width − 1, 0 … height − 1). Ownership and threads: as every shape editor
// (shape_editor.h).

#include "app/views/movieview/shape_editor.h"

namespace marquelle::app::views {

class PolygonEditor : public ShapeEditor {
 public:
  PolygonEditor(StreamViewer* viewer, int index, ShapeController* controller);
  ~PolygonEditor() override;
  osggui::EditPolygon* getShapeNode() override;
  void updateFromSubject() override;
  void commit() override;

 private:
  osg::ref_ptr<osggui::EditPolygon> mShape;
};

}  // namespace marquelle::app::views
