#pragma once

// The description of a video track's current frame. A plain value.

#include <cstdint>
#include <ostream>

#include "core/ffmpeg/decompressor.h"

namespace marquelle::core::movie {

struct FrameInfo {
  explicit FrameInfo(int frameNumber = 0) : mFrameNumber(frameNumber) {}
  FrameInfo(int frameNumber, bool keyframe, bool interlaced, bool topFieldFirst,
            double pixelAspectRatio, double frameTime, std::int64_t pts, std::int64_t dts,
            ffmpeg::Decompressor::FrameType frameType, int repeat)
      : mFrameNumber(frameNumber),
        mKeyframe(keyframe),
        mInterlaced(interlaced),
        mTopFieldFirst(topFieldFirst),
        mPixelAspectRatio(pixelAspectRatio),
        mFrameTime(frameTime),
        mPts(pts),
        mDts(dts),
        mFrameType(frameType),
        mRepeat(repeat) {}

  int mFrameNumber;  // 1-based
  bool mKeyframe = false;
  bool mInterlaced = false;
  bool mTopFieldFirst = false;  // meaningful when interlaced
  double mPixelAspectRatio = 1.0;
  double mFrameTime = 0.0;  // seconds from the first decoded frame
  std::int64_t mPts = 0;    // of the packet the frame came from, in track time-base units
  std::int64_t mDts = 0;
  ffmpeg::Decompressor::FrameType mFrameType = ffmpeg::Decompressor::NoFrameType;
  int mRepeat = 0;  // extra fields the picture is shown for
};

std::ostream& operator<<(std::ostream& stream, const FrameInfo& info);

}  // namespace marquelle::core::movie
