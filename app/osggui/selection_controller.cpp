/*
 * Turns left presses into changes of a list of observed elements, and tells the elements
 * concerned. The PUSH filter does the selecting, through select or toggle, so the list is already
 * up to date when the PUSH handler runs. Both edit the list first and announce afterwards, so a
 * handler that asks about the selection sees the new state. A SelectionUser collects whole
 * selections from its registered controllers through getSelection.
 */
#include "app/osggui/selection_controller.h"

#include <algorithm>

#include <osgGA/GUIEventAdapter>

namespace marquelle::app::osggui {
namespace {

using Result = EventSink::Result;
using Adapter = osgGA::GUIEventAdapter;

// Either key of a pair counts: one of these four bits in the modifier mask is enough to turn a
// press into a toggle.
constexpr int kShiftOrCtrl = Adapter::MODKEY_LEFT_SHIFT | Adapter::MODKEY_RIGHT_SHIFT |
                             Adapter::MODKEY_LEFT_CTRL | Adapter::MODKEY_RIGHT_CTRL;

}  // namespace

SelectionUser::~SelectionUser() = default;

void SelectionUser::addSelectionController(SelectionController* controller) {
  mSelectionControllers.push_back(controller);
}

std::vector<Active*> SelectionUser::getSelected(Active* element) {
  std::vector<Active*> selected;
  // A controller that does not hold the element adds nothing, so the result is empty when none of
  // them holds it.
  for (SelectionController* controller : mSelectionControllers) {
    controller->getSelection(element, selected);
  }
  return selected;
}

SelectionController::SelectionController(bool defaultAcceptance) : Controller(defaultAcceptance) {
  setFilter(Adapter::PUSH,
            [this](Active* element, const Event& event) { return acceptPress(element, event); });
  setFilter(Event::SELECT,
            [this](Active* element, const Event& event) { return acceptAll(element, event); });
  setFilter(Event::DESELECT,
            [this](Active* element, const Event& event) { return acceptAll(element, event); });
  setHandler(Adapter::PUSH,
             [this](Active* element, const Event& event) { return handlePress(element, event); });
}

SelectionController::~SelectionController() = default;

void SelectionController::setController(Controller* controller) {
  Controller::setController(controller);
  // The cast gives null for a null controller or one that is no SelectionUser, and then nothing is
  // registered.
  if (auto* user = dynamic_cast<SelectionUser*>(controller)) user->addSelectionController(this);
}

// Takes no lock itself: the caller must already hold mSelectionLock.
bool SelectionController::containsLocked(const Active* element) const {
  // An entry whose element is gone reads as none, which no element is.
  if (!element) return false;
  return std::any_of(mSelection.begin(), mSelection.end(),
                     [element](const osg::observer_ptr<Active>& entry) {
                       return entry.get() == element;
                     });
}

void SelectionController::announce(Active* element, int type) {
  // A notice of the selection has no scene-graph event behind it: a default one stands in, alive
  // for the delivery.
  const osg::ref_ptr<Adapter> adapter = new Adapter;
  Event event(adapter.get(), 0.0f, 0.0f);
  event.setType(type);
  // The element must not be null here; select and toggle check before they call.
  element->handleEvent(event);
}

void SelectionController::select(Active* element) {
  // Strong references keep the leaving elements alive until their DESELECT is delivered, whatever
  // the earlier handlers release.
  std::vector<osg::ref_ptr<Active>> leaving;
  {
    std::lock_guard<std::mutex> lock(mSelectionLock);
    // With A and B selected, a plain press on B keeps both, so getSelected(B) still returns the
    // pair.
    if (element && containsLocked(element)) return;
    for (const osg::observer_ptr<Active>& entry : mSelection) {
      osg::ref_ptr<Active> live;
      if (entry.lock(live) && live.get() != element) leaving.push_back(live);
    }
    mSelection.clear();
  }
  for (const osg::ref_ptr<Active>& left : leaving) announce(left.get(), Event::DESELECT);
  if (!element) return;
  {
    std::lock_guard<std::mutex> lock(mSelectionLock);
    // A DESELECT handler may have selected it meanwhile.
    if (containsLocked(element)) return;
    mSelection.emplace_back(element);
  }
  announce(element, Event::SELECT);
}

void SelectionController::toggle(Active* element) {
  if (!element) return;
  bool joined = false;
  {
    std::lock_guard<std::mutex> lock(mSelectionLock);
    // Search and edit share one hold of the lock, so the iterator is still valid at the erase.
    // With A and B selected, toggling A leaves B alone and sends DESELECT to A only.
    const auto found = std::find_if(mSelection.begin(), mSelection.end(),
                                    [element](const osg::observer_ptr<Active>& entry) {
                                      return entry.get() == element;
                                    });
    joined = found == mSelection.end();
    if (joined) {
      mSelection.emplace_back(element);
    } else {
      mSelection.erase(found);
    }
  }
  announce(element, joined ? Event::SELECT : Event::DESELECT);
}

bool SelectionController::isSelected(Active* element) const {
  std::lock_guard<std::mutex> lock(mSelectionLock);
  return containsLocked(element);
}

bool SelectionController::getSelection(Active* element, std::vector<Active*>& selection) const {
  std::lock_guard<std::mutex> lock(mSelectionLock);
  if (!containsLocked(element)) return false;
  for (const osg::observer_ptr<Active>& entry : mSelection) {
    // Entries of destroyed elements stay in the list until select clears it; they read as null and
    // are skipped.
    if (Active* live = entry.get()) selection.push_back(live);
  }
  return true;
}

bool SelectionController::acceptPress(Active* element, const Event& event) {
  const Adapter* adapter = event.getAdapter();
  const int button = adapter->getButton();
  // The button is tested as a bit mask. A negative value has to go first, since -1 has every bit
  // set and would pass as a left press.
  if (button < 0 || !(button & Adapter::LEFT_MOUSE_BUTTON)) return false;
  // Without an element even a press with Shift or Ctrl goes to select, which empties the
  // selection; toggle would ignore it.
  if (!element || !(adapter->getModKeyMask() & kShiftOrCtrl)) {
    select(element);
  } else {
    toggle(element);
  }
  return true;
}

Result SelectionController::handlePress(Active* element, const Event&) {
  // For an element, acceptPress has already done the selecting.
  if (element) return {};
  select(nullptr);
  return Result::done();
}

}  // namespace marquelle::app::osggui
