#pragma once

// A node's clip, and the two current frames the model commands act on, 0-based, -1 when a link is missing: that of
// the clip behind the frame selection (the frame selector's clip model and its player) and that
// of a node's own clip (its clip model's player). GUI thread only.

#include <QItemSelectionModel>
#include <exception>
#include <memory>

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/base_movie_node.h"

namespace marquelle::app::models::commands {

// The node's clip model, or null: some nodes throw for want of one (a project without its clip).
inline VideoClipModel* nodeClip(BaseMovieNode& node) {
  try {
    return node.getVideoClipModel();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The clip model the frame selection lies over, or null.
inline VideoClipModel* frameSelectionClip() {
  const std::shared_ptr<QItemSelectionModel> selection = BaseMovieNode::getFrameSelection();
  return selection ? dynamic_cast<VideoClipModel*>(selection->model()) : nullptr;
}

inline int frameSelectionCurrentFrame() {
  VideoClipModel* clip = frameSelectionClip();
  Playable* player = clip != nullptr ? clip->getPlayable() : nullptr;
  return player != nullptr ? player->getCurrentIndex() : -1;
}

inline int ownClipCurrentFrame(BaseMovieNode& node) {
  VideoClipModel* clip = nodeClip(node);
  Playable* player = clip != nullptr ? clip->getPlayable() : nullptr;
  return player != nullptr ? player->getCurrentIndex() : -1;
}

}  // namespace marquelle::app::models::commands
