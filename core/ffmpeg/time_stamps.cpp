/*
 * Converts times by plain floating-point arithmetic and bounds frame positions before they become
 * integers.
 */
#include "core/ffmpeg/time_stamps.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/avutil.h>
}

namespace marquelle::core::ffmpeg {

double microsecondsToSeconds(std::uint64_t microseconds) {
  return static_cast<double>(microseconds) * 1e-6;
}

std::uint64_t secondsToMicroseconds(double seconds) {
  // Half is added before the floor: 0.0000006 s gives 0.6, then 1.1, then 1.
  return static_cast<std::uint64_t>(std::floor(seconds * 1000.0 * 1000.0 + 0.5));
}

std::int64_t noTimestamp() { return AV_NOPTS_VALUE; }

bool hasTimestamp(std::int64_t timestamp) { return timestamp != AV_NOPTS_VALUE; }

int toFrameNumber(double position) {
  // clamp would let NaN through to the cast, which is undefined for it.
  if (std::isnan(position)) return 0;
  const double limit = kFrameNumberLimit;
  return static_cast<int>(std::floor(std::clamp(position, -limit, limit)));
}

}  // namespace marquelle::core::ffmpeg
