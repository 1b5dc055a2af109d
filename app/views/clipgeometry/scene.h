#pragma once

// The composite scene at the root of the 3-D panel's viewer: it holds the clip geometry scenes
// of the viewers that show the selection, switches each on or off, gives each a slice of one
// depth range (the first child nearest) so that the scenes of several viewers never cross in
// depth, and passes on their updateDue.
//
// Ownership: the panel owns the composite; the children are shared with the viewers that made
// them, and removing one or destroying the composite only drops its references. Threads: GUI
// thread only; the switch's update callback runs in the viewer's update traversal, inside Qt's
// painting.

#include <vector>

#include <osg/Switch>
#include <osg/ref_ptr>

#include "app/views/clipgeometry/clip_geometry_scene.h"
#include "app/views/frames/scene_graph_manager.h"

namespace marquelle::app::views {

class Scene : public SceneGraphManager {
  Q_OBJECT

 public:
  struct Child {
    ClipGeometryScenePtr scene;
    bool visible = true;
  };

  Scene();
  ~Scene() override;

  osg::ref_ptr<osg::Node> getRoot() override;

  // Appends the child, shown; re-slices the range when one is set; reports updateDue.
  void addChild(const ClipGeometryScenePtr& child);
  // Removes every entry of the child (it may have been added more than once) and its nodes.
  void removeChild(const ClipGeometryScenePtr& child);
  // Hands out the slices of the range; reports nothing itself (each child reports).
  void setDistanceRange(double nearDistance, double farDistance);
  // Each child drops its slice.
  void clearDistanceRange();
  void redistribute();

  // Out-of-range indices are ignored.
  void setChildVisible(int index, bool visible);
  void bringToFront(int index);
  void sendToBack(int index);
  void moveChild(int from, int to);
  // The entry whose child's root is the node; null for none.
  const Child* findChild(const osg::Node* node) const;
  // Drops every entry; the switch keeps its children.
  void clear();

  const std::vector<Child>& getChildren() const { return mChildren; }
  bool hasDistanceRange() const { return mHasDistanceRange; }

 public slots:
  void handleChildChanged();

 private:
  class ShowCB;

  void distribute();
  bool inside(int index) const { return index >= 0 && index < static_cast<int>(mChildren.size()); }

  osg::ref_ptr<osg::Switch> mRoot;
  std::vector<Child> mChildren;
  bool mHasDistanceRange = false;
  double mMinDistance = 0.0;
  double mMaxDistance = 0.0;
};

}  // namespace marquelle::app::views
