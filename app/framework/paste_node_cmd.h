#pragma once

// Adds the node copy held by the system clipboard to a node, undoably. GUI thread only.
//
// So far the command names and clones itself; pasting comes with the node clipboard, and until
// then it finds no node on the clipboard and canExecute refuses it.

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
  BaseNodePtr makeChild() override;

 private:
  BaseNode::PasteReverserPtr mReverser;
};

}  // namespace marquelle::app::framework
