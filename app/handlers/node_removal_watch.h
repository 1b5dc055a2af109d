#pragma once

// NodeRemovalWatch: tells a modeless dialog that a node it edits is about to leave its tree (a
// delete, a close, the undo of its creation, or the removal of any node above it), while the
// node is still in place, so that the dialog can put back what it changed before the node goes.
// It follows the tree model of the first watched node that is in a tree; nodes it watches are
// held weakly. GUI thread only.

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "app/framework/base_node.h"
#include "app/framework/tree.h"

namespace marquelle::app::handlers {

class NodeRemovalWatch : public QObject {
  Q_OBJECT

 public:
  NodeRemovalWatch(const std::vector<framework::BaseNodePtr>& nodes, QObject* parent);

  // Whether a watched node was freed or has left the tree since the watch began.
  bool hasLostNode() const;

 signals:
  // Before the rows go: the node and its tree are still intact.
  void losingNode();

 private slots:
  void handleRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
  void handleAboutToBeReset();

 private:
  // The removed node is a watched node or above one.
  bool coversWatchedNode(const framework::BaseNode& removed) const;

  std::vector<std::weak_ptr<framework::BaseNode>> mNodes;
  QPointer<framework::Tree> mTree;
};

}  // namespace marquelle::app::handlers
