/*
 * Runs each event through an ordered list of sinks and unites their results, so a sink's place in
 * the list decides whether it sees an event before another sink can end the round.
 */
#include "app/osggui/active.h"

#include <algorithm>

namespace marquelle::app::osggui {

Active::Active() : Element() {}

Active::Active(float x, float y) : Element(x, y) {}

Active::Active(double x, double y) : Element(x, y) {}

Active::~Active() { mEventSinks.clear(); }

EventSink::Result Active::handleEvent(const Event& event) {
  EventSink::Result result;
  // Checked once per event: a sink that disables the element midway does not keep this event from
  // the sinks after it.
  if (!isEnabled()) return result;
  // A copy: a sink's handler may add or remove sinks of this element.
  const std::deque<osg::ref_ptr<EventSink>> sinks = mEventSinks;
  // A sink removed during the round still gets this event, kept alive by the copy's reference; one
  // added waits for the next event.
  for (const osg::ref_ptr<EventSink>& sink : sinks) {
    const EventSink::Result own = sink->dispatch(this, event);
    result |= own;
    if (own.hasDone()) break;
  }
  return result;
}

void Active::setEnabled(bool enabled) { mEnabled = enabled; }

bool Active::isEnabled() const { return mEnabled; }

void Active::setEventSink(EventSink* sink, bool atBack) {
  if (!sink) return;
  if (atBack) {
    mEventSinks.push_back(sink);
  } else {
    mEventSinks.push_front(sink);
  }
}

bool Active::removeEventSink(EventSink* sink) {
  const auto found = std::find(mEventSinks.begin(), mEventSinks.end(), sink);
  if (found == mEventSinks.end()) return false;
  mEventSinks.erase(found);
  return true;
}

std::vector<EventSink*> Active::getEventSinks() const {
  std::vector<EventSink*> sinks;
  sinks.reserve(mEventSinks.size());
  for (const osg::ref_ptr<EventSink>& sink : mEventSinks) sinks.push_back(sink.get());
  return sinks;
}

}  // namespace marquelle::app::osggui
