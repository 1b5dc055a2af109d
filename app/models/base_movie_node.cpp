#include "app/models/base_movie_node.h"

namespace marquelle::app::models {
namespace {

std::weak_ptr<QItemSelectionModel>& frameSelection() {
  static std::weak_ptr<QItemSelectionModel> selection;
  return selection;
}

}  // namespace

BaseMovieNode::BaseMovieNode(const QString& typeName, const QString& name)
    : Node(typeName, name) {}

BaseMovieNode::~BaseMovieNode() = default;

VideoClipModel* BaseMovieNode::getVideoClipModel() { return nullptr; }

std::shared_ptr<QItemSelectionModel> BaseMovieNode::getFrameSelection() {
  return frameSelection().lock();
}

void BaseMovieNode::setFrameSelection(const std::shared_ptr<QItemSelectionModel>& selection) {
  frameSelection() = selection;
}

}  // namespace marquelle::app::models
