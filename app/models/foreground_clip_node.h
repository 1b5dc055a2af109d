#pragma once

// ForegroundClipNode: the action laid over the background clip above it. So far only the node kind,
// with its type name "Foreground Clip", so that the nodes above it know what they take
// (CameraMoveNode::canAttach, CreateOutputClipCmd); its properties and rendering come with the
// output clips. GUI thread only.

#include <QObject>

#include "app/models/base_movie_child_node.h"

namespace marquelle::app::models {

class ForegroundClipNode : public BaseMovieChildNode {
 public:
  ForegroundClipNode()
      : BaseMovieChildNode(QObject::tr("Foreground Clip"), QObject::tr("Foreground Clip")) {}
};

}  // namespace marquelle::app::models
