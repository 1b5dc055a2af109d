#pragma once

// Copies a node to the clipboard and removes it from its parent, as one undoable step. GUI
// thread only.
//
// So far the command names and clones itself; cutting comes with the node clipboard, and until
// then canExecute refuses it.

#include "app/framework/copy_node_cmd.h"
#include "app/framework/delete_node_cmd.h"

namespace marquelle::app::framework {

class CutNodeCmd : public DeleteNodeCmd {
 public:
  explicit CutNodeCmd(BaseNode& node);
  // The delete part as DeleteNodeCmd's copy; the copy part from the other's state and node.
  CutNodeCmd(const CutNodeCmd& other);

  bool canExecute() override;
  bool canUndo() override;
  CommandPtr clone() const override;
  // "Cut <type name of the node>".
  QString name() const override;

 private:
  CopyNodeCmd mCopy;
};

}  // namespace marquelle::app::framework
