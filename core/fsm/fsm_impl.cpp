/*
 * Steps a machine through a table that holds one row of transitions for each state number; states,
 * events and actions are numbered by their place in one common token list. Both forms of postEvent
 * end in handleEvent, which picks the transition, changes the state, runs the action and then
 * notifies the waiters. Replacing the table with load leaves the state number as it is, so it then
 * selects a row of the new table.
 */
#include "core/fsm/fsm_impl.h"

#include <istream>
#include <ostream>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "core/exception/exception.h"
#include "core/fsm/xml_definition_reader.h"

namespace marquelle::core::fsm {

bool operator==(const Transition& a, const Transition& b) {
  return a.mEvent == b.mEvent && a.mNext == b.mNext && a.mAction == b.mAction;
}

std::ostream& operator<<(std::ostream& out, const Transition& t) {
  return out << "{event " << t.mEvent << ", next " << t.mNext << ", action " << t.mAction << "}";
}

std::unique_ptr<Fsm> createFsm(Fsm::Actions* actions) { return std::make_unique<FsmImpl>(actions); }

FsmImpl::FsmImpl(Actions* actions) : mActions(actions) {}

Fsm::Actions* FsmImpl::getActions() const { return mActions; }

Fsm::Actions* FsmImpl::setActions(Actions* actions) {
  Actions* previous = mActions;
  mActions = actions;
  return previous;
}

bool FsmImpl::loadFromXml(const std::string& definition) {
  XmlDefinitionReader reader(mTokens, mTransitions);
  std::string ignored;
  // The caller learns only whether the read succeeded; the string passed along is dropped.
  return reader.read(definition, ignored);
}

int FsmImpl::postEvent(const std::string& event) {
  const int token = findToken(event);
  // An unknown name must stop here: as -1 it would match a table entry whose mEvent is -1, the
  // mark for none.
  if (token < 0) return -1;
  return handleEvent(token, false);
}

int FsmImpl::getState() const { return mState; }

void FsmImpl::setState(const std::string& state) { mState = findToken(state); }

void FsmImpl::setStateCondition(const std::string& state, Condition* condition) {
  const int token = findToken(state);
  if (token >= 0) setStateCondition(token, condition);
}

// The index found is the token's number. If a name occurs twice, the first one wins.
int FsmImpl::findToken(const std::string& name) const {
  for (std::size_t i = 0; i < mTokens.size(); ++i) {
    if (mTokens[i] == name) return static_cast<int>(i);
  }
  return -1;
}

std::string FsmImpl::getTokenName(int token) const {
  if (mTokens.empty()) return std::to_string(token);
  if (token < 0 || static_cast<std::size_t>(token) >= mTokens.size()) return "none";
  return mTokens[static_cast<std::size_t>(token)];
}

int FsmImpl::postEvent(int event) { return handleEvent(event, true); }

void FsmImpl::setState(int state) { mState = state; }

void FsmImpl::setStateCondition(int state, Condition* condition) {
  if (state < 0 || static_cast<std::size_t>(state) >= mTokens.size()) return;
  std::lock_guard<std::mutex> lock(mMutex);
  // A state holds one condition at a time, so a second registration replaces the first.
  if (condition) {
    mConditions[state] = condition;
  } else {
    mConditions.erase(state);
  }
}

void FsmImpl::clearTokens() { mTokens.clear(); }

void FsmImpl::save(std::ostream& out) const {
  // The archive writes straight to the stream's buffer in Boost's native binary format, which is
  // not portable between platforms with different type sizes or byte order.
  boost::archive::binary_oarchive archive(*out.rdbuf());
  archive << mTokens << mTransitions;
}

void FsmImpl::load(std::istream& in) {
  // Everything is read into local copies first, so an archive that breaks off halfway leaves the
  // tokens and the table untouched; the swaps after the try block cannot fail.
  std::vector<std::string> tokens;
  TransitionTable transitions;
  try {
    boost::archive::binary_iarchive archive(*in.rdbuf());
    archive >> tokens >> transitions;
  } catch (const std::exception& e) {
    throw exception::Exception(std::string("state machine archive unreadable: ") + e.what());
  }
  mTokens.swap(tokens);
  mTransitions.swap(transitions);
}

void FsmImpl::print(std::ostream& out) const {
  if (mTokens.empty()) {
    printNumbered(out);
  } else {
    printNamed(out);
  }
}

int FsmImpl::handleEvent(int event, bool byNumber) {
  // The state can be -1 after setState with an unknown name, or lie past the last row. Events are
  // then refused until a valid state is set.
  if (mState < 0 || static_cast<std::size_t>(mState) >= mTransitions.size()) return -1;
  const std::vector<Transition>& row = mTransitions[static_cast<std::size_t>(mState)];
  const Transition* taken = nullptr;
  for (const Transition& t : row) {
    // The order within a row decides: with event 3 leading to state 1 and, further on, event 3
    // leading to state 2, the machine goes to 1.
    if (t.mEvent == event) {
      taken = &t;
      break;
    }
  }
  if (!taken) return -1;
  // The state changes before the action runs, so an action that calls getState sees the new state.
  mState = taken->mNext;
  mTransition = *taken;
  // Without an executor, or with a transition that has no action, the step still counts and
  // waiters are still notified.
  if (mActions && mTransition.mAction >= 0) {
    if (byNumber) {
      mActions->execute(*this, mTransition.mAction);
    } else {
      mActions->execute(*this, getTokenName(mTransition.mAction));
    }
  }
  Condition* condition = nullptr;
  {
    // The lock is taken only after the action has returned, because an action may call
    // setStateCondition, which locks the same non-recursive mutex. The lookup reads mState afresh,
    // so if the action has moved the machine on, the condition of that later state is notified and
    // its number returned.
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mConditions.find(mState);
    if (found != mConditions.end()) condition = found->second;
  }
  // Every waiter: several threads may wait for one state, each with its own predicate.
  if (condition) condition->notify_all();
  return mState;
}

// The table can have more rows than there are tokens: with five tokens, row 7 is printed as "row
// 7".
std::string FsmImpl::rowName(std::size_t row) const {
  if (row < mTokens.size()) return mTokens[row];
  return "row " + std::to_string(row);
}

void FsmImpl::printNamed(std::ostream& out) const {
  out << "Defined tokens :\n";
  for (std::size_t i = 0; i < mTokens.size(); ++i) {
    out << '"' << mTokens[i] << "\"[" << i << "]" << std::endl;
  }
  out << "{\n";
  for (const std::string& token : mTokens) out << token << ",\n";
  out << "}\n";
  out << "Transitions :\n";
  for (std::size_t row = 0; row < mTransitions.size(); ++row) {
    for (const Transition& t : mTransitions[row]) {
      // A line reads like "idle , start[1] , running[2] , no action defined"; a next state of -1
      // appears as none[-1].
      out << rowName(row) << " , " << getTokenName(t.mEvent) << "[" << t.mEvent << "] , "
          << getTokenName(t.mNext) << "[" << t.mNext << "] , ";
      if (t.mAction >= 0) {
        out << getTokenName(t.mAction) << "[" << t.mAction << "]";
      } else {
        out << "no action defined";
      }
      out << std::endl;
    }
  }
}

void FsmImpl::printNumbered(std::ostream& out) const {
  out << "Transitions :\n";
  for (std::size_t row = 0; row < mTransitions.size(); ++row) {
    // States without transitions are left out. A state 2 that answers event 3 by going to 4 with
    // action 5 prints "state 2 :  event 3 -> 4 action 5".
    if (mTransitions[row].empty()) continue;
    out << "state " << row << " : ";
    for (const Transition& t : mTransitions[row]) {
      out << " event " << t.mEvent << " -> " << t.mNext;
      if (t.mAction >= 0) {
        out << " action " << t.mAction;
      } else {
        out << " no action defined, ";
      }
    }
    out << std::endl;
  }
}

}  // namespace marquelle::core::fsm
