/*
 * Builds the display text in a local stream, with yesNo spelling out the flags.
 */
#include "core/movie/frame_info_text.h"

#include <iomanip>
#include <sstream>

namespace marquelle::core::movie {
namespace {

const char* yesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

std::string formatFrameInfo(const FrameInfo& info) {
  std::ostringstream text;
  // The width applies to the number alone: 42 gets four leading blanks, and longer numbers are not
  // cut.
  text << "Frame number: " << std::setw(6) << info.mFrameNumber << '\n'
       << "Frame time: " << info.mFrameTime << '\n'
       << "PTS: " << info.mPts << " DTS: " << info.mDts << '\n'
       << "Keyframe: " << yesNo(info.mKeyframe) << '\n'
       << "Frame type: " << ffmpeg::Decompressor::getFrameTypeName(info.mFrameType) << '\n'
       << "Interlaced: " << yesNo(info.mInterlaced);
  // The field order joins the same line, so the line count stays the same for progressive frames.
  if (info.mInterlaced) text << ", top field 1st: " << yesNo(info.mTopFieldFirst);
  text << ", pixel aspect ratio: " << info.mPixelAspectRatio << '\n'
       << "frame rpt: " << info.mRepeat;
  return text.str();
}

}  // namespace marquelle::core::movie
