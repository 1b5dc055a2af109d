#pragma once

// The video properties of a movie: read from an input movie, and the base of an output movie's
// configuration. Plain value, copied freely.

#include <ostream>
#include <string>

#include "core/utils/micro_time.h"

namespace marquelle::core::ffmpeg {

struct VideoParameters {
  // The defaults describe a CIF movie in packed RGB, created now.
  VideoParameters();

  // "FR: 25 WxH: 352x288 PAR: 1 FAR: 1.22222 BR: 40000 GOP: 0 PIXFMT: 2 Q: 1"
  std::string toString() const;

  double mFrameRate;
  core::utils::MicroTime mCreationTime;
  int mFrameWidth;
  int mFrameHeight;
  // Carried and printed; encoders are set up from the frame aspect ratio.
  double mPixelAspectRatio;
  double mFrameAspectRatio;
  int mBitRate;
  int mGroupOfPicturesSize;
  // An FFmpeg AVPixelFormat; for an output movie, that of the pictures handed to it.
  int mPixelFormat;
  // 0.0 worst to 1.0 best.
  double mQuality;
};

std::ostream& operator<<(std::ostream& stream, const VideoParameters& parameters);

}  // namespace marquelle::core::ffmpeg
