#pragma once

// Close: takes a project out of the project tree, or an imported movie out of the import tree,
// undoably: a delete command (the node stays alive inside the command, undo puts it back at its
// place) with its own menu text. Closing writes nothing: a project closed with unsaved changes
// keeps them inside the command. GUI thread only.

#include "app/framework/delete_node_cmd.h"

namespace marquelle::app::models::commands {

class CloseCmd : public framework::DeleteNodeCmd {
 public:
  using DeleteNodeCmd::DeleteNodeCmd;
  CloseCmd(const CloseCmd&) = default;

  framework::CommandPtr clone() const override;
  // "Close <the node's name>".
  QString name() const override;
};

}  // namespace marquelle::app::models::commands
