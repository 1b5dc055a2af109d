#pragma once

// OutputClipNode: the output clip seen through the virtual camera of its camera move. So far only
// the node kind, with its type name "Output Clip", so that the nodes above it know what they take
// (CameraMoveNode::canAttach, CreateOutputClipCmd); Properties names the kind of its properties
// record (output_clip_properties.h); the record itself and rendering come with the renderable
// nodes. GUI thread only.

#include <QObject>

#include "app/models/base_movie_child_node.h"
#include "app/models/output_clip_properties.h"

namespace marquelle::app::models {

class OutputClipNode : public BaseMovieChildNode {
 public:
  using Properties = OutputClipNodeProperties;

  OutputClipNode() : BaseMovieChildNode(QObject::tr("Output Clip"), QObject::tr("Output Clip")) {}
};

}  // namespace marquelle::app::models
