/*
 * Turns pointer events into moves of an element and its selection. The constructor routes each
 * event type to a virtual handler, and the handlers share the moving flag and the last pointer
 * position: a press sets them, each drag uses and advances them, a release ends the move.
 */
#include "app/osggui/move_controller.h"

#include <osg/Vec2>
#include <osgGA/GUIEventAdapter>

#include "app/osggui/active.h"

namespace marquelle::app::osggui {
namespace {

using Adapter = osgGA::GUIEventAdapter;

}  // namespace

MoveController::MoveController(bool defaultAcceptance) : Controller(defaultAcceptance) {
  for (int type : {Adapter::PUSH, Adapter::DRAG, Adapter::RELEASE}) {
    setFilter(type,
              [this](Active* element, const Event& event) { return acceptAll(element, event); });
  }
  setHandler(Adapter::PUSH,
             [this](Active* element, const Event& event) { return handlePress(element, event); });
  setHandler(Adapter::DRAG,
             [this](Active* element, const Event& event) { return handleDrag(element, event); });
  setHandler(Adapter::RELEASE, [this](Active* element, const Event& event) {
    return handleRelease(element, event);
  });
}

MoveController::~MoveController() = default;

EventSink::Result MoveController::handlePress(Active* element, const Event& event) {
  // A press without an element leaves the state alone, even a move under way.
  if (!element) return {};
  if (mMoving) {
    mMoving = false;
    return {};
  }
  mLastX = event.getX();
  mLastY = event.getY();
  mMoving = true;
  return Result::capture() | Result::done() | Result::animate();
}

EventSink::Result MoveController::handleDrag(Active* element, const Event& event) {
  if (!mMoving || !element) return {};
  const osg::Vec2 offset(event.getX() - mLastX, event.getY() - mLastY);
  const std::vector<Active*> selected = getSelected(element);
  element->moveBy(offset);
  for (Active* other : selected) {
    // The element may be in its own selection; without this check it would move twice.
    if (other != element) other->moveBy(offset);
  }
  // Offsets run from event to event: x going 10, 14, 15 moves by 4, then 1. Without this step the
  // second drag would add 5.
  mLastX = event.getX();
  mLastY = event.getY();
  return Result::capture() | Result::animate();
}

EventSink::Result MoveController::handleRelease(Active*, const Event& event) {
  mLastX = event.getX();
  mLastY = event.getY();
  mMoving = false;
  return Result::done();
}

}  // namespace marquelle::app::osggui
