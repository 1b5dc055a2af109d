#pragma once

// Drags an element together with the elements selected with it (SelectionUser): a press on an
// element starts a move (CAPTURE, DONE and ANIMATE), each drag moves the element and then the
// others of its selections by the pointer's offset (Element::moveBy, which the vertex shapes
// and handles override), and a release ends it. A press that arrives during a move (its release
// was lost) ends the move and starts nothing. With a MoveEventSink on the element, the press
// result keeps the element captured (event_handler.h) while the pointer leaves it.
//
// The three handlers dispatch through the virtual table, so a subclass that overrides one has
// its own called. Ownership: as every controller. Threads: GUI thread only.

#include "app/osggui/controller.h"
#include "app/osggui/selection_controller.h"

namespace marquelle::app::osggui {

class MoveController : public SelectionUser, public Controller {
 public:
  explicit MoveController(bool defaultAcceptance);

  virtual Result handlePress(Active* element, const Event& event);
  virtual Result handleDrag(Active* element, const Event& event);
  virtual Result handleRelease(Active* element, const Event& event);

  bool isMoving() const { return mMoving; }

 protected:
  ~MoveController() override;

 private:
  float mLastX = 0;
  float mLastY = 0;
  bool mMoving = false;
};

}  // namespace marquelle::app::osggui
