#include "core/utils/clock_time.h"

#include <gtest/gtest.h>

#include <thread>

namespace marquelle::core::utils {
namespace {

// Must stay the first test of this program: nothing may read the clock before it.
TEST(ClockTime, FirstReadingIsAtTheOrigin) {
  const ClockTime first;
  EXPECT_GE(first.getSecondsSinceStart(), 0.0);
  EXPECT_LT(first.getSecondsSinceStart(), 0.01);
  EXPECT_LE(ClockTime::getOrigin(), first.getCount());
}

TEST(ClockTime, ElapsedSeconds) {
  const ClockTime earlier(1000000);
  const ClockTime later(2500000);
  EXPECT_EQ(1.5, elapsedSeconds(later, earlier));
  EXPECT_EQ(0.0, elapsedSeconds(earlier, earlier));
  // A clock set back gives a negative time, not a wrapped-around one.
  EXPECT_EQ(-1.5, elapsedSeconds(earlier, later));
  EXPECT_EQ(1e-6, ClockTime::getResolution());
}

TEST(ClockTime, ReadingsAdvanceWithTheTimeOfDay) {
  const ClockTime start = getTimeMicroseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const ClockTime end = getTimeMicroseconds();
  EXPECT_GE(elapsedSeconds(end, start), 0.015);
  EXPECT_GT(end.getSecondsSinceStart(), start.getSecondsSinceStart());
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  EXPECT_NEAR(static_cast<double>(wall), static_cast<double>(end.getCount()), 1e6);
}

TEST(ClockTime, OriginIsTheSameOnEveryThread) {
  std::uint64_t seen = 0;
  std::thread([&] { seen = ClockTime::getOrigin(); }).join();
  EXPECT_EQ(ClockTime::getOrigin(), seen);
}

}  // namespace
}  // namespace marquelle::core::utils
