/*
 * Exercises CommandQueue through a fake target whose operations append a line to a log, so that
 * push order, skipped commands and the end of serving can be read from it. Commands go from the
 * test's thread through push to the queue's thread, where the handler calls the named operation;
 * wait brings the two together before the log is compared. Other tests queue plain ints with a
 * null operation that is never called. Several calls that could block for ever run on a
 * BackgroundThread, whose joinWithin turns a hang into a failed expectation.
 */
#include "core/threads/command_queue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "testing/background_thread.h"
#include "testing/exception_expectations.h"
#include "testing/wait.h"

namespace marquelle::core::threads {
namespace {

using testing::BackgroundThread;
using testing::pause;
using testing::waitUntil;

// Stands for the movie manager's implementation: operations taking a variant argument, served
// by a handler that skips a seek when a newer seek is already queued.
class FakeManager {
 public:
  struct Configuration {
    std::string name;
  };
  using Args = std::variant<Configuration, int, double>;
  using Queue = CommandQueue<FakeManager, Args>;

  FakeManager() : mQueue([this](const Queue::Command& c) { handle(c); }) {}

  void configure(const Args& a) { record("configure " + std::get<Configuration>(a).name); }
  void seek(const Args& a) { record("seek " + std::to_string(std::get<int>(a))); }
  void setRate(const Args& a) {
    // Pausing before the record makes a wait that returns too early visible as a missing log
    // entry.
    if (mSlowRate) pause(0.05);
    // std::to_string(2.5) gives "2.500000", cut to "2.5"; three characters suit only rates with
    // one digit before the point.
    record("rate " + std::to_string(std::get<double>(a)).substr(0, 3));
    // Thrown after the record, so the log proves that the operation was reached.
    if (mThrowOnRate) throw exception::Exception("rate refused");
  }

  Queue& queue() { return mQueue; }
  QueueResult push(void (FakeManager::*op)(const Args&), Args args) {
    return mQueue.push(Queue::Command{op, std::move(args)});
  }
  std::vector<std::string> log() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLog;
  }
  // Both plain flags must be set before the first push: the queue's thread, which reads them, is
  // created by that push.
  bool mSlowRate = false;
  bool mThrowOnRate = false;
  // Atomic because the test clears it while the handler is spinning on it.
  std::atomic<bool> mHoldSeeks{false};

 private:
  void handle(const Queue::Command& command) {
    if (command.mOperation == &FakeManager::seek) {
      while (mHoldSeeks) pause(0.001);
      // The command being handled has already left the queue, so a seek never finds itself here.
      const bool newer = mQueue.anyQueued(
          [](const Queue::Command& c) { return c.mOperation == &FakeManager::seek; });
      if (newer) return;  // only the newest seek is carried out
    }
    (this->*command.mOperation)(command.mArgs);
  }
  void record(const std::string& text) {
    std::lock_guard<std::mutex> lock(mMutex);
    mLog.push_back(text);
  }

  mutable std::mutex mMutex;
  std::vector<std::string> mLog;
  Queue mQueue;  // last: destroyed first, so its thread never sees a destroyed member
};

TEST(CommandQueue, ServesCommandsInPushOrderOnceEach) {
  FakeManager manager;
  EXPECT_EQ(QueueResult::Done, manager.push(&FakeManager::configure,
      FakeManager::Configuration{"A"}));
  EXPECT_EQ(QueueResult::Done, manager.push(&FakeManager::setRate, 2.5));
  EXPECT_EQ(QueueResult::Done, manager.push(&FakeManager::configure,
      FakeManager::Configuration{"C"}));
  manager.queue().wait();
  EXPECT_EQ((std::vector<std::string>{"configure A", "rate 2.5", "configure C"}), manager.log());
}

TEST(CommandQueue, WaitBeforeAnyPushThrows) {
  FakeManager manager;
  testing::expectThrowsMessage([&] { manager.queue().wait(); },
      "command queue thread not running on call to wait");
}

TEST(CommandQueue, WaitReturnsOnlyOnceTheLastCommandHasBeenHandled) {
  FakeManager manager;
  manager.mSlowRate = true;
  for (int i = 0; i < 5; ++i) {
    manager.push(&FakeManager::setRate, 1.0);
    // The command is taken at once, so the queue is empty while the handler still runs.
    manager.queue().wait();
    EXPECT_EQ(static_cast<std::size_t>(i + 1), manager.log().size());
  }
}

TEST(CommandQueue, TheHandlerSkipsARequestWithANewerOneQueued) {
  FakeManager manager;
  manager.mHoldSeeks = true;
  manager.push(&FakeManager::seek, 1);  // taken, held in the handler
  // An empty queue shows that seek 1 has been taken, so what follows queues up behind a running
  // handler.
  ASSERT_TRUE(waitUntil([&] { return manager.queue().count() == 0; }));
  manager.push(&FakeManager::seek, 2);
  manager.push(&FakeManager::setRate, 1.0);
  manager.push(&FakeManager::seek, 3);
  manager.mHoldSeeks = false;
  manager.queue().wait();
  // Seek 1 finds seeks 2 and 3 queued, and seek 2 finds seek 3 behind the rate, so both are
  // skipped; seek 3 finds none.
  EXPECT_EQ((std::vector<std::string>{"rate 1.0", "seek 3"}), manager.log());
}

TEST(CommandQueue, AThrowingHandlerEndsServing) {
  FakeManager manager;
  manager.mThrowOnRate = true;
  manager.push(&FakeManager::setRate, 1.0);
  // Stays queued, so the queue cannot drain and wait has to end through its check that the thread
  // is still serving.
  manager.push(&FakeManager::configure, FakeManager::Configuration{"never"});
  BackgroundThread waiter([&] {
    testing::expectThrowsMessage([&] { manager.queue().wait(); },
        "command queue thread not running on call to wait");
  });
  EXPECT_TRUE(waiter.joinWithin());
  EXPECT_EQ((std::vector<std::string>{"rate 1.0"}), manager.log());
  // The queue still counts as running after its first push, so this push only enqueues and does
  // not start the controller again.
  EXPECT_EQ(QueueResult::Done, manager.push(&FakeManager::configure,
      FakeManager::Configuration{"late"}));
  EXPECT_EQ((std::vector<std::string>{"rate 1.0"}), manager.log());
}

TEST(CommandQueue, AnEmptyHandlerEndsServing) {
  CommandQueue<FakeManager, int> queue{CommandQueue<FakeManager, int>::Handler()};
  // Calling an empty std::function throws std::bad_function_call, which ends serving just as a
  // throwing handler does.
  queue.push({nullptr, 1});
  BackgroundThread waiter([&] { EXPECT_THROW(queue.wait(), exception::Exception); });
  EXPECT_TRUE(waiter.joinWithin());
}

TEST(CommandQueue, DestructionIsPromptAndDiscardsUntakenCommands) {
  {
    auto manager = std::make_unique<FakeManager>();
    manager->push(&FakeManager::setRate, 1.0);
    manager->queue().wait();  // the thread now waits for commands
    BackgroundThread destroyer([&] { manager.reset(); });
    EXPECT_TRUE(destroyer.joinWithin(5.0));
  }
  {
    using Queue = CommandQueue<FakeManager, int>;
    std::atomic<int> handled{0};
    auto queue = std::make_unique<Queue>([&](const Queue::Command&) {
      pause(0.02);
      ++handled;
    });
    // At 0.02 s each, twenty commands need about 0.4 s, so destruction begins while many are still
    // queued.
    for (int i = 0; i < 20; ++i) queue->push({nullptr, i});
    BackgroundThread destroyer([&] { queue.reset(); });
    EXPECT_TRUE(destroyer.joinWithin(10.0));
    const int atDestruction = handled;
    EXPECT_LT(atDestruction, 20);
    // Gives a thread that had wrongly survived the time to raise the count.
    pause();
    EXPECT_EQ(atDestruction, handled.load()) << "nothing is handled after destruction";
  }
}

TEST(CommandQueue, StressManyProducers) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 500;
  std::atomic<long> sum{0};
  std::atomic<int> handled{0};
  using Queue = CommandQueue<FakeManager, int>;
  Queue queue([&](const Queue::Command& c) {
    sum += c.mArgs;
    ++handled;
  });
  // Adds one to the handled count but nothing to the sum.
  queue.push({nullptr, 0});  // the first push starts the thread, before the queue is shared
  std::vector<std::unique_ptr<BackgroundThread>> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.push_back(std::make_unique<BackgroundThread>([&] {
      for (int i = 1; i <= kPerProducer; ++i) ASSERT_EQ(QueueResult::Done, queue.push({nullptr,
          i}));
      // Each producer waits while others may still be pushing, so wait is also tried from several
      // threads at once.
      queue.wait();
    }));
  }
  for (auto& p : producers) ASSERT_TRUE(p->joinWithin(60.0));
  queue.wait();
  EXPECT_EQ(kProducers * kPerProducer + 1, handled.load());
  // Each producer adds 500 * 501 / 2 = 125250, so four make 501000; the count above is 4 * 500 + 1
  // = 2001.
  EXPECT_EQ(kProducers * (kPerProducer * (kPerProducer + 1L) / 2), sum.load());
}

TEST(CommandQueue, StressCreateAndDestroy) {
  using Queue = CommandQueue<FakeManager, int>;
  std::atomic<int> handled{0};
  for (int cycle = 0; cycle < 300; ++cycle) {
    Queue queue([&](const Queue::Command&) { ++handled; });
    for (int i = 0; i < 3; ++i) queue.push({nullptr, i});
    if (cycle % 2 == 0) queue.wait();
  }
  // The 150 even cycles wait and so handle all three commands; odd cycles may discard some, which
  // leaves 450 as a lower bound.
  EXPECT_GE(handled.load(), 150 * 3);
}

}  // namespace
}  // namespace marquelle::core::threads
