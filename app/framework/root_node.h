#pragma once

// The top of a tree: a node named "Root" that knows the tree model showing it and offers no
// prototypes of its own (the concrete roots add theirs). GUI thread only.

#include "app/framework/node.h"

namespace marquelle::app::framework {

class RootNode : public Node {
 public:
  // The tree may be null until a tree model shows this root.
  explicit RootNode(Tree* tree);
  ~RootNode() override;

  // The root pointer held by the tree; empty without tree.
  BaseNodePtr getSharedPtr() override;
  Tree* getTree() override;

 private:
  Tree* mTree;
};

}  // namespace marquelle::app::framework
