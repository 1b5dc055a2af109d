/*
 * Checks the machine's definition, then drives a ControllerImpl with small work functions, from
 * single calls up to four threads calling at once. The work functions run on the controller's
 * worker while the test reads the same counters and flags, so these are atomic. They are declared
 * before the controller whose function captures them, so that they outlive the worker. start(true)
 * waits for a run to begin, not to end, hence the polling for Finished. Mind the two resets:
 * controller->reset() ends the worker and goes back to Ready, while controller.reset() destroys
 * the controller.
 */
#include "core/threads/controller_impl.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "core/fsm/fsm_impl.h"
#include "core/threads/thread_controller_definition.h"
#include "testing/background_thread.h"
#include "testing/exception_expectations.h"
#include "testing/interrupted_thread.h"
#include "testing/wait.h"

namespace marquelle::core::threads {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::BackgroundThread;
using testing::pause;
using testing::waitUntil;

TEST(ThreadControllerDefinition, ReadsAsTwentyFourTokensAndNineStates) {
  auto machine = fsm::createFsm(nullptr);
  ASSERT_TRUE(machine->loadFromXml(threadControllerDefinition()));
  const auto& impl = static_cast<const fsm::FsmImpl&>(*machine);
  // The order matters: a token's position is its number in the transitions below and in the
  // printed text. Case matters too, as Finished[5] is a state and finished[17] an event.
  EXPECT_THAT(impl.tokens(),
              ElementsAre("Ready", "Starting", "Started", "InFunction", "Finishing", "Finished",
                          "Stopping", "Stopped", "Terminating", "start", "create_thread",
                          "thread_running", "thread_resuming", "stop", "in_function",
                          "return_from_function", "interrupt", "finished", "thread_waiting",
                          "release_thread", "terminate", "terminate_thread", "thread_exit",
                          "delete_thread"));
  ASSERT_EQ(9u, impl.transitions().size());
  // Each transition reads event, next state, action: {9, 1, 10} is start, Starting, create_thread.
  // An action of -1 means that there is none.
  EXPECT_EQ((std::vector<fsm::Transition>{{9, 1, 10}}), impl.transitions()[0]);
  EXPECT_EQ((std::vector<fsm::Transition>{{11, 2, -1}, {12, 2, -1}}), impl.transitions()[1]);
  EXPECT_EQ(std::string::npos, threadControllerDefinition().find('\n'));
  EXPECT_EQ(0u, threadControllerDefinition().find("<fsm>ThreadController <state>Ready <transition "
                                                  "event=\"start\" next=\"Starting\">create_thread"
                                                  "</transition> </state> <state>Starting"));
}

TEST(ThreadControllerDefinition, PrintsTheTokensAndEveryTransition) {
  auto machine = fsm::createFsm(nullptr);
  ASSERT_TRUE(machine->loadFromXml(threadControllerDefinition()));
  std::ostringstream out;
  machine->print(out);
  const std::string text = out.str();
  EXPECT_EQ(0u, text.find("Defined tokens :\n\"Ready\"[0]\n\"Starting\"[1]\n"));
  EXPECT_THAT(text, HasSubstr("\"delete_thread\"[23]\n{\nReady,\nStarting,\n"));
  EXPECT_THAT(text, HasSubstr("delete_thread,\n}\nTransitions :\n"
                              "Ready , start[9] , Starting[1] , create_thread[10]\n"
                              "Starting , thread_running[11] , Started[2] , no action defined\n"));
  EXPECT_THAT(text, HasSubstr("InFunction , stop[13] , Stopping[6] , interrupt[16]\n"));
  EXPECT_THAT(text, HasSubstr("Terminating , thread_exit[22] , Ready[0] , delete_thread[23]\n"));
  const auto transitions = text.substr(text.find("Transitions :\n"));
  EXPECT_EQ(23, std::count(transitions.begin(), transitions.end(), '\n'));  // heading + 22
}

// A work function that answers false a given number of times, then true.
struct Countdown {
  std::atomic<int> calls{0};
  int falses = 0;
  // Counts first, then compares: with falses at 3, calls 1 to 3 answer false and the fourth (4 >
  // 3) answers true. With falses left at 0 the first call already ends the run.
  bool operator()() { return ++calls > falses; }
};

std::unique_ptr<ControllerImpl> make(WorkFunction function, InterruptFunction interrupt = {}) {
  return std::make_unique<ControllerImpl>(std::move(function), std::move(interrupt));
}

TEST(Controller, CallsTheFunctionUntilItAnswersTrue) {
  Countdown countdown;
  countdown.falses = 3;
  // The lambda refers to the countdown instead of holding it: its atomic cannot be copied, and the
  // test reads the same counter.
  auto controller = make([&] { return countdown(); });
  EXPECT_TRUE(controller->isTerminating()) << "never started";
  EXPECT_TRUE(controller->isReady());
  controller->start(false);
  ASSERT_TRUE(waitUntil([&] { return controller->isFinished(); }));
  EXPECT_EQ(4, countdown.calls.load());
  EXPECT_FALSE(controller->isStarted());
  EXPECT_TRUE(controller->getHistory().empty());

  // A second start runs it again on the same worker.
  countdown.calls = 0;
  // The counter had to go back to 0 first: left at 4, the next call would answer true at once (5 >
  // 3).
  controller->start(true);
  ASSERT_TRUE(waitUntil([&] { return controller->isFinished(); }));
  EXPECT_EQ(4, countdown.calls.load());
}

TEST(Controller, StartAndStopWithWaiting) {
  std::atomic<bool> quit{false};
  auto controller = make([&] {
    pause(0.001);
    return quit.load();
  });
  controller->start(true);
  EXPECT_TRUE(controller->isStarted());
  // Already started: returns at once instead of waiting for a Started that never comes again.
  BackgroundThread again([&] { controller->start(true); });
  // The bounded join turns a start that never returns into a failed expectation.
  EXPECT_TRUE(again.joinWithin(5.0));
  controller->stop(true);
  // Either end state is accepted here. The second stop settles it, since a Finished controller
  // moves to Stopped as well.
  EXPECT_TRUE(controller->isStopped() || controller->isFinished()) << controller->getStateName();
  controller->stop(true);  // Stopped stays Stopped
  EXPECT_TRUE(controller->isStopped());
}

TEST(Controller, StopOnAFinishedControllerMovesItToStopped) {
  auto controller = make([] { return true; });
  controller->start(true);
  ASSERT_TRUE(waitUntil([&] { return controller->isFinished(); }));
  controller->stop(true);
  EXPECT_TRUE(controller->isStopped());
}

TEST(Controller, RefusedEventsThrowAndChangeNothing) {
  // Ready has a transition for start alone, so a stop is refused whether or not it waits. No
  // worker appears, because create_thread belongs to that start transition.
  auto controller = make([] { return true; });
  testing::expectThrowsMessage([&] { controller->stop(false); }, "thread controller invalid event");
  testing::expectThrowsMessage([&] { controller->stop(true); }, "");
  EXPECT_TRUE(controller->isReady());
  EXPECT_FALSE(controller->hasThread());
}

TEST(Controller, ExceptionsFromTheFunctionLandInTheHistory) {
  struct Case {
    WorkFunction function;
    const char* text;
  };
  // Three ways to fail: an exception with a message of its own, a thrown value that carries none,
  // and an empty function whose call throws. Each run must still reach Finished, with one history
  // entry.
  const Case cases[] = {
      {[]() -> bool { throw exception::Exception("work failed"); }, "work failed"},
      {[]() -> bool { throw 42; }, "unknown exception"},
      {WorkFunction(), std::bad_function_call().what()},
  };
  for (const Case& c : cases) {
    auto controller = make(c.function);
    controller->start(true);
    ASSERT_TRUE(waitUntil([&] { return controller->isFinished(); })) << c.text;
    EXPECT_THAT(controller->getHistory(), ElementsAre(c.text));
    controller->start(true);
    ASSERT_TRUE(waitUntil([&] { return controller->isFinished(); }));
    EXPECT_EQ(2u, controller->getHistory().size()) << "the history grows across runs";
    controller->clearHistory();
    EXPECT_TRUE(controller->getHistory().empty());
  }
}

TEST(Controller, ResetEndsTheWorkerAndARestartMakesANewOne) {
  Countdown countdown;
  auto controller = make([&] { return countdown(); });
  controller->reset();  // Ready: returns at once
  EXPECT_TRUE(controller->isReady());

  controller->start(true);
  ASSERT_TRUE(waitUntil([&] { return controller->isFinished(); }));
  // The worker outlives its run and stays for the next start; it is the reset that removes it.
  EXPECT_TRUE(controller->hasThread());
  controller->reset();
  EXPECT_TRUE(controller->isReady());
  EXPECT_FALSE(controller->hasThread());

  controller->start(true);
  ASSERT_TRUE(waitUntil([&] { return controller->isFinished(); }));
  // With falses at 0 each run is a single call, so two runs make 2; the reset itself adds none.
  EXPECT_EQ(2, countdown.calls.load());
  EXPECT_TRUE(controller->hasThread());
}

TEST(Controller, AStopWhileTheFunctionRunsRepeatsTheInterrupt) {
  std::atomic<int> interrupts{0};
  std::atomic<bool> inside{false};
  // Ignores the first two interrupts, as a function between two of its waits would.
  auto controller = make(
      [&] {
        inside = true;
        // The limit of 30 s is longer than the 10 s given to the stopper, so a stop that
        // interrupts only once or twice fails the join instead of passing by timeout.
        waitUntil([&] { return interrupts >= 3; }, 30.0);
        return false;
      },
      [&] { ++interrupts; });
  controller->start(true);
  // start(true) may return before the worker has entered the function, and the interrupts are
  // meant to meet it inside.
  ASSERT_TRUE(waitUntil([&] { return inside.load(); }));
  BackgroundThread stopper([&] { controller->stop(true); });
  ASSERT_TRUE(stopper.joinWithin(10.0));
  EXPECT_GE(interrupts.load(), 3);
  EXPECT_TRUE(controller->isStopped()) << controller->getStateName();
}

// Phase 0 destroys a controller that was never started, 1 one that may still be starting, 2 one
// whose function blocks until interrupted, and 3 one that has finished with its worker waiting.
// Outside phase 3 only the interrupt function sets quit, so the destructor has to call it to get a
// blocked function to return in time.
TEST(Controller, DestructionIsSafeInEveryPhase) {
  for (int phase = 0; phase < 4; ++phase) {
    std::atomic<bool> quit{false};
    auto controller = make(
        [&] {
          waitUntil([&] { return quit.load(); }, 30.0);
          return phase == 3;
        },
        [&] { quit = true; });
    if (phase >= 1) controller->start(phase == 1 ? false : true);  // 1: still starting
    if (phase == 3) {
      quit = true;
      ASSERT_TRUE(waitUntil([&] { return controller->isFinished(); }));
    }
    BackgroundThread destroyer([&] { controller.reset(); });
    EXPECT_TRUE(destroyer.joinWithin(10.0)) << phase;
  }
}

TEST(Controller, StressStartStopCycles) {
  std::atomic<long> calls{0};
  std::atomic<bool> interrupted{false};
  auto controller = make(
      [&] {
        ++calls;
        interrupted = false;
        return false;  // never finishes by itself
      },
      [&] { interrupted = true; });
  for (int cycle = 0; cycle < 3000; ++cycle) {
    // Cycles 0, 3, 6 and so on start without waiting; the others wait for the run to begin.
    const bool wait = cycle % 3 != 0;
    controller->start(wait);
    // A stop is refused while the worker is still starting.
    if (!wait) {
      ASSERT_TRUE(waitUntil([&] { return controller->getStateName() != "Starting"; }));
    }
    // A short pause in every fifth cycle lets the stop meet the worker at another point of its
    // run.
    if (cycle % 5 == 0) pause(0.0001);
    controller->stop(true);
    ASSERT_TRUE(controller->isStopped() || controller->isFinished()) << controller->getStateName();
    // Cycles 99, 199 and so on up to 2999 end the worker, so the next start creates a new one; the
    // other cycles reuse it.
    if (cycle % 100 == 99) {
      controller->reset();
      ASSERT_TRUE(controller->isReady());
    }
  }
  EXPECT_GT(calls.load(), 0);
}

TEST(Controller, ConcurrentCallersAreSerialised) {
  auto controller = make([] {
    pause(0.0005);
    return false;
  });
  std::atomic<int> refused{0};
  auto caller = [&](bool starts) {
    for (int i = 0; i < 200; ++i) {
      try {
        if (starts) {
          controller->start(true);
        } else {
          controller->stop(true);
        }
      } catch (const exception::Exception&) {
        ++refused;  // refused in a passing state: allowed, and nothing changes
      }
    }
  };
  BackgroundThread a([&] { caller(true); }), b([&] { caller(false); }), c([&] { caller(true); });
  EXPECT_TRUE(a.joinWithin(60.0) && b.joinWithin(60.0) && c.joinWithin(60.0));
  // The callers may leave any state behind, so the reset must reach Ready from whichever it is.
  controller->reset();
  EXPECT_TRUE(controller->isReady());
}

// Callers on four threads start, stop and reset one controller in a random order. Each call
// either takes effect or is refused; none may wait for ever (a lost wake-up, or a watch that
// ended while another caller still waited on its state), and the controller ends Ready.
TEST(Controller, ConcurrentStartsStopsAndResetsNeverHang) {
  std::atomic<long> calls{0};
  auto controller = make(
      [&] {
        ++calls;
        pause(0.0002);
        // Calls 7, 14, 21 and so on end the run, so that a run finishing by itself also races with
        // the stops and resets.
        return calls % 7 == 0;  // finishes now and then by itself
      },
      [] {});
  std::atomic<int> refused{0};
  auto caller = [&](unsigned seed) {
    for (int i = 0; i < 300; ++i) {
      // Each thread steps its own seed, so its sequence of calls is the same in every run and only
      // the interleaving varies. Seed 1 becomes 1103527590; shifted by 16 bits that is 16838, and
      // 16838 % 5 = 3 picks stop(false).
      seed = seed * 1103515245u + 12345u;
      try {
        switch ((seed >> 16) % 5) {
          case 0:
            controller->start(true);
            break;
          case 1:
            controller->start(false);
            break;
          case 2:
            controller->stop(true);
            break;
          case 3:
            controller->stop(false);
            break;
          default:
            controller->reset();
            break;
        }
      } catch (const exception::Exception&) {
        ++refused;  // refused in a passing state: allowed
      }
    }
  };
  BackgroundThread a([&] { caller(1); }), b([&] { caller(2); }), c([&] { caller(3); }),
      d([&] { caller(4); });
  const bool ended =
      a.joinWithin(120.0) && b.joinWithin(120.0) && c.joinWithin(120.0) && d.joinWithin(120.0);
  if (!ended) {
    // Threads stuck on the controller's mutexes cannot be interrupted: end the program rather
    // than hang the suite.
    ADD_FAILURE() << "a caller hangs in state " << controller->getStateName();
    std::abort();
  }
  controller->reset();
  EXPECT_TRUE(controller->isReady());
  EXPECT_FALSE(controller->hasThread());
}

TEST(Controller, DestructionOnAnInterruptedThreadEndsTheWorker) {
  std::atomic<long> calls{0};
  std::atomic<bool> quit{false};
  auto controller = make(
      [&] {
        ++calls;
        waitUntil([&] { return quit.load(); }, 0.05);
        // Takes the interrupt back, so that a worker that survived the destruction would keep
        // calling and be noticed.
        quit = false;
        return false;
      },
      [&] { quit = true; });
  controller->start(true);
  ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
  EXPECT_TRUE(testing::runOnInterruptedThread([&] { controller.reset(); }));
  // The worker ended with the controller: it calls the function no more.
  const long after = calls.load();
  // Four times the function's longest wait of 0.05 s, long enough for a surviving worker to raise
  // the count.
  pause(0.2);
  EXPECT_EQ(after, calls.load());
}

}  // namespace
}  // namespace marquelle::core::threads
