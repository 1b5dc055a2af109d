#pragma once

// Conversions between FFmpeg's container time base (whole microseconds) and seconds, the test
// for FFmpeg's marker of a missing time stamp, and the conversion of a fractional frame position
// to a frame number. Pure functions, safe on any thread.

#include <cstdint>

namespace marquelle::core::ffmpeg {

// The count in seconds; counts of 2^63 and more stay positive.
double microsecondsToSeconds(std::uint64_t microseconds);

// The nearest whole microsecond of a time of 0 seconds or more.
std::uint64_t secondsToMicroseconds(double seconds);

// FFmpeg's marker for a missing time stamp (AV_NOPTS_VALUE).
std::int64_t noTimestamp();

bool hasTimestamp(std::int64_t timestamp);

// Frame numbers that a time can give lie within ± this limit, so that a frame number plus a few
// frames stays an int.
constexpr int kFrameNumberLimit = 1 << 30;

// The whole frame number at or below a fractional frame position, held within
// ± kFrameNumberLimit; 0 for a position that is not a number. Every time-to-frame conversion, of
// movie files and of image sequences, goes through it: a time stamp far outside the movie or a
// zero duration cannot become an undefined integer.
int toFrameNumber(double position);

}  // namespace marquelle::core::ffmpeg
