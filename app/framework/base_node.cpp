/*
 * Supplies the default behaviour of a tree node and the bookkeeping that ties nodes to an archive
 * read. While a LoadScope is open, node construction and destruction, adoptedWhileLoading and
 * Loading update the innermost scope's sets, found through a thread-local pointer. commit lets the
 * sets go; a scope that ends without it destroys the unadopted nodes. Tree walks rely on the
 * virtual parent, childCount and child, which derived kinds supply.
 */
#include "app/framework/base_node.h"

#include <set>
#include <stdexcept>

#include <boost/throw_exception.hpp>

#include "app/framework/selection.h"
#include "core/exception/exception.h"

namespace marquelle::app::framework {

namespace {

// The innermost open LoadScope of the thread.
thread_local BaseNode::LoadScope* currentScope = nullptr;

}  // namespace

// Holds plain addresses without ownership. Once commit has dropped this object, a null mNodes
// makes the constructor, destructor and adoptedWhileLoading skip the scope.
struct BaseNode::LoadScope::Nodes {
  std::set<BaseNode*> made;
  std::set<BaseNode*> adopted;
  std::set<const BaseNode*> loading;
};

BaseNode::LoadScope::LoadScope() : mNodes(std::make_unique<Nodes>()), mOuter(currentScope) {
  currentScope = this;
}

BaseNode::LoadScope::~LoadScope() {
  // Restored before the deletions, so the node destructors no longer look into this scope, whose
  // sets are gone by then.
  currentScope = mOuter;
  if (!mNodes) return;
  // Every node below an orphan was adopted, so destroying the orphans destroys each node once.
  std::vector<BaseNode*> orphans;
  for (BaseNode* node : mNodes->made) {
    // If A holds B, made is A and B and adopted is B, so only A is deleted and B goes with it.
    if (mNodes->adopted.count(node) == 0) orphans.push_back(node);
  }
  mNodes.reset();
  for (BaseNode* orphan : orphans) delete orphan;
}

void BaseNode::LoadScope::commit(const BaseNode* result) {
  // A node nobody adopted besides the result (a parent link to a node of its own, say) would
  // belong to nobody and leak.
  for (BaseNode* node : mNodes->made) {
    // A throw here leaves mNodes in place, which is what lets the destructor still clean up. With
    // a null result every made node must have been adopted.
    core::exception::throwUnless(node == result || mNodes->adopted.count(node) != 0,
                                 "Node, a node outside the tree read from archive");
  }
  mNodes.reset();
}

BaseNode::Loading::Loading(BaseNode& node) : mScope(currentScope), mNode(node), mTop(false) {
  core::exception::throwUnless(mScope != nullptr && mScope->mNodes != nullptr,
                               "Node, read outside a BaseNode::LoadScope");
  // Has to be asked before the insert below, which would make the set non-empty for every node.
  mTop = mScope->mNodes->loading.empty();
  mScope->mNodes->loading.insert(&node);
}

BaseNode::Loading::~Loading() {
  if (mScope->mNodes) mScope->mNodes->loading.erase(&mNode);
}

BaseNode::PasteReverser::~PasteReverser() = default;

BaseNode::BaseNode(const QString& typeName, const QString& name) : NamedSubject(typeName, name) {
  if (currentScope != nullptr && currentScope->mNodes) currentScope->mNodes->made.insert(this);
}

BaseNode::BaseNode(const QString& typeName) : BaseNode(typeName, typeName) {}

BaseNode::~BaseNode() {
  // Forgetting the address keeps the scope from deleting a second time a node that was destroyed
  // during the read, for instance because a derived constructor threw.
  if (currentScope != nullptr && currentScope->mNodes) {
    currentScope->mNodes->made.erase(this);
    currentScope->mNodes->adopted.erase(this);
    currentScope->mNodes->loading.erase(this);
  }
}

bool BaseNode::isLoading(const BaseNode& node) {
  return currentScope != nullptr && currentScope->mNodes &&
         currentScope->mNodes->loading.count(&node) != 0;
}

void BaseNode::adoptedWhileLoading(BaseNode& child) {
  if (currentScope != nullptr && currentScope->mNodes) currentScope->mNodes->adopted.insert(&child);
}

const BaseNode* BaseNode::parent() const { return const_cast<BaseNode*>(this)->parent(); }

bool BaseNode::canAttach(const BaseNodePtr&) { return false; }

void BaseNode::addChild(const BaseNodePtr&) {}

void BaseNode::insertChild(const BaseNodePtr&, int) {}

bool BaseNode::canRemoveChild(const BaseNodePtr&) { return false; }

void BaseNode::removeChild(const BaseNodePtr&) {}

QVariant BaseNode::data(int role) const {
  if (role == Qt::ToolTipRole) return QVariant();
  return name();
}

// Climbs by recursion until an override answers; a topmost node that uses this version gives null.
Tree* BaseNode::getTree() {
  BaseNode* up = parent();
  return up == nullptr ? nullptr : up->getTree();
}

BaseNode* BaseNode::getTopNode() {
  BaseNode* node = this;
  while (!node->isTreatedAsRoot() && node->parent() != nullptr) node = node->parent();
  return node;
}

const BaseNode* BaseNode::getTopNode() const { return const_cast<BaseNode*>(this)->getTopNode(); }

bool BaseNode::isTreatedAsRoot() const { return mTreatAsRoot; }

void BaseNode::setTreatAsRoot(bool treatAsRoot) { mTreatAsRoot = treatAsRoot; }

void BaseNode::setSelected(bool) {}

bool BaseNode::canPaste(const BaseNodePtr& node) { return canAttach(node); }

BaseNode::PasteReverserPtr BaseNode::paste(const BaseNodePtr& node, Selection* selection) {
  addChild(node);
  if (selection) selection->select(node.get());
  return PasteReverserPtr();
}

void BaseNode::undoPaste(const PasteReverserPtr&, bool, Selection*) {}

int BaseNode::positionOf(const BaseNodePtr& child) const {
  const int count = childCount();
  for (int i = 0; i < count; ++i) {
    if (this->child(i) == child) return i;
  }
  BOOST_THROW_EXCEPTION(std::invalid_argument("not a child"));
}

bool BaseNode::hasBusyDescendant(const BaseNode& node) {
  if (node.isBusy()) return true;
  const int count = node.childCount();
  for (int i = 0; i < count; ++i) {
    if (hasBusyDescendant(*node.child(i))) return true;
  }
  return false;
}

// Two passes give the order: with children A and B, and A1 below A, all matching, found receives
// A, B, A1. The plain pointers stay valid only while something keeps the nodes alive.
void BaseNode::findDescendants(const NodePredicate& predicate, std::vector<BaseNode*>& found) const {
  const int count = childCount();
  for (int i = 0; i < count; ++i) {
    const BaseNodePtr c = child(i);
    if (predicate(*c)) found.push_back(c.get());
  }
  for (int i = 0; i < count; ++i) child(i)->findDescendants(predicate, found);
}

void BaseNode::handleChanged() { notifyChanged(); }

}  // namespace marquelle::app::framework
