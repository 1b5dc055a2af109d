#pragma once

// BackgroundClipNode: the panorama plate of its camera move, blended from the scene's frames. So
// far only the node kind, with its type name "Background Clip", so that the nodes above it know
// what they take (CameraMoveNode::canAttach, CreateOutputClipCmd); its properties and rendering
// come with the output clips. GUI thread only.

#include <QObject>

#include "app/models/base_movie_child_node.h"

namespace marquelle::app::models {

class BackgroundClipNode : public BaseMovieChildNode {
 public:
  BackgroundClipNode()
      : BaseMovieChildNode(QObject::tr("Background Clip"), QObject::tr("Background Clip")) {}
};

}  // namespace marquelle::app::models
