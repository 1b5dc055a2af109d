#pragma once

// The editor of one shape of the stream overlay (stream_viewer.h): the shape shown as an editable
// in-scene shape of the toolkit (a rectangle or a polygon, one handle per vertex), kept in step
// with the model on every update traversal while the user is not dragging it, and a finished
// drag turned into one "Edit Shape" run by the application's controller. A refused edit is not
// run: the shape snaps back to the model at the next update. The kinds are RectEditor and
// PolygonEditor (rect_editor.h, polygon_editor.h); createShapeEditor picks one by the shape.
//
// Ownership: the overlay owns its editors; an editor owns its shape node (which the overlay's root
// also holds) and unhooks its update callback when it goes. Threads: GUI thread only.

#include <memory>

#include <osg/ref_ptr>

#include "app/models/commands/edit_shape_cmd.h"
#include "app/models/nodes/shape_subject.h"
#include "app/osggui/edit_polygon.h"
#include "app/osggui/shape_style.h"

namespace marquelle::app::osggui {
class Active;
class MoveController;
}  // namespace marquelle::app::osggui

namespace marquelle::app::views {

class ShapeController;
class StreamViewer;

class ShapeEditor {
 public:
  ShapeEditor(StreamViewer* viewer, int index);
  virtual ~ShapeEditor();
  ShapeEditor(const ShapeEditor&) = delete;
  ShapeEditor& operator=(const ShapeEditor&) = delete;

  // The shape node itself or one of its vertex handles.
  virtual bool ownsActive(osggui::Active* active);
  virtual void beginDrag();
  virtual osggui::EditPolygon* getShapeNode() = 0;
  // Follows the model (updateFromSubject).
  virtual void update();
  virtual void updateFromSubject() = 0;
  // Turns the shape as dragged into one "Edit Shape".
  virtual void commit() = 0;

  bool isDragging() const { return mDragging; }
  void endDrag() { mDragging = false; }
  int getIndex() const { return mIndex; }
  const osggui::ShapeStyle& getStyle() const { return mStyle; }

  // The look of every stream shape and of the margins rectangle.
  static osggui::ShapeStyle overlayStyle();

 protected:
  // What every shape gets once built: its depth, outline, body drag and update callback.
  void setUpShape(osggui::EditPolygon& shape, osggui::MoveController* controller);
  // Fill and handles while editable, never the vertex points.
  void showParts(osggui::EditPolygon& shape);
  // The handle set-up of the shape's vertices: the handle icons and a selection sink.
  osggui::EditPolygon::HandleSetup handleSetup();
  // Runs "Edit Shape" on the edited shape with the positions, when the controller takes it.
  void runEdit(const models::commands::EditShapeCmd::Positions& positions);
  // The subject edited, or null when the overlay no longer lists it.
  models::ShapeSubjectPtr subject() const;
  // A shape node that outlives its editor (held elsewhere) updates nothing more.
  void unhookUpdate(osg::Node* node) const;

  StreamViewer* mViewer;
  osggui::ShapeStyle mStyle;
  bool mDragging = false;
  int mIndex;
};

// A RectEditor for a rectangle, a PolygonEditor for a polygon, null for another shape.
std::shared_ptr<ShapeEditor> createShapeEditor(StreamViewer* viewer, int index,
                                               ShapeController* controller);

}  // namespace marquelle::app::views
