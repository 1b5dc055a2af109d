#pragma once

// A reading of the microsecond wall clock. The first reading in the process fixes the origin from
// which getSecondsSinceStart counts (the log records' time field). The clock is the time of day,
// so it is not monotonic: a change of the system time moves it. Plain value; any thread may read
// the clock.

#include <cstdint>
#include <ostream>

namespace marquelle::core::utils {

class ClockTime {
 public:
  // Reads the clock.
  ClockTime();
  explicit ClockTime(std::uint64_t microseconds) : mCount(microseconds) {}

  std::uint64_t getCount() const { return mCount; }
  // Seconds since the origin (negative if the system time was set back meanwhile).
  double getSecondsSinceStart() const;
  // Seconds per count.
  static double getResolution() { return 1e-6; }
  // The count of the process's first clock reading.
  static std::uint64_t getOrigin();

 private:
  std::uint64_t mCount;
};

ClockTime getTimeMicroseconds();

// (later - earlier) in seconds; negative when earlier is the later reading.
double elapsedSeconds(const ClockTime& later, const ClockTime& earlier);

std::ostream& operator<<(std::ostream& stream, const ClockTime& time);

}  // namespace marquelle::core::utils
