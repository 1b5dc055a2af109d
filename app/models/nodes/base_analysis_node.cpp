/*
 * Hands both names to the movie child base and defines the destructor out of line.
 */
#include "app/models/nodes/base_analysis_node.h"

namespace marquelle::app::models {

BaseAnalysisNode::BaseAnalysisNode(const QString& typeName, const QString& name)
    : BaseMovieChildNode(typeName, name) {}

BaseAnalysisNode::~BaseAnalysisNode() = default;

}  // namespace marquelle::app::models
