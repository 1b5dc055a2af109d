/*
 * Pins the default values and the exact text of the video parameters, through both toString and
 * the stream operator.
 */
#include "core/ffmpeg/video_parameters.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/utils/micro_time.h"

namespace marquelle::core::ffmpeg {
namespace {

TEST(VideoParameters, DefaultsDescribeACifRgbMovieCreatedNow) {
  // Reading the clock before and after the construction brackets the creation time, so the test
  // needs no fixed time; equal readings pass too.
  const auto before = core::utils::getSystemTime();
  const VideoParameters parameters;
  const auto after = core::utils::getSystemTime();
  EXPECT_LE(before.getMicroseconds(), parameters.mCreationTime.getMicroseconds());
  EXPECT_GE(after.getMicroseconds(), parameters.mCreationTime.getMicroseconds());
  EXPECT_EQ("FR: 25 WxH: 352x288 PAR: 1 FAR: 1.22222 BR: 40000 GOP: 0 PIXFMT: 2 Q: 1",
            parameters.toString());
}

TEST(VideoParameters, TextWritesEveryFieldWithDefaultNumberFormatting) {
  VideoParameters parameters;
  parameters.mFrameRate = 29.97;
  parameters.mFrameWidth = 1280;
  parameters.mFrameHeight = 720;
  parameters.mPixelAspectRatio = 1.1;
  // This is 1.95555..., which six significant digits round to 1.95556 in the expected text.
  parameters.mFrameAspectRatio = 1.1 * 1280 / 720;
  parameters.mBitRate = 1234567;
  parameters.mGroupOfPicturesSize = 12;
  // A negative format shows that the field is written as a plain signed number, without a lookup
  // of its name.
  parameters.mPixelFormat = -1;
  parameters.mQuality = 0.25;
  const std::string expected =
      "FR: 29.97 WxH: 1280x720 PAR: 1.1 FAR: 1.95556 BR: 1234567 GOP: 12 PIXFMT: -1 Q: 0.25";
  EXPECT_EQ(expected, parameters.toString());
  std::ostringstream printed;
  printed << parameters;
  EXPECT_EQ(expected, printed.str());
}

}  // namespace
}  // namespace marquelle::core::ffmpeg
