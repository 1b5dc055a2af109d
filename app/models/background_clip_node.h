#pragma once

// BackgroundClipNode: the panorama plate of its camera move, blended from the scene's frames. So
// far only the node kind, with its type name "Background Clip", so that the nodes above it know
// what they take (CameraMoveNode::canAttach, CreateOutputClipCmd); Properties names the kind of
// its properties record (output_clip_properties.h); the record itself and rendering come with the
// renderable nodes. GUI thread only.

#include <QObject>

#include "app/models/base_movie_child_node.h"
#include "app/models/output_clip_properties.h"

namespace marquelle::app::models {

class BackgroundClipNode : public BaseMovieChildNode {
 public:
  using Properties = BackgroundClipProperties;

  BackgroundClipNode()
      : BaseMovieChildNode(QObject::tr("Background Clip"), QObject::tr("Background Clip")) {}
};

}  // namespace marquelle::app::models
