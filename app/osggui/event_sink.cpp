/*
 * Answers one event in a fixed order: the handler is looked up by event type, the controller's
 * filter may refuse the event, then the handler runs, and last the controller's own dispatch. The
 * two results are united, so the controller can add flags but not take back the handler's.
 */
#include "app/osggui/event_sink.h"

#include <cstdio>

#include "app/osggui/controller.h"

namespace marquelle::app::osggui {

std::string EventSink::Result::toString() const {
  // Room for the prefix, the 16 hexadecimal digits of a full 64-bit value and the terminating
  // zero.
  char text[2 + 16 + 1];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(mBits));
  return text;
}

std::ostream& operator<<(std::ostream& out, const EventSink::Result& result) {
  return out << result.toString();
}

EventSink::EventSink(Controller* controller) : mController(controller) {}

EventSink::~EventSink() = default;

void EventSink::setHandler(int type, Handler handler) { mHandlers[type] = std::move(handler); }

void EventSink::setControllerMember(Controller* controller) { mController = controller; }

EventSink::Result EventSink::dispatch(Active* element, const Event& event) {
  const auto found = mHandlers.find(event.getType());
  if (found == mHandlers.end() || !found->second) return {};
  // Both held for the call: a handler may replace itself or the controller.
  const Handler handler = found->second;
  const osg::ref_ptr<Controller> controller = mController;
  if (controller && !controller->accepts(element, event)) return {};
  Result result = handler(element, event);
  if (controller) result |= controller->dispatch(element, event);
  return result;
}

}  // namespace marquelle::app::osggui
