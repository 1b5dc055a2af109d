#pragma once

// FsmImpl: the implementation of Fsm. Create it through createFsm; this header is for the
// definition reader and the tests.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/fsm/fsm.h"

namespace marquelle::core::fsm {

using TransitionTable = std::vector<std::vector<Transition>>;

class FsmImpl : public Fsm {
 public:
  explicit FsmImpl(Actions* actions);

  Actions* getActions() const override;
  Actions* setActions(Actions* actions) override;
  bool loadFromXml(const std::string& definition) override;
  int postEvent(const std::string& event) override;
  int getState() const override;
  void setState(const std::string& state) override;
  void setStateCondition(const std::string& state, Condition* condition) override;
  int findToken(const std::string& name) const override;
  std::string getTokenName(int token) const override;
  int postEvent(int event) override;
  void setState(int state) override;
  void setStateCondition(int state, Condition* condition) override;
  void clearTokens() override;
  void save(std::ostream& out) const override;
  void load(std::istream& in) override;
  void print(std::ostream& out) const override;

  const std::vector<std::string>& tokens() const { return mTokens; }
  const TransitionTable& transitions() const { return mTransitions; }

 private:
  int handleEvent(int event, bool byNumber);
  void printNamed(std::ostream& out) const;
  void printNumbered(std::ostream& out) const;
  // A row's state name; rows beyond the token list (repeated or empty state names) print as
  // "row N".
  std::string rowName(std::size_t row) const;

  std::vector<std::string> mTokens;
  TransitionTable mTransitions;
  int mState = 0;
  Transition mTransition;
  Actions* mActions;
  mutable std::mutex mMutex;  // guards mConditions
  std::map<int, Condition*> mConditions;
};

}  // namespace marquelle::core::fsm
