#include "core/threads/controller_impl.h"

#include <exception>
#include <initializer_list>
#include <utility>

#include "core/exception/exception.h"
#include "core/threads/duration.h"
#include "core/threads/thread_controller_definition.h"

namespace marquelle::core::threads {
namespace {

// How often a waiting stop repeats the interrupt, and how often reset looks whether a starting
// worker has got going.
const boost::posix_time::time_duration& stopSlice() {
  static const boost::posix_time::time_duration slice = secondsToDuration(0.5);
  return slice;
}

}  // namespace

std::unique_ptr<Controller> createController(WorkFunction function, InterruptFunction interrupt) {
  return std::make_unique<ControllerImpl>(std::move(function), std::move(interrupt));
}

void Actions::execute(fsm::Fsm& fsm, const std::string& action) {
  mOwner->doAction(fsm.findToken(action));
}

void Actions::execute(fsm::Fsm&, int action) { mOwner->doAction(action); }

// Registers mStateCondition for its states while it lives. Callers on several threads may watch
// one state at once, so registrations are counted: a watch that ends removes a state's
// registration only when no other watch still holds it.
class ControllerImpl::StateWatch {
 public:
  StateWatch(ControllerImpl& owner, std::initializer_list<int> states)
      : mOwner(owner), mStates(states) {
    std::lock_guard<std::mutex> lock(mOwner.mWatchMutex);
    for (int state : mStates) {
      if (mOwner.mWatchCounts[state]++ == 0)
        mOwner.mFsm->setStateCondition(state, &mOwner.mStateCondition);
    }
  }
  ~StateWatch() {
    std::lock_guard<std::mutex> lock(mOwner.mWatchMutex);
    for (int state : mStates) {
      if (--mOwner.mWatchCounts[state] == 0) mOwner.mFsm->setStateCondition(state, nullptr);
    }
  }
  StateWatch(const StateWatch&) = delete;
  StateWatch& operator=(const StateWatch&) = delete;

 private:
  ControllerImpl& mOwner;
  std::vector<int> mStates;
};

ControllerImpl::ControllerImpl(WorkFunction function, InterruptFunction interrupt)
    : mActions(this),
      mFunction(std::move(function)),
      mInterrupt(std::move(interrupt)),
      mFsm(fsm::createFsm(&mActions)) {
  mFsm->loadFromXml(threadControllerDefinition());
  const fsm::Fsm& machine = *mFsm;
  auto token = [&machine](const char* name) { return machine.findToken(name); };
  mTokens = Tokens{token("Ready"),        token("Starting"),
                   token("Started"),      token("InFunction"),
                   token("Finishing"),    token("Finished"),
                   token("Stopping"),     token("Stopped"),
                   token("Terminating"),  token("start"),
                   token("stop"),         token("terminate"),
                   token("thread_running"), token("thread_resuming"),
                   token("in_function"),  token("return_from_function"),
                   token("finished"),     token("thread_waiting"),
                   token("thread_exit")};
  initActionMap();
  mFsm->setState("Ready");
}

ControllerImpl::~ControllerImpl() {
  // An interruption of the destroying thread stays pending for its next interruption point: a
  // destructor cannot throw it, nor leave the worker running on a freed controller.
  boost::this_thread::disable_interruption noInterruption;
  try {
    reset();
  } catch (...) {
    // A destructor cannot report; the worker is joined below all the same.
  }
  std::unique_ptr<boost::thread> thread, exited;
  {
    std::lock_guard<std::mutex> lock(mFsmMutex);
    thread = std::move(mThread);
    exited = std::move(mExitedThread);
  }
  // Joined, never detached: the worker uses this object until it returns.
  for (auto* t : {thread.get(), exited.get()}) {
    if (t && t->joinable() && t->get_id() != boost::this_thread::get_id()) t->join();
  }
}

void ControllerImpl::initActionMap() {
  const std::pair<const char*, Action> actions[] = {
      {"create_thread", &ControllerImpl::createThread},
      {"interrupt", &ControllerImpl::interruptFunction},
      {"release_thread", &ControllerImpl::releaseThread},
      {"delete_thread", &ControllerImpl::deleteThread},
      {"terminate_thread", &ControllerImpl::terminateThread},
  };
  for (const auto& [name, action] : actions) mActionMap[mFsm->findToken(name)] = action;
  for (const auto& entry : mActionMap) {
    exception::throwUnless(entry.first >= 0, "thread controller action map not initialised");
  }
}

void ControllerImpl::doAction(int action) {
  const auto found = mActionMap.find(action);
  exception::throwUnless(found != mActionMap.end(), "thread controller failed to find action");
  (this->*(found->second))();
}

int ControllerImpl::post(int event) {
  std::lock_guard<std::mutex> lock(mFsmMutex);
  return mFsm->postEvent(event);
}

int ControllerImpl::readState() const {
  std::lock_guard<std::mutex> lock(mFsmMutex);
  return mFsm->getState();
}

void ControllerImpl::callInterrupt() {
  if (mInterrupt) mInterrupt();
}

void ControllerImpl::start(bool wait) {
  std::lock_guard<std::mutex> call(mCallMutex);
  if (!wait) {
    exception::throwUnless(post(mTokens.start) >= 0, "thread controller invalid event");
    return;
  }
  const int state = readState();
  if (state == mTokens.started || state == mTokens.inFunction) {
    // A run is under way already: the start changes nothing, and waiting for Started could
    // wait forever.
    post(mTokens.start);
    return;
  }
  StateWatch watch(*this, {mTokens.started});
  std::unique_lock<std::mutex> run(mRunMutex);
  const unsigned long before = mRunsBegun;
  const int posted = post(mTokens.start);
  exception::throwUnless(posted >= 0, "");
  // The worker may have got going between the look at the state and the post, from a start
  // without waiting: the start then found the run under way.
  if (posted != mTokens.starting) return;
  // The worker reaches Started under mRunMutex, which this wait releases; the count tells the
  // run it begins from a spurious wake-up. Every waiter is woken, and the wait looks again each
  // slice, so a wake-up meant for another caller cannot leave this one waiting.
  const auto begun = [&] { return mRunsBegun != before; };
  while (!begun()) mStateCondition.timed_wait(run, stopSlice(), begun);
}

void ControllerImpl::stop(bool wait) {
  std::lock_guard<std::mutex> call(mCallMutex);
  if (!wait) {
    exception::throwUnless(post(mTokens.stop) >= 0, "thread controller invalid event");
    return;
  }
  // A stop posted in InFunction runs the interrupt action and the worker's return is then
  // refused, so there is no need to wait for the function to return first (spinning for that
  // could last for ever with a work function that keeps answering false).
  std::unique_lock<std::mutex> run(mRunMutex);
  StateWatch watch(*this, {mTokens.stopped, mTokens.finished, mTokens.ready});
  exception::throwUnless(post(mTokens.stop) >= 0, "");
  auto halted = [this] {
    const int state = readState();
    return state == mTokens.stopped || state == mTokens.finished || state == mTokens.ready;
  };
  while (!halted()) {
    // An interrupt made while the function was between two waits is lost; repeat it.
    callInterrupt();
    mStateCondition.timed_wait(run, stopSlice(), halted);
  }
}

void ControllerImpl::reset() {
  // Other callers may start, stop or reset meanwhile: each pass looks at the state anew and
  // takes the step that leads from it towards Ready, until the worker has ended.
  for (;;) {
    const int state = readState();
    if (state == mTokens.ready) break;
    if (state == mTokens.starting || state == mTokens.terminating) {
      // A starting worker cannot be stopped yet and a terminating one is ending: both move on
      // by themselves.
      std::unique_lock<std::mutex> run(mRunMutex);
      StateWatch watch(*this, {mTokens.started, mTokens.ready});
      mStateCondition.timed_wait(run, stopSlice(), [&] { return readState() != state; });
    } else if (state == mTokens.stopped || state == mTokens.finished) {
      // Refused when another caller's start came first; the next pass stops that run.
      std::unique_lock<std::mutex> run(mRunMutex);
      post(mTokens.terminate);
    } else {
      try {
        stop(true);
      } catch (const exception::Exception&) {
        // Refused: another caller moved the state on first.
      }
    }
  }
  std::unique_ptr<boost::thread> exited;
  {
    std::lock_guard<std::mutex> lock(mFsmMutex);
    exited = std::move(mExitedThread);
  }
  // Joined, so that nothing of the worker is left running once reset returns.
  if (exited && exited->joinable()) {
    if (exited->get_id() == boost::this_thread::get_id()) {
      exited->detach();
    } else {
      exited->join();
    }
  }
}

bool ControllerImpl::isStarted() const {
  const int state = readState();
  return state == mTokens.started || state == mTokens.inFunction;
}

bool ControllerImpl::isInFunction() const { return readState() == mTokens.inFunction; }

bool ControllerImpl::isReady() const { return readState() == mTokens.ready; }

bool ControllerImpl::isStopped() const { return readState() == mTokens.stopped; }

bool ControllerImpl::isTerminating() const {
  const int state = readState();
  return state == mTokens.terminating || state == mTokens.ready;
}

bool ControllerImpl::isFinished() const { return readState() == mTokens.finished; }

std::vector<std::string> ControllerImpl::getHistory() const {
  std::lock_guard<std::mutex> lock(mHistoryMutex);
  return mHistory;
}

void ControllerImpl::clearHistory() {
  std::lock_guard<std::mutex> lock(mHistoryMutex);
  mHistory.clear();
}

std::string ControllerImpl::getStateName() const {
  std::lock_guard<std::mutex> lock(mFsmMutex);
  return mFsm->getTokenName(mFsm->getState());
}

bool ControllerImpl::hasThread() const {
  std::lock_guard<std::mutex> lock(mFsmMutex);
  return mThread != nullptr;
}

void ControllerImpl::appendHistory(const std::string& text) {
  std::lock_guard<std::mutex> lock(mHistoryMutex);
  mHistory.push_back(text);
}

void ControllerImpl::run() {
  {
    std::lock_guard<std::mutex> run(mRunMutex);
    if (post(mTokens.threadRunning) >= 0) ++mRunsBegun;
  }
  while (!isTerminating()) {
    bool returned = false;  // the function answered "not finished" and its return was refused
    if (post(mTokens.inFunctionEvent) >= 0) {
      bool finished = true;
      try {
        finished = mFunction();
      } catch (const std::exception& e) {
        appendHistory(e.what());
      } catch (...) {
        appendHistory("unknown exception");
      }
      if (!finished) {
        if (post(mTokens.returnFromFunction) >= 0) continue;
        returned = true;
      }
    }
    if (!returned) post(mTokens.finishedEvent);

    {
      std::lock_guard<std::mutex> run(mRunMutex);
      post(mTokens.threadWaiting);
    }
    {
      // The flag, set under mWakeMutex by release_thread and terminate_thread, keeps a wake-up
      // that comes before this wait, and tells a real one from a spurious one; so mWakeMutex is
      // never held together with another of the controller's mutexes on this thread.
      std::unique_lock<std::mutex> wake(mWakeMutex);
      mWakeCondition.wait(wake, [this] { return mWakeRequested; });
      mWakeRequested = false;
    }
    std::lock_guard<std::mutex> run(mRunMutex);
    if (post(mTokens.threadResuming) < 0) break;  // woken to terminate
    ++mRunsBegun;
  }
  // The last touch of the controller: delete_thread runs inside this post, and reset returns
  // only after the post has released mFsmMutex.
  post(mTokens.threadExit);
}

void ControllerImpl::createThread() {
  // A worker that ended without a reset to join it has made its last touch of the controller
  // (its final post released mFsmMutex, which this action holds): joining it returns at once.
  joinExitedThread();
  try {
    auto thread = std::make_unique<boost::thread>([this] { run(); });
    mThread = std::move(thread);
  } catch (...) {
    // No worker will ever leave Starting: the start did not happen.
    mFsm->setState(mTokens.ready);
    throw;
  }
}

void ControllerImpl::interruptFunction() { callInterrupt(); }

void ControllerImpl::releaseThread() {
  {
    std::lock_guard<std::mutex> wake(mWakeMutex);
    mWakeRequested = true;
  }
  mWakeCondition.notify_all();
}

void ControllerImpl::terminateThread() { releaseThread(); }

void ControllerImpl::deleteThread() {
  // Kept for reset to join: the worker is still returning.
  joinExitedThread();
  mExitedThread = std::move(mThread);
}

void ControllerImpl::joinExitedThread() {
  if (mExitedThread && mExitedThread->joinable() &&
      mExitedThread->get_id() != boost::this_thread::get_id()) {
    boost::this_thread::disable_interruption noInterruption;
    mExitedThread->join();
  }
  mExitedThread.reset();
}

}  // namespace marquelle::core::threads
