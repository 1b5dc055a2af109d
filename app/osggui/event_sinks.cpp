/*
 * Each constructor fills the base class's handler table, and from then on the inherited dispatch
 * does the work. The three look sinks turn an event into a switch between two lists of rendition
 * indices on the element. The move sink touches no element: it only answers with flags and leaves
 * the movement to the controller, which dispatch calls after the handler.
 */
#include "app/osggui/event_sinks.h"

#include "app/osggui/active.h"

namespace marquelle::app::osggui {
namespace {

using Result = EventSink::Result;

// Handlers may be called without an element; then nothing is switched, but the caller still
// returns its usual flags.
void showOn(Active* element, const std::vector<unsigned int>& on,
            const std::vector<unsigned int>& off, bool value) {
  if (element) element->showRenditions(on, off, value);
}

}  // namespace

ButtonEventSink::ButtonEventSink(Controller* controller, const std::vector<unsigned int>& pressed,
                                 const std::vector<unsigned int>& normal)
    : EventSink(controller), mPressed(pressed), mNormal(normal) {
  // The handlers hold the sink by plain pointer. They are stored in the sink itself, so a counted
  // reference would form a cycle and it would never be freed.
  setHandler(Event::DOWN, [this](Active* element, const Event&) { return show(element, true); });
  setHandler(Event::UP, [this](Active* element, const Event&) { return show(element, false); });
  setHandler(Event::CLICK,
             [this](Active* element, const Event&) { return show(element, false); });
}

// Both directions pass the lists in the same order and differ only in the value: false hides the
// pressed renditions and shows the normal ones.
Result ButtonEventSink::show(Active* element, bool pressed) {
  showOn(element, mPressed, mNormal, pressed);
  return Result::done();
}

PointerVisitEventSink::PointerVisitEventSink(Controller* controller,
                                             const std::vector<unsigned int>& hover,
                                             const std::vector<unsigned int>& normal)
    : EventSink(controller), mHover(hover), mNormal(normal) {
  setHandler(Event::ENTER,
             [this](Active* element, const Event&) { return show(element, true); });
  setHandler(Event::LEAVE,
             [this](Active* element, const Event&) { return show(element, false); });
}

Result PointerVisitEventSink::show(Active* element, bool hovered) {
  showOn(element, mHover, mNormal, hovered);
  return {};
}

SelectionEventSink::SelectionEventSink(Controller* controller,
                                       const std::vector<unsigned int>& selected,
                                       const std::vector<unsigned int>& unselected)
    : EventSink(controller), mSelected(selected), mUnselected(unselected) {
  setHandler(osgGA::GUIEventAdapter::PUSH, [](Active*, const Event&) { return Result(); });
  setHandler(Event::SELECT, [this](Active* element, const Event&) {
    return show(element, mSelected, mUnselected);
  });
  setHandler(Event::DESELECT, [this](Active* element, const Event&) {
    return show(element, mUnselected, mSelected);
  });
}

// Unlike the button, this swaps the two lists between selecting and deselecting and passes true
// each time.
Result SelectionEventSink::show(Active* element, const std::vector<unsigned int>& on,
                                const std::vector<unsigned int>& off) {
  showOn(element, on, off, true);
  return Result::done();
}

MoveEventSink::MoveEventSink(Controller* controller, bool consume)
    : EventSink(controller), mConsume(consume) {
  setHandler(osgGA::GUIEventAdapter::PUSH, [this](Active*, const Event&) {
    Result result = Result::capture() | Result::done() | Result::animate();
    if (mConsume) result |= Result::consume();
    return result;
  });
  // Registered even when the answer is empty, because dispatch reaches the controller only for
  // types that have a handler; without this entry a plain sink would drag nothing.
  setHandler(osgGA::GUIEventAdapter::DRAG, [this](Active*, const Event&) {
    return mConsume ? Result::consume() : Result();
  });
  setHandler(osgGA::GUIEventAdapter::RELEASE, [](Active*, const Event&) { return Result::done(); });
}

}  // namespace marquelle::app::osggui
