#pragma once

// OutputClipNode: the output clip seen through the virtual camera of its camera move. So far only
// the node kind, with its type name "Output Clip", so that the nodes above it know what they take
// (CameraMoveNode::canAttach, CreateOutputClipCmd); its properties and rendering come with the
// output clips. GUI thread only.

#include <QObject>

#include "app/models/base_movie_child_node.h"

namespace marquelle::app::models {

class OutputClipNode : public BaseMovieChildNode {
 public:
  OutputClipNode() : BaseMovieChildNode(QObject::tr("Output Clip"), QObject::tr("Output Clip")) {}
};

}  // namespace marquelle::app::models
