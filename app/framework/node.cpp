/*
 * Keeps the child list and the parent links in step. doAttach and removeChildAt change both sides
 * of a link, while addChild, insertChild and removeChild wrap them in the signals that go out
 * before and after. Children are owned through shared pointers and the parent link is plain.
 * canAttach and canRemoveChild only answer the caller; the methods that change the list do not
 * consult them.
 */
#include "app/framework/node.h"

#include <stdexcept>

#include "app/framework/copy_node_cmd.h"
#include "app/framework/cut_node_cmd.h"
#include "app/framework/delete_node_cmd.h"
#include "app/framework/paste_node_cmd.h"

namespace marquelle::app::framework {

Node::Node(const QString& typeName, const QString& name) : BaseNode(typeName, name) {
  addCommand(DeleteNodeCmd(*this));
  addCommand(CopyNodeCmd(*this));
  addCommand(CutNodeCmd(*this));
  addCommand(PasteNodeCmd(*this));
}

Node::Node(const QString& typeName) : Node(typeName, typeName) {}

Node::~Node() {
  // A child that outlives this node (a command may hold it) must not keep a dangling parent.
  for (const auto& c : mChildren) {
    // The test leaves alone a child whose link already names another node.
    if (c->parent() == this) c->setParent(nullptr);
  }
}

BaseNode* Node::parent() { return mParent; }

BaseNodePtr Node::duplicateWithoutChildren() {
  std::vector<BaseNodePtr> children;
  // duplicate sees an empty list from here on. Both exits below swap the children back, and their
  // parent links are never touched.
  children.swap(mChildren);
  try {
    BaseNodePtr copy = duplicate();
    mChildren.swap(children);
    return copy;
  } catch (...) {
    mChildren.swap(children);
    throw;
  }
}

int Node::childCount() const { return static_cast<int>(mChildren.size()); }

BaseNodePtr Node::child(int index) const {
  if (index < 0 || index >= childCount()) throw std::logic_error("invalid child index");
  return mChildren[static_cast<std::size_t>(index)];
}

BaseNodePtr Node::getSharedPtr() {
  // A null parent and a parent that is not a Node both end as a null cast.
  auto* parentNode = dynamic_cast<Node*>(mParent);
  if (parentNode == nullptr) return BaseNodePtr();
  for (const auto& sibling : parentNode->mChildren) {
    if (sibling.get() == this) return sibling;
  }
  return BaseNodePtr();
}

bool Node::canAttach(const BaseNodePtr&) { return !isBusy(); }

void Node::addChild(const BaseNodePtr& child) { insertChild(child, getInsertPosition(child)); }

// A position equal to childCount appends: with two children, 0 to 2 are accepted and 3 throws.
void Node::insertChild(const BaseNodePtr& child, int position) {
  // Refused before any signal, so that a tree model never hears of a row that cannot exist.
  if (position < 0 || position > childCount()) throw std::logic_error("invalid child index");
  emit attaching(*this, position);
  doAttach(child, position);
  emit attached();
}

bool Node::canRemoveChild(const BaseNodePtr& child) {
  return !isBusy() && !hasBusyDescendant(*child);
}

void Node::removeChild(const BaseNodePtr& child) {
  const int position = positionOf(child);
  emit detaching(*this, position);
  removeChildAt(child, position);
  emit detached();
}

BaseNode* Node::findTreatedRoot() {
  // The walk starts at this node, so a node treated as root finds itself.
  for (BaseNode* node = this; node != nullptr; node = node->parent()) {
    if (node->isTreatedAsRoot()) return node;
  }
  return nullptr;
}

void Node::restoreLinks(BaseNode& root) {
  for (const auto& c : mChildren) c->restoreLinks(root);
}

void Node::setParent(BaseNode* parent) { mParent = parent; }

int Node::getInsertPosition(const BaseNodePtr&) { return childCount(); }

void Node::doAttach(const BaseNodePtr& child, int position) {
  mChildren.insert(mChildren.begin() + position, child);
  child->setParent(this);
  adoptedWhileLoading(*child);
  // The child is already listed and linked here, so its restoreLinks can walk upwards. A subtree
  // built apart from a treated root skips this step and is reached through the recursion once its
  // top is attached below one.
  if (BaseNode* root = findTreatedRoot()) child->restoreLinks(*root);
}

void Node::removeChildAt(const BaseNodePtr& child, int position) {
  mChildren.erase(mChildren.begin() + position);
  child->setParent(nullptr);
}

}  // namespace marquelle::app::framework
