/*
 * Checks the time conversions at the values where they could go wrong: halves of a microsecond,
 * the top of the unsigned range, the missing-time marker and frame positions that no int can hold.
 */
#include "core/ffmpeg/time_stamps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

extern "C" {
#include <libavutil/avutil.h>
}

namespace marquelle::core::ffmpeg {
namespace {

// The cases 0.6 and 0.4 of a microsecond lie on either side of the rounding point and give 1 and
// 0.
TEST(TimeStamps, SecondsRoundToTheNearestMicrosecond) {
  struct Case {
    double seconds;
    std::uint64_t microseconds;
  } cases[] = {
      {0.0, 0},       {2.5, 2500000},      {0.0000006, 1},
      {0.0000004, 0}, {1.0 / 3.0, 333333}, {3600.0, 3600000000ull},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.microseconds, secondsToMicroseconds(c.seconds)) << c.seconds;
}

TEST(TimeStamps, MicrosecondsBecomeSeconds) {
  EXPECT_DOUBLE_EQ(2.5, microsecondsToSeconds(2500000));
  EXPECT_DOUBLE_EQ(0.0, microsecondsToSeconds(0));
  // The top half of the unsigned range is not read as negative.
  const std::uint64_t big = std::uint64_t(1) << 63;
  // 2^63 microseconds are about 9.22e12 seconds; a conversion through a signed integer would make
  // them negative.
  EXPECT_GT(microsecondsToSeconds(big), 9.2e12);
  EXPECT_GT(microsecondsToSeconds(std::numeric_limits<std::uint64_t>::max()), 1.8e13);
}

TEST(TimeStamps, RoundTripKeepsWholeMicroseconds) {
  // Multiplying by 1e-6 can leave a value slightly below the exact one; rounding to the nearest
  // brings back the same count, where cutting off could lose one.
  for (std::uint64_t us : {std::uint64_t(1), std::uint64_t(40000), std::uint64_t(123456789)})
    EXPECT_EQ(us, secondsToMicroseconds(microsecondsToSeconds(us)));
}

TEST(TimeStamps, MissingTimeStampIsFfmpegsMarker) {
  EXPECT_EQ(AV_NOPTS_VALUE, noTimestamp());
  EXPECT_TRUE(hasTimestamp(0));
  // Negative time stamps are valid, so a test for a sign would be wrong here.
  EXPECT_TRUE(hasTimestamp(-1));
  EXPECT_FALSE(hasTimestamp(AV_NOPTS_VALUE));
  EXPECT_FALSE(hasTimestamp(noTimestamp()));
}

TEST(TimeStamps, FramePositionsBecomeWholeFrameNumbersWithinTheLimit) {
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    double position;
    // The position 2147483647.0 would fit an int but is still held at 2^30, and -0.5 goes down to
    // -1, not to 0.
    int frame;
  } cases[] = {{1.0, 1},
               {1.999, 1},
               {-0.5, -1},
               {2147483647.0, kFrameNumberLimit},
               {1e300, kFrameNumberLimit},
               {infinity, kFrameNumberLimit},
               {-1e300, -kFrameNumberLimit},
               {-infinity, -kFrameNumberLimit},
               {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(c.frame, toFrameNumber(c.position)) << c.position;
  // A frame number from a time plus a few frames stays an int.
  EXPECT_LT(kFrameNumberLimit, std::numeric_limits<int>::max() - 1000);
}

}  // namespace
}  // namespace marquelle::core::ffmpeg
