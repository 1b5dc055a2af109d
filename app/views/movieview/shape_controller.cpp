/*
 * Adds the overlay's editing steps around the toolkit's move handling. In both overrides the base
 * handler runs first and its result is returned unchanged. A press marks the editor found for the
 * element as dragging, which suspends its updates from the model until the release has committed
 * the shape and ended the drags.
 */
#include "app/views/movieview/shape_controller.h"

#include <osgGA/GUIEventAdapter>

#include "app/views/guarded.h"
#include "app/views/movieview/shape_editor.h"
#include "app/views/movieview/stream_viewer.h"

namespace marquelle::app::views {

ShapeController::ShapeController(StreamViewer* viewer) : MoveController(true), mViewer(viewer) {
  using Adapter = osgGA::GUIEventAdapter;
  for (int type : {Adapter::PUSH, Adapter::DRAG, Adapter::RELEASE}) {
    // Editability is asked at each event, so switching it needs no new filter. The lambda keeps
    // the plain viewer pointer.
    setFilter(type, [viewer](osggui::Active*, const osggui::Event&) {
      return viewer->isEditable();
    });
  }
}

ShapeController::~ShapeController() = default;

osggui::EventSink::Result ShapeController::handlePress(osggui::Active* element,
                                                       const osggui::Event& event) {
  const Result result = MoveController::handlePress(element, event);
  if (element != nullptr) {
    // Unless marked, the editor would write the model's old vertices over the drag at the next
    // update traversal.
    if (ShapeEditor* editor = mViewer->findEditor(element)) editor->beginDrag();
  }
  return result;
}

osggui::EventSink::Result ShapeController::handleRelease(osggui::Active* element,
                                                         const osggui::Event& event) {
  const Result result = MoveController::handleRelease(element, event);
  ShapeEditor* editor = element == nullptr ? nullptr : mViewer->findEditor(element);
  if (editor != nullptr && editor->isDragging())
    guarded("committing a shape", [&] { editor->commit(); });
  // Reached without an element or a commit too; an editor left dragging would stop following the
  // model.
  mViewer->endDrags();
  return result;
}

}  // namespace marquelle::app::views
