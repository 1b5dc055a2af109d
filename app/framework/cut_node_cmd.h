#pragma once

// Copies a node to the clipboard and removes it from its parent, as one undoable step: it runs
// its own copy command directly, and its undo puts back both the node and the clipboard text
// that the copy replaced. GUI thread only.

#include "app/framework/copy_node_cmd.h"
#include "app/framework/delete_node_cmd.h"

namespace marquelle::app::framework {

class CutNodeCmd : public DeleteNodeCmd {
 public:
  explicit CutNodeCmd(BaseNode& node);
  // The delete part as DeleteNodeCmd's copy; the copy part from the other's state and node.
  CutNodeCmd(const CutNodeCmd& other);

  // The delete part's answer, the copy part executable, and a clipboard.
  bool canExecute() override;
  // The delete part's answer, the copy part executed, and a clipboard.
  bool canUndo() override;
  CommandPtr clone() const override;
  // "Cut <type name of the node>".
  QString name() const override;
  int doExecute() override;
  int doUndo() override;

 private:
  CopyNodeCmd mCopy;
};

}  // namespace marquelle::app::framework
