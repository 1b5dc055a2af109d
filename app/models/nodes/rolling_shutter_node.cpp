/*
 * Passes both names on to the analysis-node base and defines the destructor out of line.
 */
#include "app/models/nodes/rolling_shutter_node.h"

namespace marquelle::app::models {

RollingShutterNode::RollingShutterNode(const QString& typeName, const QString& name)
    : BaseAnalysisNode(typeName, name) {}

RollingShutterNode::~RollingShutterNode() = default;

}  // namespace marquelle::app::models
