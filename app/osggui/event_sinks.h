#pragma once

// The four kinds of event sink (event_sink.h), each a fixed table of handlers that its
// constructor registers:
//  - ButtonEventSink: a push-button look; DOWN shows the pressed renditions, UP and CLICK the
//    normal ones (DONE each).
//  - PointerVisitEventSink: a hover look; ENTER shows the hover renditions, LEAVE the normal
//    ones; empty results, so an ENTER never ends the event handler's visit.
//  - SelectionEventSink: a selection look switched by SELECT and DESELECT (DONE each); its PUSH
//    handler does nothing, so that a press reaches its selection controller's filter.
//  - MoveEventSink: dragging through a move controller; PUSH answers CAPTURE, DONE and ANIMATE
//    (and CONSUME when the consume flag is set), DRAG CONSUME when the flag is set, RELEASE DONE.
// Rendition indices are the element's (Element::showRenditions), copied at construction.
//
// Ownership and threads: as every event sink.

#include <vector>

#include "app/osggui/event_sink.h"

namespace marquelle::app::osggui {

class ButtonEventSink : public EventSink {
 public:
  ButtonEventSink(Controller* controller, const std::vector<unsigned int>& pressed,
                  const std::vector<unsigned int>& normal);

 private:
  Result show(Active* element, bool pressed);

  std::vector<unsigned int> mPressed;
  std::vector<unsigned int> mNormal;
};

class PointerVisitEventSink : public EventSink {
 public:
  PointerVisitEventSink(Controller* controller, const std::vector<unsigned int>& hover,
                        const std::vector<unsigned int>& normal);

 private:
  Result show(Active* element, bool hovered);

  std::vector<unsigned int> mHover;
  std::vector<unsigned int> mNormal;
};

class SelectionEventSink : public EventSink {
 public:
  SelectionEventSink(Controller* controller, const std::vector<unsigned int>& selected,
                     const std::vector<unsigned int>& unselected);

 private:
  // Shows the first list and hides the second, restarting any sequence shown.
  Result show(Active* element, const std::vector<unsigned int>& on,
              const std::vector<unsigned int>& off);

  std::vector<unsigned int> mSelected;
  std::vector<unsigned int> mUnselected;
};

class MoveEventSink : public EventSink {
 public:
  MoveEventSink(Controller* controller, bool consume);

 private:
  bool mConsume;
};

}  // namespace marquelle::app::osggui
