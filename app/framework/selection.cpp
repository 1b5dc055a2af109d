#include "app/framework/selection.h"

#include "app/framework/base_node.h"
#include "app/framework/tree.h"

namespace marquelle::app::framework {

Selection::Selection(Tree* tree) : QItemSelectionModel(tree), mTree(tree) {
  mTree->addSelection(this);
  connect(this, &QItemSelectionModel::currentChanged, this, &Selection::handleChangedSelection);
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

void Selection::handleChangedSelection(const QModelIndex& current, const QModelIndex& previous) {
  BaseNode* currentNode = mTree->nodeFromIndex(current);
  BaseNode* previousNode = mTree->nodeFromIndex(previous);
  if (currentNode == previousNode) return;
  if (previousNode) previousNode->setSelected(false);
  if (currentNode) currentNode->setSelected(true);
  emit selectionChanged(currentNode, previousNode);
}

}  // namespace marquelle::app::framework
