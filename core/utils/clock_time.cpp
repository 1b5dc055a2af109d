#include "core/utils/clock_time.h"

#include <sys/time.h>

namespace marquelle::core::utils {

namespace {

std::uint64_t readClock() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_usec);
}

}  // namespace

std::uint64_t ClockTime::getOrigin() {
  static const std::uint64_t origin = readClock();
  return origin;
}

ClockTime::ClockTime() {
  getOrigin();  // the origin is read just before the first reading
  mCount = readClock();
}

double ClockTime::getSecondsSinceStart() const {
  return elapsedSeconds(*this, ClockTime(getOrigin()));
}

ClockTime getTimeMicroseconds() { return ClockTime(); }

double elapsedSeconds(const ClockTime& later, const ClockTime& earlier) {
  // Signed, so that a clock set back between the readings gives a negative time instead of an
  // unsigned wrap-around of millions of years.
  const auto difference = static_cast<std::int64_t>(later.getCount() - earlier.getCount());
  return static_cast<double>(difference) * ClockTime::getResolution();
}

std::ostream& operator<<(std::ostream& stream, const ClockTime& time) {
  return stream << time.getCount() << " us";
}

}  // namespace marquelle::core::utils
