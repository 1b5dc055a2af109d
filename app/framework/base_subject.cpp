/*
 * Holds a subject's prototype commands in one vector and turns its change reports into Qt signals,
 * with no lock around either.
 */
#include "app/framework/base_subject.h"

#include <algorithm>
#include <stdexcept>

#include "app/framework/command.h"

namespace marquelle::app::framework {

BaseSubject::BaseSubject() = default;

BaseSubject::~BaseSubject() = default;

int BaseSubject::commandCount() const { return static_cast<int>(mCommands.size()); }

// The range check uses the virtual commandCount but the element comes from mCommands, so a
// subclass that reports a larger count must override this method too.
Command& BaseSubject::command(int index) const {
  if (index < 0 || index >= commandCount()) {
    throw std::logic_error("BaseSubject invalid command index");
  }
  return *mCommands[static_cast<std::size_t>(index)];
}

void BaseSubject::addCommand(const Command& prototype) { mCommands.push_back(prototype.clone()); }

// Compares addresses, not contents: the object once passed to addCommand never matches, because a
// clone was stored in its place.
bool BaseSubject::removeCommand(const Command* prototype) {
  const auto found = std::find_if(mCommands.begin(), mCommands.end(),
                                  [prototype](const CommandPtr& c) { return c.get() == prototype; });
  if (found == mCommands.end()) return false;
  mCommands.erase(found);
  return true;
}

void BaseSubject::removeCommands(const CommandPredicate& predicate) {
  // remove_if only moves the kept pointers to the front; the erase then drops the leftover tail.
  mCommands.erase(std::remove_if(mCommands.begin(), mCommands.end(),
                                 [&predicate](const CommandPtr& c) { return predicate(*c); }),
                  mCommands.end());
}

void BaseSubject::clearCommands() { mCommands.clear(); }

Command* BaseSubject::findCommand(const CommandPredicate& predicate) const {
  for (const auto& c : mCommands) {
    if (predicate(*c)) return c.get();
  }
  return nullptr;
}

bool BaseSubject::isBusy() const { return false; }

void BaseSubject::notifyChanged() { emit subjectChanged(*this, false); }

void BaseSubject::notifyUndone() { emit subjectChanged(*this, true); }

void BaseSubject::propagateEnablementCheck() { emit checkEnablement(); }

}  // namespace marquelle::app::framework
