#pragma once

// The base of every command that adds a new child to a node: the creation commands of the
// project model build their node kinds in makeChild, the paste command reads the clipboard.
// The child made at the first execution is kept, so a redo adds the same node object again, and
// it stays alive while the command holds it. GUI thread only.

#include "app/framework/base_node.h"
#include "app/framework/node_command.h"

namespace marquelle::app::framework {

class CreateChildNodeCmd : public NodeCommand {
 public:
  explicit CreateChildNodeCmd(BaseNode& parent);

  // Executable, the parent not busy, and the parent takes a child that makeChild builds for
  // this question only. Any exception on the way answers false.
  bool canExecute() override;
  // Executed, the parent not busy, and the parent gives up the child.
  bool canUndo() override;
  // Makes the child on the first run (throws "CreateChildNodeCmd:: make child failed on
  // doExecute " when makeChild gives none) and adds it to the parent.
  int doExecute() override;
  // Removes the child from the parent.
  int doUndo() override;

  // Builds the new child.
  virtual BaseNodePtr makeChild() = 0;

  const BaseNodePtr& getChild() const { return mChild; }

 protected:
  // Copies the state and the parent; the copy has no selection and no child.
  CreateChildNodeCmd(const CreateChildNodeCmd& other);

  BaseNodePtr mChild;
};

}  // namespace marquelle::app::framework
