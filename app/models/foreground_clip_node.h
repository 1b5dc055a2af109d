#pragma once

// ForegroundClipNode: the action laid over the background clip above it. So far only the node kind,
// with its type name "Foreground Clip", so that the nodes above it know what they take
// (CameraMoveNode::canAttach, CreateOutputClipCmd); Properties names the kind of its properties
// record (output_clip_properties.h); the record itself and rendering come with the renderable
// nodes. GUI thread only.

#include <QObject>

#include "app/models/base_movie_child_node.h"
#include "app/models/output_clip_properties.h"

namespace marquelle::app::models {

class ForegroundClipNode : public BaseMovieChildNode {
 public:
  using Properties = ForegroundClipProperties;

  ForegroundClipNode()
      : BaseMovieChildNode(QObject::tr("Foreground Clip"), QObject::tr("Foreground Clip")) {}
};

}  // namespace marquelle::app::models
