#pragma once

// What the scene viewer asks of each of the viewers it dispatches to (the set, action and
// camera viewers): each looks at the node it is given and decides for itself what it shows, and
// hands the scene it shows to the scene viewer, which puts exactly those into the panel's
// composite. Threads: GUI thread only.

#include <vector>

#include "app/views/action_lookup.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"

class QMenu;

namespace marquelle::app::framework {
class BaseNode;
}

namespace marquelle::app::views {

class SceneElement {
 public:
  virtual ~SceneElement() {}
  // The node may be null; the element then shows nothing.
  virtual void setNode(framework::BaseNode* node) = 0;
  // Appends the scene shown, if any.
  virtual void collectScenes(std::vector<ClipGeometryScenePtr>& scenes) = 0;
  virtual void setActive(bool active) = 0;
  // Whether anything was added.
  virtual bool addActions(QMenu*, ActionLookup) { return false; }
};

}  // namespace marquelle::app::views
