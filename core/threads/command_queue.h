#pragma once

// CommandQueue: turns an object into an asynchronous server. Callers queue commands, each naming
// an operation of a Target and carrying its argument; one thread of the queue's own, run by a
// Controller, hands them one by one, in push order, to a handler. Callers can wait until every
// queued command has been dealt with.
//
// Thread safety: any number of threads may push and wait; the first push must not race with
// another first push (the owner makes it before the object is shared). The handler runs on the
// queue's thread with no lock of the queue held, so it may itself look into the queue
// (anyQueued) while other threads push. If the handler throws, serving ends: later commands are
// queued but never handled, and wait throws. Destruction stops the thread before the queue goes,
// discarding the commands not yet taken.

#include <functional>
#include <memory>

#include "core/exception/exception.h"
#include "core/threads/controller.h"
#include "core/threads/duration.h"
#include "core/threads/message_queue.h"

namespace marquelle::core::threads {

template <typename Target, typename Args>
class CommandQueue {
 public:
  struct Command {
    void (Target::*mOperation)(const Args&) = nullptr;
    Args mArgs{};
  };
  using Handler = std::function<void(const Command&)>;
  using Predicate = std::function<bool(const Command&)>;

  explicit CommandQueue(Handler handler)
      : mHandler(std::move(handler)),
        mController(createController([this] { return serve(); }, [this] { abortServe(); })) {}

  ~CommandQueue() {
    // The thread must no longer touch the queue when the queue goes.
    mController.reset();
  }

  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Queues a copy of the command, starting the queue's thread on the first call. Done in normal
  // use; Interrupted once the queue is being destroyed.
  QueueResult push(const Command& command) {
    if (!mRunning) {
      mController->start(true);
      mRunning = true;
    }
    return mQueue.push(command);
  }

  // Returns once every command queued so far has been handled (the handler has returned for the
  // last one and the thread waits for more). Throws "command queue thread not running on call to
  // wait" before the first push, and once serving has ended.
  void wait() {
    requireRunning();
    // In slices, so that a serving thread that ends meanwhile (its handler threw) is noticed.
    while (!mQueue.waitUntilDrained(secondsToDuration(0.05))) requireRunning();
  }

  // Whether a queued command satisfies the predicate, newest first; callable from the handler.
  bool anyQueued(const Predicate& predicate) const { return mQueue.anyQueued(predicate); }

  std::size_t count() const { return mQueue.count(); }

 private:
  void requireRunning() const {
    exception::throwUnless(mController->isStarted(),
                           "command queue thread not running on call to wait");
  }

  // The controller's work function: true when the thread should stop serving.
  bool serve() {
    Command command;
    if (mQueue.pop(command) != QueueResult::Done) return true;
    mHandler(command);
    return false;
  }

  // The controller's interrupt: wakes the thread if it waits for a command.
  void abortServe() { mQueue.abortPop(); }

  Handler mHandler;
  MessageQueue<Command> mQueue;
  std::unique_ptr<Controller> mController;
  bool mRunning = false;
};

}  // namespace marquelle::core::threads
