#pragma once

// An element that takes part in pointer interaction: the event handler (event_handler.h) hands
// it toolkit events, and it passes each to its event sinks (event_sink.h) in order, which turn
// them into effects (switching looks, selecting, dragging). A disabled element ignores every
// event. The picture element (image.h) and the vertex shapes and their handles
// (vertex_shape.h) are active elements.
//
// Ownership: the element holds a reference on each of its sinks while it lists them.
// Threads: GUI thread only; the sink list has no lock.

#include <deque>
#include <vector>

#include <osg/ref_ptr>

#include "app/osggui/element.h"
#include "app/osggui/event_sink.h"

namespace marquelle::app::osggui {

class Active : public Element {
 public:
  // At (0, 0), size 16 x 16.
  Active();
  // Size 0 x 0: the extent comes from the children.
  Active(float x, float y);
  // Size 16 x 16.
  Active(double x, double y);

  // The united results of the sinks in list order, up to the first sink whose own result has
  // DONE; an empty result while the element is disabled.
  virtual EventSink::Result handleEvent(const Event& event);
  virtual void setEnabled(bool enabled);
  virtual bool isEnabled() const;

  // Appends the sink, or puts it in front of all others; the same sink may be listed more than
  // once and then sees each event once per entry. A null sink is ignored.
  void setEventSink(EventSink* sink, bool atBack = true);
  // Removes the sink's first entry; false when it was not listed.
  bool removeEventSink(EventSink* sink);
  // The sinks in order, without references.
  std::vector<EventSink*> getEventSinks() const;

 protected:
  ~Active() override;

 private:
  std::deque<osg::ref_ptr<EventSink>> mEventSinks;
  bool mEnabled = true;
};

}  // namespace marquelle::app::osggui
