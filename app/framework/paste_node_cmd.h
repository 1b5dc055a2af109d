#pragma once

// Adds the node copy held by the system clipboard to a node, undoably. Its questions use the
// clipboard's node copy as read once per change of the clipboard (clipboardNodeCopy); its first
// run reads a node of its own; a redo adds that node object again, or repeats the target's own
// paste through the record its paste returned. GUI thread only.

#include "app/framework/create_child_node_cmd.h"
#include "app/framework/edit_node_command.h"

namespace marquelle::app::framework {

class PasteNodeCmd : public EditNodeCommand, public CreateChildNodeCmd {
 public:
  explicit PasteNodeCmd(BaseNode& target);
  // That of CreateChildNodeCmd; the copy has no paste record.
  PasteNodeCmd(const PasteNodeCmd& other);

  CommandPtr clone() const override;
  // "Paste".
  QString name() const override;
  // The node the clipboard holds (node_clipboard.h); empty without clipboard or node copy.
  // Errors of damaged text propagate.
  BaseNodePtr makeChild() override;
  // Executable, the target not busy, a node on the clipboard (clipboardNodeCopy), and the
  // target's canPaste accepts it; any exception answers false.
  bool canExecute() override;
  int doExecute() override;
  int doUndo() override;

 private:
  BaseNode::PasteReverserPtr mReverser;
};

}  // namespace marquelle::app::framework
