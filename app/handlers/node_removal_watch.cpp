/*
 * Turns a tree model's warnings that rows or the whole model are about to go into the losingNode
 * signal. The constructor picks the tree, the row slot asks coversWatchedNode whether a removal
 * takes a watched node with it, and hasLostNode answers afterwards by checking the nodes
 * themselves.
 */
#include "app/handlers/node_removal_watch.h"

namespace marquelle::app::handlers {

NodeRemovalWatch::NodeRemovalWatch(const std::vector<framework::BaseNodePtr>& nodes,
                                   QObject* parent)
    : QObject(parent) {
  for (const framework::BaseNodePtr& node : nodes) {
    if (!node) continue;
    mNodes.push_back(node);
    if (mTree == nullptr) mTree = node->getTree();
  }
  // With no node in a tree nothing is connected and losingNode is not emitted; hasLostNode can
  // still report a freed node.
  if (mTree == nullptr) return;
  connect(mTree, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          &NodeRemovalWatch::handleRowsAboutToBeRemoved);
  connect(mTree, &QAbstractItemModel::modelAboutToBeReset, this,
          &NodeRemovalWatch::handleAboutToBeReset);
}

bool NodeRemovalWatch::hasLostNode() const {
  for (const auto& weak : mNodes) {
    const framework::BaseNodePtr node = weak.lock();
    if (!node) return true;
    if (mTree != nullptr && !mTree->contains(node.get())) return true;
  }
  return false;
}

void NodeRemovalWatch::handleRowsAboutToBeRemoved(const QModelIndex& parent, int first,
                                                  int last) {
  if (mTree == nullptr) return;
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = mTree->index(row, 0, parent);
    if (!index.isValid()) continue;
    const framework::BaseNode* removed = mTree->nodeFromIndex(index);
    if (removed != nullptr && coversWatchedNode(*removed)) {
      // Returning here gives one signal per removal, even when the rows hold several watched
      // nodes.
      emit losingNode();
      return;
    }
  }
}

void NodeRemovalWatch::handleAboutToBeReset() { emit losingNode(); }

bool NodeRemovalWatch::coversWatchedNode(const framework::BaseNode& removed) const {
  for (const auto& weak : mNodes) {
    const framework::BaseNodePtr node = weak.lock();
    // Climbs from the watched node itself to the root; a freed node gives a null start and is
    // passed over.
    for (const framework::BaseNode* n = node.get(); n != nullptr; n = n->parent()) {
      if (n == &removed) return true;
    }
  }
  return false;
}

}  // namespace marquelle::app::handlers
