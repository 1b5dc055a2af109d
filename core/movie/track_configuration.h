#pragma once

// How a movie file's video track is read: the capacity of its packet queue, whether a decoder
// that cannot be opened is an error, whether the packet reader waits for room on a full queue
// (otherwise it drops packets), and whether the decoder marks motion vectors. Callers that pass
// none get the defaults of the movie factories. Plain values, made on any thread and handed to
// the factory that opens the movie.

#include <memory>
#include <ostream>

#include "core/ffmpeg/track_settings.h"

namespace marquelle::core::movie {

class TrackConfiguration {
 public:
  virtual ~TrackConfiguration() = default;

  static std::unique_ptr<TrackConfiguration> create(int queueSize, bool required,
                                                    bool waitWhenFull, bool showMotionP,
                                                    bool showMotionBForward,
                                                    bool showMotionBBackward);
  // Required, waiting; motion vectors marked exactly when diagnostics are enabled and the logger
  // "core.movie.motion" is active at info level.
  static std::unique_ptr<TrackConfiguration> createWithMotionVectors(int queueSize);
};

class TrackConfigurationImpl : public TrackConfiguration {
 public:
  TrackConfigurationImpl(int queueSize, bool required, bool waitWhenFull, bool showMotionP,
                         bool showMotionBForward, bool showMotionBBackward)
      : mQueueSize(queueSize),
        mRequired(required),
        mWaitWhenFull(waitWhenFull),
        mShowMotionP(showMotionP),
        mShowMotionBForward(showMotionBForward),
        mShowMotionBBackward(showMotionBBackward) {}

  // The FFmpeg layer's form of the configuration.
  ffmpeg::TrackSettings toTrackSettings() const;

  int mQueueSize;
  bool mRequired;
  bool mWaitWhenFull;
  bool mShowMotionP;
  bool mShowMotionBForward;
  bool mShowMotionBBackward;
};

// The settings of a configuration; the defaults for a video track (20 MiB, required, waiting, no
// motion vectors) when there is none.
ffmpeg::TrackSettings toTrackSettings(const TrackConfiguration* configuration);

std::ostream& operator<<(std::ostream& stream, const TrackConfigurationImpl& configuration);

}  // namespace marquelle::core::movie
