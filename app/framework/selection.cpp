#include "app/framework/selection.h"

#include "app/framework/base_node.h"
#include "app/framework/tree.h"

namespace marquelle::app::framework {

Selection::Selection(Tree* tree) : QItemSelectionModel(tree), mTree(tree) {
  mTree->addSelection(this);
  connect(this, &QItemSelectionModel::currentChanged, this, &Selection::handleChangedSelection);
  // Qt moves the current index off a removed row itself, but not off a row below one: connected
  // after Qt's own handler, this one sees what that left.
  connect(mTree, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex& parent, int first, int last) {
            leaveRemovedRows(parent, first, last);
          });
}

Selection::~Selection() { mTree->removeSelection(this); }

BaseNode* Selection::currentNode() const { return mTree->nodeFromIndex(currentIndex()); }

void Selection::select(BaseNode* node) {
  const QModelIndex index = mTree->indexOf(node, 0);
  if (index.isValid()) {
    setCurrentIndex(index, ClearAndSelect | Current | Rows);
    return;
  }
  clear();
  if (node) node->setSelected(true);
  emit selectionChanged(node, nullptr);
}

void Selection::leaveRemovedRows(const QModelIndex& parent, int first, int last) {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  // The removed row above the current one, if any: the current index is strictly below it.
  QModelIndex row = current.parent();
  while (row.isValid() && !(row.parent() == parent && row.row() >= first && row.row() <= last))
    row = row.parent();
  if (!row.isValid()) return;
  // As Qt does for the current row itself: the row above, else the one below, else the parent.
  QModelIndex next;
  if (first > 0)
    next = mTree->index(first - 1, 0, parent);
  else if (last + 1 < mTree->rowCount(parent))
    next = mTree->index(last + 1, 0, parent);
  else
    next = parent;
  if (next.isValid())
    setCurrentIndex(next, ClearAndSelect | Current | Rows);
  else
    clear();
}

void Selection::handleChangedSelection(const QModelIndex& current, const QModelIndex& previous) {
  BaseNode* currentNode = mTree->nodeFromIndex(current);
  BaseNode* previousNode = mTree->nodeFromIndex(previous);
  if (currentNode == previousNode) return;
  if (previousNode) previousNode->setSelected(false);
  if (currentNode) currentNode->setSelected(true);
  emit selectionChanged(currentNode, previousNode);
}

}  // namespace marquelle::app::framework
