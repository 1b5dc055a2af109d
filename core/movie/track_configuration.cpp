/*
 * Builds the settings by which a video track is read and turns them into the form the FFmpeg layer
 * takes. The factories return a TrackConfigurationImpl behind its base type, and the free
 * toTrackSettings casts back to reach its fields.
 */
#include "core/movie/track_configuration.h"

#include "core/diagnostics/logger.h"

namespace marquelle::core::movie {

std::unique_ptr<TrackConfiguration> TrackConfiguration::create(int queueSize, bool required,
                                                               bool waitWhenFull,
                                                               bool showMotionP,
                                                               bool showMotionBForward,
                                                               bool showMotionBBackward) {
  return std::make_unique<TrackConfigurationImpl>(queueSize, required, waitWhenFull, showMotionP,
                                                  showMotionBForward, showMotionBBackward);
}

std::unique_ptr<TrackConfiguration> TrackConfiguration::createWithMotionVectors(int queueSize) {
  // Looked up once and kept, while the checks below run on each call and so follow later changes
  // of level.
  static core::diagnostics::Logger* const logger =
      core::diagnostics::getLogger("core.movie.motion");
  const bool show =
      core::diagnostics::isEnabled() && logger->isActive(core::diagnostics::level::Info);
  return create(queueSize, true, true, show, show, show);
}

ffmpeg::TrackSettings TrackConfigurationImpl::toTrackSettings() const {
  // The wait flag is negated because the FFmpeg layer's flag has the opposite sense.
  return ffmpeg::TrackSettings(true, mQueueSize, mRequired, !mWaitWhenFull, mShowMotionP,
                               mShowMotionBForward, mShowMotionBBackward);
}

ffmpeg::TrackSettings toTrackSettings(const TrackConfiguration* configuration) {
  // The cast gives null for a null pointer and for any other subclass, so both get the defaults.
  if (const auto* impl = dynamic_cast<const TrackConfigurationImpl*>(configuration))
    return impl->toTrackSettings();
  return ffmpeg::TrackSettings(true, 20971520, true, false, false, false, false);
}

std::ostream& operator<<(std::ostream& stream, const TrackConfigurationImpl& c) {
  return stream << "TrackConfiguration(queue " << c.mQueueSize << ", required " << c.mRequired
                << ", wait when full " << c.mWaitWhenFull << ", motion " << c.mShowMotionP
                << c.mShowMotionBForward << c.mShowMotionBBackward << ")";
}

}  // namespace marquelle::core::movie
