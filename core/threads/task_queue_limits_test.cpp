#include "core/threads/task_queue.h"

#include <atomic>

#include <gtest/gtest.h>

#include "testing/wait.h"

// Kept apart from the ThreadSanitizer run: a thousand threads are slow under it and show no
// interleaving that the smaller pools do not.

namespace marquelle::core::threads {
namespace {

using testing::waitUntil;

TEST(TaskQueue, AcceptsTheLargestPool) {
  TaskQueue pool(TaskQueue::kMaxThreads);
  EXPECT_EQ(1024, pool.getThreadCount());
  std::atomic<int> ran{0};
  for (int i = 0; i < 64; ++i) pool.push([&] { ++ran; });
  ASSERT_TRUE(waitUntil([&] { return ran == 64; }));
  pool.finish();
  EXPECT_TRUE(pool.isFinished());
}

}  // namespace
}  // namespace marquelle::core::threads
