/*
 * Prints all fields of a frame on one line, the type as its enumerator's number and the flags as 0
 * or 1 unless the stream has boolalpha set.
 */
#include "core/movie/frame_info.h"

namespace marquelle::core::movie {

std::ostream& operator<<(std::ostream& stream, const FrameInfo& i) {
  return stream << "FrameInfo(frame " << i.mFrameNumber << ", keyframe " << i.mKeyframe
                << ", interlaced " << i.mInterlaced << ", top field first " << i.mTopFieldFirst
                << ", pixel aspect " << i.mPixelAspectRatio << ", time " << i.mFrameTime << ", pts "
                << i.mPts << ", dts " << i.mDts << ", type " << static_cast<int>(i.mFrameType)
                << ", repeat " << i.mRepeat << ")";
}

}  // namespace marquelle::core::movie
