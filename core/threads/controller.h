#pragma once

// Controller: runs one work function on a worker thread of its own and lets other threads start,
// stop, restart and tear down that work safely. The work function is called again and again
// while it answers false (not finished yet); a second function, the interrupt, asks a running
// work function to return soon. Which call is allowed when, and what each step does, is decided
// by the ThreadController state machine (thread_controller_definition.h).
//
// The worker, once created, survives stop and restart: after the function has finished or been
// stopped it waits until it is started again or reset. Exceptions from the work function never
// reach the callers: their texts are kept in the history.
//
// Thread safety: every operation may be called from any thread except the worker itself; start
// and stop are serialised. The interrupt function is called from the stopping thread while the
// work function may be running, so it must be safe to call from another thread. Created by
// createController; the owner deletes it through this interface, which resets it first.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marquelle::core::threads {

class Controller {
 public:
  virtual ~Controller() = default;

  // Lets the work function run. Without waiting this only posts the start (and throws
  // "thread controller invalid event" when the state refuses it); with waiting it returns once
  // the worker has begun a run, at once when one is already under way, and throws an exception
  // with an empty message when the state refuses the start.
  virtual void start(bool wait) = 0;
  // Asks the work function to stop. Without waiting it throws "thread controller invalid event"
  // when refused; with waiting it returns once the controller is Stopped, Finished or Ready,
  // calling the interrupt function at least every half second meanwhile, and throws an
  // exception with an empty message when refused.
  virtual void stop(bool wait) = 0;
  // Stops with waiting, ends the worker and returns once it has ended: the controller is Ready
  // again and can be started anew.
  virtual void reset() = 0;

  virtual bool isStarted() const = 0;      // Started or InFunction
  virtual bool isInFunction() const = 0;   // InFunction
  virtual bool isReady() const = 0;        // Ready
  virtual bool isStopped() const = 0;      // Stopped
  virtual bool isTerminating() const = 0;  // Terminating or Ready
  virtual bool isFinished() const = 0;     // Finished

  // The texts of the exceptions that left the work function, oldest first.
  virtual std::vector<std::string> getHistory() const = 0;
  virtual void clearHistory() = 0;
};

// Returns true when its work is finished, false to be called again.
using WorkFunction = std::function<bool()>;
// May be empty.
using InterruptFunction = std::function<void()>;

std::unique_ptr<Controller> createController(WorkFunction function, InterruptFunction interrupt);

}  // namespace marquelle::core::threads
