#include "app/framework/delete_node_cmd.h"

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

bool DeleteNodeCmd::canExecute() { return false; }

bool DeleteNodeCmd::canUndo() { return false; }

CommandPtr DeleteNodeCmd::clone() const { return std::make_shared<DeleteNodeCmd>(*this); }

QString DeleteNodeCmd::name() const { return QObject::tr("Delete %1").arg(mNode->typeName()); }

BaseSubject* DeleteNodeCmd::subject() const { return mParent.get(); }

int DeleteNodeCmd::doExecute() { return ExecuteFailed; }

int DeleteNodeCmd::doUndo() { return UndoFailed; }

}  // namespace marquelle::app::framework
