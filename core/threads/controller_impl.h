#pragma once

// ControllerImpl: the Controller over the ThreadController state machine. Create it through
// createController; this header is for the tests.
//
// Locks, always taken in this order: mCallMutex (callers only), mRunMutex, mFsmMutex (briefly,
// per posted event; the machine's actions run inside it on the posting thread), and innermost
// mWakeMutex, which release_thread and terminate_thread take briefly and the worker takes alone
// to wait between runs. mWatchMutex, which guards the counts of the state registrations, comes
// after mCallMutex and mRunMutex and is never held with mFsmMutex or mWakeMutex.
//
// Every caller that waits for a state waits on mStateCondition with its own predicate: the
// machine wakes every waiter when it enters a registered state, and each wait looks at its
// predicate again at least every half second, so several callers on several threads never miss
// the state they wait for.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/thread.hpp>

#include "core/fsm/fsm.h"
#include "core/threads/controller.h"

namespace marquelle::core::threads {

class ControllerImpl;

// Hands the machine's actions to the controller that owns it.
class Actions : public fsm::Fsm::Actions, private boost::noncopyable {
 public:
  explicit Actions(ControllerImpl* owner) : mOwner(owner) {}
  void execute(fsm::Fsm& fsm, const std::string& action) override;
  void execute(fsm::Fsm& fsm, int action) override;

 private:
  ControllerImpl* mOwner;
};

class ControllerImpl : public Controller, private boost::noncopyable {
 public:
  ControllerImpl(WorkFunction function, InterruptFunction interrupt);
  ~ControllerImpl() override;

  void start(bool wait) override;
  void stop(bool wait) override;
  void reset() override;
  bool isStarted() const override;
  bool isInFunction() const override;
  bool isReady() const override;
  bool isStopped() const override;
  bool isTerminating() const override;
  bool isFinished() const override;
  std::vector<std::string> getHistory() const override;
  void clearHistory() override;

  // The machine's state, as the machine's own token name.
  std::string getStateName() const;
  // Whether a worker thread object exists.
  bool hasThread() const;

 private:
  friend class Actions;
  using Action = void (ControllerImpl::*)();

  // Token numbers of the states and events, looked up once.
  struct Tokens {
    int ready, starting, started, inFunction, finishing, finished, stopping, stopped, terminating;
    int start, stop, terminate, threadRunning, threadResuming, inFunctionEvent,
        returnFromFunction, finishedEvent, threadWaiting, threadExit;
  };

  // Registers mStateCondition for states while it lives.
  class StateWatch;

  void initActionMap();
  void doAction(int action);
  int post(int event);
  int readState() const;
  void callInterrupt();
  void appendHistory(const std::string& text);
  void run();

  void createThread();
  void interruptFunction();
  void releaseThread();
  void terminateThread();
  void deleteThread();
  // Joins a worker that has ended; called inside the machine's actions, under mFsmMutex.
  void joinExitedThread();

  Actions mActions;
  std::map<int, Action> mActionMap;
  WorkFunction mFunction;
  InterruptFunction mInterrupt;
  std::unique_ptr<fsm::Fsm> mFsm;
  Tokens mTokens{};
  std::mutex mCallMutex;
  std::mutex mRunMutex;
  mutable std::mutex mFsmMutex;
  boost::condition_variable_any mStateCondition;
  std::mutex mWatchMutex;
  std::map<int, int> mWatchCounts;  // guarded by mWatchMutex: watches of each state
  std::mutex mWakeMutex;
  boost::condition_variable_any mWakeCondition;
  bool mWakeRequested = false;  // guarded by mWakeMutex
  unsigned long mRunsBegun = 0;  // guarded by mRunMutex: runs that reached Started
  mutable std::mutex mHistoryMutex;
  std::vector<std::string> mHistory;
  std::unique_ptr<boost::thread> mThread;        // guarded by mFsmMutex
  std::unique_ptr<boost::thread> mExitedThread;  // guarded by mFsmMutex; joined by reset
};

}  // namespace marquelle::core::threads
