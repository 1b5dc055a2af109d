#include "core/threads/task_queue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/threads/work_priority.h"

#include "testing/background_thread.h"
#include "testing/wait.h"

namespace marquelle::core::threads {
namespace {

using testing::BackgroundThread;
using testing::pause;
using testing::waitUntil;

int niceValueHere() { return currentThreadNiceValue(); }

// A task that blocks its worker until the test opens the gate, and says when it is running.
class Gate {
 public:
  TaskQueue::Task task() {
    return [this] {
      ++mRunning;
      waitUntil([this] { return mOpen.load(); }, 30.0);
      --mRunning;
      ++mCompleted;
    };
  }
  void open() { mOpen = true; }
  int running() const { return mRunning; }
  int completed() const { return mCompleted; }

 private:
  std::atomic<bool> mOpen{false};
  std::atomic<int> mRunning{0};
  std::atomic<int> mCompleted{0};
};

TEST(TaskQueue, ThreadCountOutsideOneTo1024IsRefused) {
  for (int count : {0, -1, 1025, 100000}) {
    try {
      TaskQueue pool(count);
      ADD_FAILURE() << count << " threads accepted";
    } catch (const exception::Exception& e) {
      EXPECT_STREQ("insane number of threads given to threads::Task", e.what()) << count;
    }
  }
  EXPECT_THROW(TaskQueue(1, sizeof(TaskQueue::Task) - 1), exception::Exception);
}

// The pools run a render's work: their workers run below the thread that made the pool (the GUI
// thread in the application), whichever thread that is.
TEST(TaskQueue, WorkersRunAtTheWorkPriority) {
  const int made = niceValueHere();
  std::mutex mutex;
  std::vector<int> seen;
  {
    TaskQueue pool(3);
    for (int i = 0; i < 12; ++i) {
      pool.push([&] {
        const int value = niceValueHere();
        const std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(value);
      });
    }
    pool.joinAll();
  }
  ASSERT_EQ(12u, seen.size());
  for (const int value : seen) EXPECT_EQ(workNiceValue(), value);
  if (made < 19) {
    EXPECT_GT(seen.front(), made);
  }
  EXPECT_EQ(made, niceValueHere()) << "the thread that made the pool keeps its own";
}

TEST(TaskQueue, OneWorkerRunsTasksInPushOrder) {
  TaskQueue pool(1);
  std::vector<int> order;  // touched only by the one worker until it is joined
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(QueueResult::Done, pool.push([&order, i] { order.push_back(i); }));
  }
  ASSERT_TRUE(waitUntil([&] { return pool.getTasks().empty(); }));
  pool.joinAll();  // the stop task runs behind every queued task
  ASSERT_EQ(20u, order.size());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(i, order[i]);
}

TEST(TaskQueue, FinishDropsQueuedTasksAndWaitsForRunningOnes) {
  auto pool = std::make_unique<TaskQueue>(3);
  Gate gate;
  for (int i = 0; i < 3; ++i) pool->push(gate.task());
  ASSERT_TRUE(waitUntil([&] { return gate.running() == 3; }));
  std::atomic<int> dropped{0};
  for (int i = 0; i < 10; ++i) pool->push([&] { ++dropped; });

  std::atomic<bool> finished{false};
  BackgroundThread finisher([&] {
    pool->finish();
    finished = true;
  });
  // The queued tasks are cleared and the three stop tasks queued behind the running work.
  ASSERT_TRUE(waitUntil([&] { return pool->getTasks().count() == 3; }));
  pause();
  EXPECT_FALSE(finished.load()) << "finish must wait for the running tasks";
  gate.open();
  ASSERT_TRUE(finisher.joinWithin());
  EXPECT_EQ(3, gate.completed());
  EXPECT_EQ(0, dropped.load());
  EXPECT_TRUE(pool->isFinished());

  pool->finish();  // does nothing more
  BackgroundThread destroyer([&] { pool.reset(); });
  EXPECT_TRUE(destroyer.joinWithin(5.0));
}

TEST(TaskQueue, AThrowingTaskDoesNotEndItsWorkerAndTheFirstErrorIsKept) {
  TaskQueue pool(1);
  std::atomic<int> ran{0};
  pool.push([] { throw exception::Exception("first failure"); });
  pool.push([] { throw 42; });
  for (int i = 0; i < 5; ++i) pool.push([&] { ++ran; });
  // One worker only: the later tasks run only if it survived both exceptions.
  ASSERT_TRUE(waitUntil([&] { return ran == 5; }));
  const std::exception_ptr error = pool.getFirstError();
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const exception::Exception& e) {
    EXPECT_STREQ("first failure", e.what());
  }
  pool.finish();
  EXPECT_TRUE(pool.isFinished());
}

TEST(TaskQueue, NoErrorIsReportedWhenNoTaskFailed) {
  TaskQueue pool(2);
  pool.push([] {});
  pool.finish();
  EXPECT_FALSE(pool.getFirstError());
}

TEST(TaskQueue, FinishReturnsWhenTheWorkersHaveAlreadyEnded) {
  TaskQueue pool(4);
  // An interrupted queue ends every worker without a stop task.
  pool.getTasks().interrupt();
  BackgroundThread finisher([&] { pool.finish(); });
  EXPECT_TRUE(finisher.joinWithin(5.0));
  EXPECT_TRUE(pool.isFinished());
}

TEST(TaskQueue, PushAfterFinishWaitsUntilThePoolIsDestroyed) {
  auto pool = std::make_unique<TaskQueue>(2);
  pool->finish();
  std::atomic<int> result{0};
  std::atomic<bool> ran{false};
  TaskQueue* const shared = pool.get();  // the pusher must not read the owning pointer
  BackgroundThread pusher([&] { result = static_cast<int>(shared->push([&] { ran = true; })); });
  // Destruction may begin only once the pusher is inside the queue.
  ASSERT_TRUE(waitUntil([&] { return pool->getTasks().pushersWaiting() == 1; }));
  EXPECT_EQ(0, result.load());
  pool.reset();
  ASSERT_TRUE(pusher.joinWithin());
  EXPECT_EQ(static_cast<int>(QueueResult::Interrupted), result.load());
  EXPECT_FALSE(ran.load());
}

TEST(TaskQueue, DestroyingARunningPoolCompletesRunningTasksOnly) {
  Gate gate;
  std::atomic<int> dropped{0};
  auto pool = std::make_unique<TaskQueue>(1);  // its one worker is held by the gate
  pool->push(gate.task());
  ASSERT_TRUE(waitUntil([&] { return gate.running() == 1; }));
  for (int i = 0; i < 5; ++i) pool->push([&] { ++dropped; });
  TaskQueue* const shared = pool.get();  // the test must not read the owning pointer meanwhile
  std::atomic<bool> destroyed{false};
  BackgroundThread destroyer([&] {
    pool.reset();
    destroyed = true;
  });
  // The gate opens only once the destruction has dropped the five queued tasks and queued the
  // worker's stop task behind the running one; the pool lives on until the gate opens.
  ASSERT_TRUE(waitUntil([&] { return shared->getTasks().count() == 1; }, 20.0));
  pause();
  EXPECT_FALSE(destroyed.load()) << "the destruction must wait for the running task";
  gate.open();
  ASSERT_TRUE(destroyer.joinWithin(60.0));
  EXPECT_EQ(1, gate.completed());
  EXPECT_EQ(0, dropped.load());
}

TEST(TaskQueue, StressManyProducersAndPoolCycles) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 2000;
  std::atomic<long> sum{0};
  {
    TaskQueue pool(6, 16 * sizeof(TaskQueue::Task));  // small, so producers block
    std::vector<std::unique_ptr<BackgroundThread>> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.push_back(std::make_unique<BackgroundThread>([&] {
        for (int i = 1; i <= kPerProducer; ++i) {
          ASSERT_EQ(QueueResult::Done, pool.push([&sum, i] { sum += i; }));
        }
      }));
    }
    for (auto& p : producers) ASSERT_TRUE(p->joinWithin(60.0));
    ASSERT_TRUE(waitUntil([&] { return pool.getTasks().empty(); }, 60.0));
    pool.joinAll();
  }
  EXPECT_EQ(kProducers * (kPerProducer * (kPerProducer + 1L) / 2), sum.load());

  // Pools made and finished in quick succession, with work in flight.
  std::atomic<int> ran{0};
  for (int cycle = 0; cycle < 200; ++cycle) {
    TaskQueue pool(3);
    for (int i = 0; i < 4; ++i) pool.push([&] { ++ran; });
    if (cycle % 2 == 0) pool.finish();
  }
  EXPECT_LE(ran.load(), 800);
}

}  // namespace
}  // namespace marquelle::core::threads
