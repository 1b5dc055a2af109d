/*
 * Checks that repeated calls give the same lock, that its holder can take it again and that other
 * threads stay out.
 */
#include "core/movie/image_file_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace marquelle::core::movie {
namespace {

TEST(ImageFileMutex, IsOneRecursiveMutexForTheProcess) {
  EXPECT_EQ(&imageFileMutex(), &imageFileMutex());
  std::lock_guard<std::recursive_mutex> outer(imageFileMutex());
  std::lock_guard<std::recursive_mutex> inner(imageFileMutex());
  // Another thread cannot get in while this one holds it.
  bool otherGotIn = true;
  // The attempt needs a second thread, since try_lock would succeed on the one that already holds
  // the recursive mutex.
  std::thread other([&] {
    otherGotIn = imageFileMutex().try_lock();
    if (otherGotIn) imageFileMutex().unlock();
  });
  other.join();
  EXPECT_FALSE(otherGotIn);
}

TEST(ImageFileMutex, SerialisesThreads) {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::lock_guard<std::recursive_mutex> lock(imageFileMutex());
        // A thread alone in the section raises the count from 0 to 1; a 2 means another is inside.
        if (++inside != 1) ++overlaps;
        // Yielding with the lock held invites an overlap.
        std::this_thread::yield();
        --inside;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, overlaps.load());
}

}  // namespace
}  // namespace marquelle::core::movie
