#include "app/framework/delete_node_cmd.h"

#include "app/framework/selection.h"
#include "core/exception/exception.h"

namespace marquelle::app::framework {

DeleteNodeCmd::DeleteNodeCmd(BaseNode& node) : NodeCommand(node) { takePointers(); }

DeleteNodeCmd::DeleteNodeCmd(const DeleteNodeCmd& other)
    : EditNodeCommand(other), NodeCommand(other) {
  takePointers();
}

void DeleteNodeCmd::takePointers() {
  BaseNode* parent = mNode->parent();
  mParent = parent == nullptr ? BaseNodePtr() : parent->getSharedPtr();
  mNodePtr = mNode->getSharedPtr();
}

bool DeleteNodeCmd::canExecute() {
  // The parent asked is the one the execution removes from: the one taken when the command was
  // made, which the node must still have.
  return NodeCommand::canExecute() && mParent && mNodePtr && mNode->parent() == mParent.get() &&
         !mParent->isBusy() && mParent->canRemoveChild(mNodePtr);
}

bool DeleteNodeCmd::canUndo() {
  return NodeCommand::canUndo() && mParent && mParent->canAttach(mNodePtr);
}

CommandPtr DeleteNodeCmd::clone() const { return std::make_shared<DeleteNodeCmd>(*this); }

QString DeleteNodeCmd::name() const { return QObject::tr("Delete %1").arg(mNode->typeName()); }

BaseSubject* DeleteNodeCmd::subject() const { return mParent.get(); }

int DeleteNodeCmd::doExecute() {
  // A clone made while the node was outside a tree holds no pointers.
  core::exception::throwUnless(mParent && mNodePtr, "DeleteNodeCmd, the node is not in a tree");
  mIndex = mParent->positionOf(mNodePtr);
  mParent->removeChild(mNodePtr);
  if (mSelection) mSelection->select(mParent.get());
  return Executed;
}

int DeleteNodeCmd::doUndo() {
  core::exception::throwUnless(mParent && mNodePtr, "DeleteNodeCmd, the node is not in a tree");
  mParent->insertChild(mNodePtr, mIndex);
  if (mSelection) mSelection->select(mNodePtr.get());
  return Undone;
}

}  // namespace marquelle::app::framework
