/*
 * Looks up a clip's player for callers that take null as having no player.
 */
#include "app/models/clips/playable.h"

#include "app/models/clips/video_clip_model.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {

Playable::~Playable() = default;

Playable* findPlayable(VideoClipModel* clip) {
  if (clip == nullptr) return nullptr;
  try {
    return clip->getPlayable();
  } catch (const core::exception::Exception&) {
    // Exceptions of other types pass through to the caller.
    return nullptr;
  }
}

}  // namespace marquelle::app::models
