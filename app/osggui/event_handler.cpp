/*
 * Turns GUI events into deliveries to in-scene elements and controllers. handle converts the
 * position to camera coordinates, then takes the pointer path or the focus path; an event that
 * path leaves unhandled goes on to the fallback controllers. The pointer path serves the captured
 * element first, then tells elements the pointer has left, then visits the picked ones from front
 * to back until one handles the event. The flags in the results change the capture and the focus
 * that later events start from, so the order of these steps decides who hears what.
 */
#include "app/osggui/event_handler.h"

#include <algorithm>

#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/Viewer>

namespace marquelle::app::osggui {
namespace {

using Adapter = osgGA::GUIEventAdapter;
using Result = EventSink::Result;

bool isPointerEvent(int type) {
  return type == Adapter::PUSH || type == Adapter::RELEASE || type == Adapter::DOUBLECLICK ||
         type == Adapter::DRAG || type == Adapter::MOVE;
}

bool isFocusEvent(int type) {
  return type == Adapter::KEYDOWN || type == Adapter::KEYUP || type == Adapter::RESIZE ||
         type == Adapter::SCROLL;
}

// The event's copy of another type, delivered to the element.
Result deliverAs(Active* element, const Event& cause, int type) {
  Event event = cause;
  event.setType(type);
  return element->handleEvent(event);
}

}  // namespace

// Counts the nesting of handle, and lets go of what reset released once the outermost call
// returns, so that no element is destroyed while one of its own handlers runs.
class EventHandler::HandleScope {
 public:
  explicit HandleScope(EventHandler& handler) : mHandler(handler) { ++mHandler.mHandleDepth; }
  ~HandleScope() {
    if (--mHandler.mHandleDepth > 0) return;
    std::vector<osg::ref_ptr<Active>> released;
    released.swap(mHandler.mReleasedDuringHandle);
  }
  HandleScope(const HandleScope&) = delete;
  HandleScope& operator=(const HandleScope&) = delete;

 private:
  EventHandler& mHandler;
};

EventHandler::EventHandler(osgViewer::Viewer* viewer, osg::Camera* camera)
    : mViewer(viewer), mCamera(camera) {}

EventHandler::~EventHandler() = default;

bool EventHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) {
  HandleScope scope(*this);
  float x = ea.getX();
  float y = ea.getY();
  double left, right, bottom, top, zNear, zFar;
  if (mCamera && mCamera->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar)) {
    // xn runs from -1 to 1 across the window. With a range of 0 to 800, x = 400 gives xn = 0, and
    // a projection 200 wide turns that into 100. The projection's left edge is not added, which
    // makes the result an offset from it.
    const double xn = 2.0 * (ea.getX() - ea.getXmin()) / (ea.getXmax() - ea.getXmin()) - 1.0;
    double yn = 2.0 * (ea.getY() - ea.getYmin()) / (ea.getYmax() - ea.getYmin()) - 1.0;
    if (ea.getMouseYOrientation() == Adapter::Y_INCREASING_DOWNWARDS) yn = -yn;
    x = static_cast<float>((right - left) * (xn + 1.0) * 0.5);
    y = static_cast<float>((top - bottom) * 0.5 * (yn + 1.0));
  }
  Event event(&ea, x, y);
  const int type = ea.getEventType();
  bool handled = true;
  if (isPointerEvent(type)) {
    handled = pointerPath(event, aa);
  } else if (isFocusEvent(type)) {
    handled = focusPath(event, aa);
  }
  if (!handled) handled = fallbackPath(event, aa);
  ea.setHandled(handled);
  return handled;
}

bool EventHandler::pointerPath(Event& event, osgGA::GUIActionAdapter& aa) {
  if (mCaptured && deliverToCaptured(event, aa)) return true;
  const Adapter* ea = event.getAdapter();
  osgUtil::LineSegmentIntersector::Intersections hits;
  bool taken = false;
  if (mViewer && mViewer->computeIntersections(ea->getX(), ea->getY(), hits, 0xFFFFFFFF)) {
    // Held for the visits: a handler may remove elements from the scene.
    std::vector<osg::ref_ptr<Active>> candidates;
    // Hits are sorted by distance, so the front element comes first. An element hit twice is
    // listed twice and can get the event twice if its first visit does not handle it.
    for (const auto& hit : hits) {
      // Walks from the hit drawable towards the root, so the innermost active element wins over
      // one that encloses it. The captured element is passed over because it has already had this
      // event; the walk then goes on to its ancestors.
      for (auto node = hit.nodePath.rbegin(); node != hit.nodePath.rend(); ++node) {
        auto* element = dynamic_cast<Active*>(*node);
        if (element && element != mCaptured.get()) {
          candidates.emplace_back(element);
          break;
        }
      }
    }
    leave(candidates, event);
    for (const osg::ref_ptr<Active>& candidate : candidates) {
      if ((taken = visit(candidate.get(), event, aa))) break;
    }
  }
  if (taken) return true;
  // The focus is cleared before the click controllers run. Their answers are dropped, so the press
  // still reaches the fallback controllers unless a capture is in force.
  if (ea->getEventType() == Adapter::PUSH && (ea->getButtonMask() & Adapter::LEFT_MOUSE_BUTTON)) {
    moveFocus(nullptr, event);
    dispatchToClickControllers(event);
  }
  // While an element has the capture, an event counts as handled even if no candidate took it,
  // which keeps it from the fallback controllers.
  return mCaptured.valid();
}

bool EventHandler::deliverToCaptured(Event& event, osgGA::GUIActionAdapter& aa) {
  const osg::ref_ptr<Active> captured = mCaptured;
  const Result result = captured->handleEvent(event);
  bool answer = false;
  if (result.hasFocus()) {
    moveFocus(captured.get(), event);
    answer = result.hasConsume();
  }
  // Button events are added here only while the capture lasts. A RELEASE that ends it goes on to
  // the pick, where visit can deliver it again with CLICK and UP; sending them here as well would
  // double them.
  if (result.hasCapture()) {
    synthesizeButtonEvents(captured.get(), event);
    answer = result.hasConsume();
  } else if (mCaptured == captured) {
    mCaptured = nullptr;
  }
  aa.requestContinuousUpdate(result.hasAnimate());
  return answer;
}

void EventHandler::leave(const std::vector<osg::ref_ptr<Active>>& candidates, Event& event) {
  std::vector<osg::ref_ptr<Active>> left;
  // Entries that stay are moved to the front, and the rest is cut off before any LEAVE goes out. A
  // handler that calls reset then clears a list nobody is iterating over.
  auto keep = mVisited.begin();
  for (auto entry = mVisited.begin(); entry != mVisited.end(); ++entry) {
    osg::ref_ptr<Active> element;
    // One destroyed since it was found is forgotten without a word.
    if (!entry->lock(element)) continue;
    const bool stays = std::any_of(candidates.begin(), candidates.end(),
                                   [&](const osg::ref_ptr<Active>& c) { return c == element; });
    if (stays) {
      *keep++ = *entry;
    } else {
      left.push_back(element);
    }
  }
  mVisited.erase(keep, mVisited.end());
  for (const osg::ref_ptr<Active>& element : left) {
    int type;
    event.swapType(Event::LEAVE, type);
    element->handleEvent(event);
    event.setType(Event::UP);
    element->handleEvent(event);
    event.setType(type);
  }
}

bool EventHandler::visit(Active* element, Event& event, osgGA::GUIActionAdapter& aa) {
  if (!isVisited(element)) {
    int type;
    event.swapType(Event::ENTER, type);
    const Result entered = element->handleEvent(event);
    // Listed even if it handled ENTER: the current event stops here, but the next one goes to the
    // element without another ENTER.
    mVisited.emplace_back(element);
    event.setType(type);
    if (entered.isHandled()) return true;
  }
  // Under another element's capture a candidate is entered and gets nothing more.
  if (mCaptured) return false;
  Result result = element->handleEvent(event);
  if (result.hasFocus()) {
    result |= moveFocus(element, event);
    aa.requestContinuousUpdate(result.hasAnimate());
  }
  if (result.hasCapture()) {
    mCaptured = element;
    aa.requestContinuousUpdate(result.hasAnimate());
  }
  synthesizeButtonEvents(element, event);
  return result.isHandled();
}

void EventHandler::synthesizeButtonEvents(Active* element, const Event& cause) {
  switch (cause.getType()) {
    case Adapter::PUSH:
      deliverAs(element, cause, Event::DOWN);
      break;
    case Adapter::RELEASE:
      // The element is still under the pointer after the click, so UP is followed by ENTER.
      deliverAs(element, cause, Event::CLICK);
      deliverAs(element, cause, Event::UP);
      deliverAs(element, cause, Event::ENTER);
      break;
    default:
      break;
  }
}

// Returns the answer to FOCUS_IN, or to FOCUS_OUT when the focus is just cleared. An element that
// already has the focus hears nothing and the result is empty. During FOCUS_OUT getFocus still
// gives the old element.
EventSink::Result EventHandler::moveFocus(Active* element, const Event& cause) {
  if (element == mFocus.get()) return {};
  // Held until it has heard that it lost the focus.
  const osg::ref_ptr<Active> previous = mFocus;
  Result result;
  if (previous) result = deliverAs(previous.get(), cause, Event::FOCUS_OUT);
  mFocus = element;
  if (element) result = deliverAs(element, cause, Event::FOCUS_IN);
  return result;
}

bool EventHandler::focusPath(Event& event, osgGA::GUIActionAdapter& aa) {
  if (!mFocus) return false;
  const osg::ref_ptr<Active> focus = mFocus;
  Result result = focus->handleEvent(event);
  if (!result.hasFocus()) result |= moveFocus(nullptr, event);
  aa.requestContinuousUpdate(result.hasAnimate());
  return result.isHandled();
}

bool EventHandler::fallbackPath(const Event& event, osgGA::GUIActionAdapter& aa) {
  for (Controller* controller : snapshot(mFallbackControllers)) {
    // An earlier controller in this loop may have removed this one, and its owner may have
    // destroyed it since, so the pointer is checked before use.
    if (!isRegistered(mFallbackControllers, controller)) continue;
    if (!controller->accepts(nullptr, event)) continue;
    const Result result = controller->dispatch(nullptr, event);
    if (result.isHandled()) {
      aa.requestContinuousUpdate(result.hasAnimate());
      return true;
    }
  }
  return false;
}

void EventHandler::dispatchToClickControllers(const Event& event) {
  for (Controller* controller : snapshot(mClickControllers)) {
    if (isRegistered(mClickControllers, controller)) controller->dispatch(nullptr, event);
  }
}

bool EventHandler::isVisited(const Active* element) const {
  return std::any_of(mVisited.begin(), mVisited.end(),
                     [element](const osg::observer_ptr<Active>& entry) {
                       // A destroyed element's entry gives null here, so it cannot match a new
                       // element at the same address.
                       return entry.get() == element;
                     });
}

std::vector<Controller*> EventHandler::snapshot(const std::vector<Controller*>& list) {
  // Released on return: the mutex is not recursive, and a controller that added another under the
  // lock would deadlock.
  std::lock_guard<std::mutex> lock(mControllerLock);
  return list;
}

bool EventHandler::isRegistered(const std::vector<Controller*>& list,
                                const Controller* controller) {
  std::lock_guard<std::mutex> lock(mControllerLock);
  return std::find(list.begin(), list.end(), controller) != list.end();
}

namespace {

void addTo(std::vector<Controller*>& list, Controller* controller) {
  if (controller) list.push_back(controller);
}

void removeFrom(std::vector<Controller*>& list, Controller* controller) {
  const auto found = std::find(list.begin(), list.end(), controller);
  if (found != list.end()) list.erase(found);
}

}  // namespace

void EventHandler::addController(Controller* controller) {
  std::lock_guard<std::mutex> lock(mControllerLock);
  addTo(mClickControllers, controller);
}

void EventHandler::removeController(Controller* controller) {
  std::lock_guard<std::mutex> lock(mControllerLock);
  removeFrom(mClickControllers, controller);
}

void EventHandler::addFallbackController(Controller* controller) {
  std::lock_guard<std::mutex> lock(mControllerLock);
  addTo(mFallbackControllers, controller);
}

void EventHandler::removeFallbackController(Controller* controller) {
  std::lock_guard<std::mutex> lock(mControllerLock);
  removeFrom(mFallbackControllers, controller);
}

void EventHandler::reset() {
  // With the list empty, the next pick sends ENTER again to elements the pointer never left.
  mVisited.clear();
  if (mHandleDepth > 0) {
    // An element may be running one of its handlers now: it goes once handle returns.
    if (mFocus) mReleasedDuringHandle.push_back(mFocus);
    if (mCaptured) mReleasedDuringHandle.push_back(mCaptured);
  }
  mFocus = nullptr;
  mCaptured = nullptr;
}

}  // namespace marquelle::app::osggui
