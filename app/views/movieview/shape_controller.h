#pragma once

// The move controller of the stream overlay's shapes: drags the selected shapes and handles as
// the toolkit's move controller does, only while the overlay is editable (push, drag and release
// are refused otherwise), tells the editor concerned that its drag began at the press, and at the
// release has a dragging editor commit its shape. Every release ends the drags, whatever happens
// to the commit. Ownership: reference counted, as every controller; the overlay holds it and is
// known by a plain pointer. Threads: GUI thread only.

#include "app/osggui/move_controller.h"

namespace marquelle::app::views {

class StreamViewer;

class ShapeController : public osggui::MoveController {
 public:
  explicit ShapeController(StreamViewer* viewer);
  Result handlePress(osggui::Active* element, const osggui::Event& event) override;
  Result handleRelease(osggui::Active* element, const osggui::Event& event) override;

 protected:
  ~ShapeController() override;

 private:
  StreamViewer* mViewer;
};

}  // namespace marquelle::app::views
