#pragma once

// The base of commands that act on one node of a tree. The node belongs to its tree; the command
// only points to it and must not outlive it. The selection, when set by whoever hands the command
// to the controller, is kept up to date as the command creates, removes or restores nodes; a
// clone never carries it. GUI thread only.

#include "app/framework/command.h"

namespace marquelle::app::framework {

class BaseNode;
class Selection;

class NodeCommand : public Command {
 public:
  explicit NodeCommand(BaseNode& node);

  // The node.
  BaseSubject* subject() const override;
  // Executable and the node not busy.
  bool canExecute() override;
  // Executed and the node not busy.
  bool canUndo() override;

  BaseNode& getNode() const { return *mNode; }
  Selection* getSelection() const { return mSelection; }
  void setSelection(Selection* selection) { mSelection = selection; }

 protected:
  // Copies the state and the node, not the selection.
  NodeCommand(const NodeCommand& other);

  BaseNode* mNode;
  Selection* mSelection = nullptr;
};

}  // namespace marquelle::app::framework
