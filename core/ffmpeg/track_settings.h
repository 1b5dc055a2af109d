#pragma once

// How one stream of an input movie is read: whether it gets a track, the capacity of its packet
// queue, whether a decoder that cannot be opened is an error, what the reader does with a full
// queue, and the decoder's debug displays. Plain value, copied into every track.

#include <ostream>

namespace marquelle::core::ffmpeg {

struct TrackSettings {
  TrackSettings() = default;
  TrackSettings(bool enabled, int queueSize, bool required, bool dropWhenFull, bool showMotionP,
                bool showMotionBForward, bool showMotionBBackward)
      : mEnabled(enabled),
        mQueueSize(queueSize),
        mRequired(required),
        mDropWhenFull(dropWhenFull),
        mShowMotionP(showMotionP),
        mShowMotionBForward(showMotionBForward),
        mShowMotionBBackward(showMotionBBackward) {}

  // Any of the motion-vector displays is on.
  bool showsMotion() const { return mShowMotionP || mShowMotionBForward || mShowMotionBBackward; }

  bool mEnabled = false;
  int mQueueSize = 0;  // bytes
  bool mRequired = false;
  bool mDropWhenFull = false;
  bool mShowMotionP = false;
  bool mShowMotionBForward = false;
  bool mShowMotionBBackward = false;
  int mDebug = 0;  // the codec context's debug flags
  // Threads of a video decoder: 1 decodes on the caller's thread alone, 0 as many as the
  // processors the process may run on (one under ThreadSanitizer, see movie_track.cpp).
  int mDecoderThreads = 0;
};

std::ostream& operator<<(std::ostream& stream, const TrackSettings& settings);

}  // namespace marquelle::core::ffmpeg
