/*
 * Hands both names straight to the base analysis node and adds nothing further.
 */
#include "app/models/nodes/analysis_node.h"

namespace marquelle::app::models {

AnalysisNode::AnalysisNode(const QString& typeName, const QString& name)
    : BaseAnalysisNode(typeName, name) {}

AnalysisNode::~AnalysisNode() = default;

}  // namespace marquelle::app::models
