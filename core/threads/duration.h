#pragma once

// Time spans of the thread facilities: waits and sleeps are given in seconds as doubles and turned
// into Boost.Date_Time durations here. Both functions may be called from any thread.

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace marquelle::core::threads {

// The duration of a time in seconds, in whole microseconds, truncated toward zero:
// 0.01 gives 10,000 us and -1.5 gives -1,500,000 us.
boost::posix_time::time_duration secondsToDuration(double seconds);

// Sleeps for the whole milliseconds of the given seconds as a Boost.Thread interruption point:
// an interruption request to the calling boost::thread ends it by throwing
// boost::thread_interrupted. Returns the requested seconds minus those that really passed
// (positive when the sleep ended early, negative when it overran), in millisecond steps.
// A negative or sub-millisecond time does not wait at all.
double sleep(double seconds);

}  // namespace marquelle::core::threads
