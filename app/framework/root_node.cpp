#include "app/framework/root_node.h"

#include "app/framework/edit_node_command.h"
#include "app/framework/rename_cmd.h"
#include "app/framework/tree.h"

namespace marquelle::app::framework {

RootNode::RootNode(Tree* tree) : Node(QObject::tr("Root")), mTree(tree) {
  removeCommands([](const Command& c) { return dynamic_cast<const EditNodeCommand*>(&c) != nullptr; });
  if (Command* rename = findCommand(
          [](const Command& c) { return dynamic_cast<const RenameCmd*>(&c) != nullptr; })) {
    removeCommand(rename);
  }
}

RootNode::~RootNode() = default;

BaseNodePtr RootNode::getSharedPtr() {
  // The tree model holds the root's pointer; a root that no tree shows has none.
  return mTree == nullptr ? BaseNodePtr() : mTree->getRoot();
}

Tree* RootNode::getTree() { return mTree; }

}  // namespace marquelle::app::framework
