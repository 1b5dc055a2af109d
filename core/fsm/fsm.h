#pragma once

// Fsm: a table-driven finite state machine whose states, events and actions are names read from
// an XML definition (see xml_definition_reader.h). For each event posted, the machine takes the
// first transition of the current state that answers it, moves to the transition's next state,
// hands the transition's action to the Actions executor that its user supplies, and then wakes
// every thread waiting for the new state, if a condition variable is registered for it. The
// machine knows nothing of what the actions do.
//
// Thread safety: only the registry of condition variables is guarded. The user serialises
// everything else (posting events, setting and reading the state, loading); actions run on the
// posting thread, inside postEvent.

#include <iosfwd>
#include <memory>
#include <ostream>
#include <string>

#include <boost/thread/condition_variable.hpp>

namespace marquelle::core::fsm {

// One entry of a state's row: the event it answers, the state it moves to, and its action.
// Token numbers; -1 stands for none.
struct Transition {
  int mEvent = -1;
  int mNext = -1;
  int mAction = -1;

  template <typename Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    archive& mEvent& mNext& mAction;
  }
};

bool operator==(const Transition& a, const Transition& b);
std::ostream& operator<<(std::ostream& out, const Transition& transition);

class Fsm {
 public:
  using Condition = boost::condition_variable_any;

  // The executor of a machine's actions, supplied (and owned) by its user. The machine calls the
  // form that matches how the event was posted: by name or by number.
  class Actions {
   public:
    virtual ~Actions() = default;
    virtual void execute(Fsm& fsm, const std::string& action) = 0;
    virtual void execute(Fsm& fsm, int action) = 0;
  };

  virtual ~Fsm() = default;

  virtual Actions* getActions() const = 0;
  // Returns the previous executor.
  virtual Actions* setActions(Actions* actions) = 0;

  // Replaces the tokens and the table by those of the definition text; the state, the
  // conditions and the actions stay. False when the definition cannot be read.
  virtual bool loadFromXml(const std::string& definition) = 0;

  // -1 for an unknown name or when no transition is taken, else the state after the step.
  virtual int postEvent(const std::string& event) = 0;
  virtual int getState() const = 0;
  // Unchecked: an unknown name sets the state to -1. No action runs, nothing is notified.
  virtual void setState(const std::string& state) = 0;
  // Registers (or, with null, removes) the condition notified when the state is entered. The
  // condition is not owned and must outlive its registration.
  virtual void setStateCondition(const std::string& state, Condition* condition) = 0;

  virtual int findToken(const std::string& name) const = 0;
  // "none" for a number outside the token list; the number itself when there are no tokens.
  virtual std::string getTokenName(int token) const = 0;

  virtual int postEvent(int event) = 0;
  virtual void setState(int state) = 0;
  virtual void setStateCondition(int state, Condition* condition) = 0;

  // Forgets the names only; the machine keeps working by numbers.
  virtual void clearTokens() = 0;

  // The tokens and the table as a binary archive, and back. load throws
  // core::exception::Exception for an archive that cannot be read, leaving the machine as it was.
  virtual void save(std::ostream& out) const = 0;
  virtual void load(std::istream& in) = 0;

  virtual void print(std::ostream& out) const = 0;
};

// A new, empty machine in state 0 with the given executor (not owned; may be null).
std::unique_ptr<Fsm> createFsm(Fsm::Actions* actions);

}  // namespace marquelle::core::fsm
