/*
 * Converts seconds to Boost durations by splitting off the fraction, and sleeps in whole
 * milliseconds, measuring the time that passed with the system clock.
 */
#include "core/threads/duration.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>

#include "core/utils/micro_time.h"

namespace marquelle::core::threads {

boost::posix_time::time_duration secondsToDuration(double seconds) {
  double whole = 0.0;
  const double fraction = std::modf(seconds, &whole);
  const std::int32_t s = static_cast<std::int32_t>(whole);
  const std::int32_t u = static_cast<std::int32_t>(fraction * 1000000.0);
  // Summed in 64 bits: s * 1e6 overflows 32 bits beyond about 35 minutes.
  const std::int64_t magnitude =
      std::llabs(static_cast<std::int64_t>(s)) * 1000000 + std::llabs(static_cast<std::int64_t>(u));
  // modf gives both parts the sign of the input, but a whole part of zero loses it in the integer:
  // -0.25 gives s = 0 and u = -250000, so u must be tested too.
  const std::int64_t micros = (s >= 0 && u >= 0) ? magnitude : -magnitude;
  return boost::posix_time::microseconds(micros);
}

double sleep(double seconds) {
  const utils::MicroTime start = utils::getSystemTime();
  const double millis = std::trunc(seconds * 1000.0);
  if (millis > 0.0) {
    boost::this_thread::sleep_for(boost::chrono::milliseconds(static_cast<std::int64_t>(millis)));
  }
  const utils::MicroTime end = utils::getSystemTime();
  return seconds - static_cast<double>(end - start) * 1e-6;
}

}  // namespace marquelle::core::threads
