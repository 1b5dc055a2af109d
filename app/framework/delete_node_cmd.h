#pragma once

// Removes a node from its parent; the command keeps the node alive while it is out of the tree.
// Its subject is the parent, which announces the change. The prototype of a node is made before
// the node is in a tree and holds no pointers; a clone takes them from the tree when it is made.
// GUI thread only.
// With a selection set, the parent becomes current after the removal and the node again after
// the undo, which puts it back at its former position.

#include "app/framework/base_node.h"
#include "app/framework/edit_node_command.h"
#include "app/framework/node_command.h"

namespace marquelle::app::framework {

class DeleteNodeCmd : public EditNodeCommand, public NodeCommand {
 public:
  explicit DeleteNodeCmd(BaseNode& node);
  // Copies the state and the node, and takes the parent and node pointers afresh.
  DeleteNodeCmd(const DeleteNodeCmd& other);

  // Executable, the node not busy, and it is still a child of the parent taken when the command
  // was made, which is not busy and gives it up.
  bool canExecute() override;
  // Executed, the node not busy, and the parent takes it back.
  bool canUndo() override;
  CommandPtr clone() const override;
  // "Delete <type name of the node>".
  QString name() const override;
  // The parent.
  BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  // The node the command removes.
  BaseNode* getNode() const { return mNodePtr.get(); }

 protected:
  BaseNodePtr mParent;
  BaseNodePtr mNodePtr;
  int mIndex = 0;

 private:
  void takePointers();
};

}  // namespace marquelle::app::framework
