/*
 * Ties a command to one node and lets that node's busy state block both execution and undo, on top
 * of the command's own state.
 */
#include "app/framework/node_command.h"

#include "app/framework/base_node.h"

namespace marquelle::app::framework {

NodeCommand::NodeCommand(BaseNode& node) : mNode(&node) {}

NodeCommand::NodeCommand(const NodeCommand& other) : Command(other), mNode(other.mNode) {}

BaseSubject* NodeCommand::subject() const { return mNode; }

bool NodeCommand::canExecute() { return isExecutable() && !mNode->isBusy(); }

bool NodeCommand::canUndo() { return isExecuted() && !mNode->isBusy(); }

}  // namespace marquelle::app::framework
