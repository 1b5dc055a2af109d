#include "core/threads/duration.h"

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "testing/background_thread.h"

namespace marquelle::core::threads {
namespace {

TEST(SecondsToDuration, TruncatesToWholeMicrosecondsWithTheSignOfTheInput) {
  struct Case {
    double seconds;
    std::int64_t micros;
  };
  const Case cases[] = {
      {0.0, 0},          {0.01, 10000},           {2.0, 2000000},     {-1.5, -1500000},
      {1e-7, 0},         {-0.25, -250000},        {0.5, 500000},
      // Beyond what 32 bits of microseconds can hold.
      {3000.25, 3000250000LL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.micros, secondsToDuration(c.seconds).total_microseconds()) << c.seconds;
  }
}

TEST(Sleep, ReturnsTheRequestedMinusThePassedSeconds) {
  // trunc(0.9 ms) = 0 ms: no wait. A thousand such sleeps that each waited a millisecond would
  // take a second at least.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) EXPECT_LE(sleep(0.0009), 0.0009 + 1e-9);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.9);

  const double overrun = sleep(0.02);
  EXPECT_LE(overrun, 1e-9);  // at least the requested 20 ms passed
  EXPECT_GT(overrun, -5.0);

  // A negative time does not wait: a second's wait would make it -2.
  const double negative = sleep(-1.0);
  EXPECT_LE(negative, -1.0);
  EXPECT_GT(negative, -1.9);
}

TEST(Sleep, IsEndedByAThreadInterruption) {
  std::atomic<bool> interrupted{false};
  testing::BackgroundThread sleeper([&] {
    try {
      sleep(30.0);
    } catch (const boost::thread_interrupted&) {
      interrupted = true;
    }
  });
  sleeper.thread().interrupt();
  ASSERT_TRUE(sleeper.joinWithin(5.0));
  EXPECT_TRUE(interrupted);
}

}  // namespace
}  // namespace marquelle::core::threads
