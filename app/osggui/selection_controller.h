#pragma once

// The selection of active elements, and the mix-in of the controllers that act on it.
//
// SelectionController keeps a selection and announces each change to the elements concerned
// with SELECT and DESELECT (whose SelectionEventSink switches their looks). A left press that a
// sink on it filters selects the element (Shift or Ctrl: toggles it) before any handler runs;
// reached with no element, as a click controller of the event handler, a press clears the
// selection. A controller it defers to that is also a SelectionUser (a move controller) learns
// of it, so that a press selects a handle and starts its move in one dispatch.
//
// SelectionUser: the selection controllers whose selections a controller consults.
//
// Ownership: the selection observes its elements (an element destroyed reads as none and
// receives nothing); the users' lists hold plain pointers. Threads: GUI thread. The selection
// lock guards the selection only: SELECT and DESELECT go out with it released, so that their
// handlers may ask the same controller again.

#include <mutex>
#include <vector>

#include <osg/observer_ptr>

#include "app/osggui/active.h"
#include "app/osggui/controller.h"

namespace marquelle::app::osggui {

class SelectionController;

class SelectionUser {
 public:
  virtual ~SelectionUser();

  virtual void addSelectionController(SelectionController* controller);
  // For each selection controller in registration order whose selection holds the element, its
  // live elements in selection order, the element included; an element selected in two
  // controllers is listed twice.
  virtual std::vector<Active*> getSelected(Active* element);

 private:
  std::vector<SelectionController*> mSelectionControllers;
};

class SelectionController : public Controller {
 public:
  explicit SelectionController(bool defaultAcceptance);

  void setController(Controller* controller) override;

  // Makes the element the only selected one; one already selected changes nothing. None
  // empties the selection.
  void select(Active* element);
  // Adds the element, or removes it when it is selected. None does nothing.
  void toggle(Active* element);
  bool isSelected(Active* element) const;
  // True, with the whole live selection appended, when the element is selected.
  bool getSelection(Active* element, std::vector<Active*>& selection) const;

  // The PUSH filter: a left press selects or toggles the element and is accepted; any other
  // button is refused.
  bool acceptPress(Active* element, const Event& event);
  // The PUSH handler: nothing for an element; with none, the selection is emptied (DONE).
  Result handlePress(Active* element, const Event& event);

 protected:
  ~SelectionController() override;

 private:
  // Sends the type to the element on an event of its own, at (0, 0).
  static void announce(Active* element, int type);
  bool containsLocked(const Active* element) const;

  std::vector<osg::observer_ptr<Active>> mSelection;
  mutable std::mutex mSelectionLock;
};

}  // namespace marquelle::app::osggui
