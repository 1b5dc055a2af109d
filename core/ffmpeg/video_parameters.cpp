/*
 * Fills in a complete set of default video properties and writes them as one line of text, which
 * the stream operator prints too.
 */
#include "core/ffmpeg/video_parameters.h"

#include <sstream>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace marquelle::core::ffmpeg {

// The fields are independent: a new width or height leaves the frame aspect ratio at 352 / 288
// until it is set as well.
VideoParameters::VideoParameters()
    : mFrameRate(25.0),
      mCreationTime(core::utils::getSystemTime()),
      mFrameWidth(352),
      mFrameHeight(288),
      mPixelAspectRatio(1.0),
      mFrameAspectRatio(352.0 / 288.0),
      mBitRate(40000),
      mGroupOfPicturesSize(0),
      mPixelFormat(AV_PIX_FMT_RGB24),
      mQuality(1.0) {}

std::string VideoParameters::toString() const {
  std::ostringstream text;
  // Default stream formatting keeps six significant digits, so 352 / 288 appears as 1.22222.
  text << "FR: " << mFrameRate << " WxH: " << mFrameWidth << "x" << mFrameHeight
       << " PAR: " << mPixelAspectRatio << " FAR: " << mFrameAspectRatio << " BR: " << mBitRate
       << " GOP: " << mGroupOfPicturesSize << " PIXFMT: " << mPixelFormat << " Q: " << mQuality;
  return text.str();
}

std::ostream& operator<<(std::ostream& stream, const VideoParameters& parameters) {
  return stream << parameters.toString();
}

}  // namespace marquelle::core::ffmpeg
