#include "core/threads/duration.h"

#include <atomic>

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
  // trunc(0.4 ms) = 0 ms: no wait, so at most a clock tick of a millisecond passes.
  const double none = sleep(0.0004);
  EXPECT_LE(none, 0.0004 + 1e-9);
  EXPECT_GE(none, 0.0004 - 0.002);

  const double overrun = sleep(0.02);
  EXPECT_LE(overrun, 1e-9);  // at least the requested 20 ms passed
  EXPECT_GT(overrun, -1.0);

  EXPECT_NEAR(-1.0, sleep(-1.0), 0.002);  // a negative time does not wait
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
