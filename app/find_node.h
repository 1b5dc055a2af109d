#pragma once

// The first node of a kind in a subtree, the node itself first, then its children in order, depth
// first; null when there is none. GUI thread, like every node.

#include "app/framework/base_node.h"

namespace marquelle::app {

template <class Kind>
Kind* findNodeOfKind(framework::BaseNode& node) {
  if (auto* found = dynamic_cast<Kind*>(&node)) return found;
  for (int i = 0; i < node.childCount(); ++i)
    if (Kind* found = findNodeOfKind<Kind>(*node.child(i))) return found;
  return nullptr;
}

}  // namespace marquelle::app
