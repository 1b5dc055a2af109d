/*
 * Lets a node borrow its clip from a movie node above, which may itself pass the request further
 * up.
 */
#include "app/models/nodes/base_movie_child_node.h"

namespace marquelle::app::models {

BaseMovieChildNode::BaseMovieChildNode(const QString& typeName, const QString& name)
    : BaseMovieNode(typeName, name) {}

BaseMovieChildNode::BaseMovieChildNode(const QString& typeName) : BaseMovieNode(typeName) {}

BaseMovieChildNode::~BaseMovieChildNode() = default;

VideoClipModel* BaseMovieChildNode::getVideoClipModel() {
  // Starting at the parent keeps this node, itself a BaseMovieNode, from matching and calling
  // itself without end.
  framework::BaseNode* above = parent();
  auto* movieNode = above == nullptr ? nullptr : above->findAncestor<BaseMovieNode>();
  return movieNode == nullptr ? nullptr : movieNode->getVideoClipModel();
}

}  // namespace marquelle::app::models
