/*
 * Adds a new child to the node and selects it; undo removes it and selects the parent.
 */
#include "app/framework/create_child_node_cmd.h"

#include "app/framework/selection.h"
#include "core/exception/exception.h"

namespace marquelle::app::framework {

CreateChildNodeCmd::CreateChildNodeCmd(BaseNode& parent) : NodeCommand(parent) {}

CreateChildNodeCmd::CreateChildNodeCmd(const CreateChildNodeCmd& other) : NodeCommand(other) {}

// Tries a throwaway child, so makeChild must be repeatable and leave the tree alone. An exception
// counts as no.
bool CreateChildNodeCmd::canExecute() {
  try {
    if (!isExecutable() || mNode->isBusy()) return false;
    const BaseNodePtr trial = makeChild();
    return trial && mNode->canAttach(trial);
  } catch (...) {
    return false;
  }
}

bool CreateChildNodeCmd::canUndo() {
  return isExecuted() && !mNode->isBusy() && mChild && mNode->canRemoveChild(mChild);
}

int CreateChildNodeCmd::doExecute() {
  // A redo attaches the same child again, so later commands that refer to it stay valid.
  if (!mChild) mChild = makeChild();
  if (!mChild) {
    throw core::exception::Exception("CreateChildNodeCmd:: make child failed on doExecute ");
  }
  mNode->addChild(mChild);
  if (mSelection) mSelection->select(mChild.get());
  return Executed;
}

int CreateChildNodeCmd::doUndo() {
  mNode->removeChild(mChild);
  if (mSelection) mSelection->select(mNode);
  return Undone;
}

}  // namespace marquelle::app::framework
