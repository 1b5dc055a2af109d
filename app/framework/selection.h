#pragma once

// The selection model of one tree model, in node terms: it tells the nodes that lose and gain the
// current position (BaseNode::setSelected) and reports the current and the previous node through
// selectionChanged. When a row above the current node is removed, the current position moves as
// Qt moves it off a removed row (to the row above, else the one below, else the parent) and is
// announced, so that nobody keeps following a node that left the tree. Views, command handlers and
// the main window follow the current node through it; nodes and commands make a node current with
// select. Registers itself with its tree, so it is destroyed before the tree. GUI thread only.

#include <QItemSelectionModel>

namespace marquelle::app::framework {

class BaseNode;
class Tree;

class Selection : public QItemSelectionModel {
  Q_OBJECT

public:
  explicit Selection(Tree* tree);
  ~Selection() override;

  // The node of the current index; the root when no row is current.
  BaseNode* currentNode() const;
  // Makes the node current: its row when it has one, else (a root, or a node outside the tree)
  // the current index is cleared and the node alone is announced.
  void select(BaseNode* node);
  using QItemSelectionModel::select;

signals:
  void selectionChanged(framework::BaseNode* current, framework::BaseNode* previous);

public slots:
  void handleChangedSelection(const QModelIndex& current, const QModelIndex& previous);

private:
  void leaveRemovedRows(const QModelIndex& parent, int first, int last);

  Tree* mTree;
};

}  // namespace marquelle::app::framework
