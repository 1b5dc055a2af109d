#pragma once

// A controller: an event sink that many sinks share and that acts across elements. A sink that
// defers to a controller asks its filter whether it may act on an event, then lets the
// controller act too; a controller may defer to another one in turn. The event handler
// (event_handler.h) also calls controllers directly, with no element, as click or fallback
// controllers. Kinds: the selection and move controllers (selection_controller.h,
// move_controller.h) and the viewfinder (viewfinder_controller.h).
//
// Ownership: reference counted; each sink holds a reference on its controller and each
// controller on the one it defers to; the event handler's lists and the selection users hold
// plain pointers, so whoever makes a controller keeps a reference while it is registered.
// Threads: GUI thread only.

#include <functional>
#include <map>

#include "app/osggui/event_sink.h"

namespace marquelle::app::osggui {

class Controller : public EventSink {
 public:
  using Filter = std::function<bool(Active*, const Event&)>;

  // The default acceptance is the filter's answer for an event type without a filter.
  explicit Controller(bool defaultAcceptance);

  // Replaces any filter registered before for the type; an empty function refuses the type.
  void setFilter(int type, Filter filter);

  bool acceptAll(Active*, const Event&) { return true; }
  bool acceptNone(Active*, const Event&) { return false; }

  virtual bool accepts(Active* element, const Event& event);
  // The controller this one defers to (a reference is taken), or none.
  virtual void setController(Controller* controller);

 protected:
  ~Controller() override;

 private:
  std::map<int, Filter> mFilters;
  bool mDefaultAcceptance;
};

}  // namespace marquelle::app::osggui
