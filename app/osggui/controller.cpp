/*
 * Answers by event type whether an element may act on an event, from a map of filters with a
 * fallback.
 */
#include "app/osggui/controller.h"

namespace marquelle::app::osggui {

Controller::Controller(bool defaultAcceptance) : mDefaultAcceptance(defaultAcceptance) {}

Controller::~Controller() = default;

void Controller::setFilter(int type, Filter filter) { mFilters[type] = std::move(filter); }

bool Controller::accepts(Active* element, const Event& event) {
  const auto found = mFilters.find(event.getType());
  if (found == mFilters.end()) return mDefaultAcceptance;
  // An empty function keeps its map entry, so it refuses even when the default is true.
  if (!found->second) return false;
  // Copied so that the filter may replace itself through setFilter while it runs.
  const Filter filter = found->second;
  return filter(element, event);
}

void Controller::setController(Controller* controller) { setControllerMember(controller); }

}  // namespace marquelle::app::osggui
