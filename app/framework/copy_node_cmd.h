#pragma once

// Puts an XML copy of a node and its subtree on the system clipboard; not undoable (the cut
// command undoes it directly). The node belongs to its tree. GUI thread only.
//
// So far the command names and clones itself; the copying comes with the node clipboard, and
// until then canExecute refuses it.

#include <QString>

#include "app/framework/edit_node_command.h"
#include "app/framework/ui_command.h"

namespace marquelle::app::framework {

class BaseNode;

class CopyNodeCmd : public EditNodeCommand, public UiCommand {
 public:
  explicit CopyNodeCmd(BaseNode& node);
  // Copies the state and the node, not the saved clipboard text.
  CopyNodeCmd(const CopyNodeCmd& other);

  bool canExecute() override;
  CommandPtr clone() const override;
  // "Copy <type name of the node>".
  QString name() const override;
  // The node.
  BaseSubject* subject() const override;
  int doExecute() override;

 private:
  BaseNode* mNode;
  QString mSavedText;
};

}  // namespace marquelle::app::framework
