#pragma once

// Conversions between FFmpeg's container time base (whole microseconds) and seconds, and the test
// for FFmpeg's marker of a missing time stamp. Pure functions, safe on any thread.

#include <cstdint>

namespace marquelle::core::ffmpeg {

// The count in seconds; counts of 2^63 and more stay positive.
double microsecondsToSeconds(std::uint64_t microseconds);

// The nearest whole microsecond of a time of 0 seconds or more.
std::uint64_t secondsToMicroseconds(double seconds);

// FFmpeg's marker for a missing time stamp (AV_NOPTS_VALUE).
std::int64_t noTimestamp();

bool hasTimestamp(std::int64_t timestamp);

}  // namespace marquelle::core::ffmpeg
