#pragma once

// The 3-D scene of one clip's camera geometry, as far as the 3-D panel uses it so far: its
// sub-graph, the depth band the panel's composite scene (scene.h) gives it, the clip it shows,
// and the picking of its per-frame nodes. It draws no frames yet; its frames' nodes, their
// callbacks and loading come with the clip geometry viewers.
//
// Ownership: shared (std::shared_ptr) by the viewer that makes it and the composite scene that
// shows it; the clip is not owned. Threads: GUI thread only.

#include <memory>
#include <vector>

#include <osg/Group>
#include <osg/NodeCallback>
#include <osg/ref_ptr>
#include <osgUtil/LineSegmentIntersector>

#include "app/views/frames/frame.h"
#include "app/views/frames/scene_graph_manager.h"

namespace marquelle::app::models {
class VideoClipModel;
}

namespace marquelle::app::views {

class ClipGeometryScene : public SceneGraphManager {
  Q_OBJECT

 public:
  // The base of the update callbacks of one frame's nodes: the scene and the frame they serve,
  // which a pick finds from the node it hit.
  class ClipNodeCB : public osg::NodeCallback {
   public:
    ClipNodeCB(ClipGeometryScene* scene, FramePtr frame);
    ClipGeometryScene* getScene() const { return mScene; }
    const FramePtr& getFrame() const { return mFrame; }

   private:
    ClipGeometryScene* mScene;
    FramePtr mFrame;
  };

  explicit ClipGeometryScene(models::VideoClipModel* clip);
  ~ClipGeometryScene() override;

  osg::ref_ptr<osg::Node> getRoot() override;
  models::VideoClipModel* getClipModel() const { return mClipModel; }

  // Takes the depth band; throws core::exception::Exception "Min distance must not be greater
  // than maxDistance" when near exceeds far. Reports updateDue.
  void setDistanceRange(double nearDistance, double farDistance);
  // Drops the depth band (the frames go back to their own focal planes) and reports updateDue;
  // nothing without a band.
  void requestUpdate();
  bool hasDistanceRange() const { return !mNoDistanceRange; }
  double getMinDistance() const { return mMinDistance; }
  double getMaxDistance() const { return mMaxDistance; }

  // For each hit, nearest first, the first update callback that is a ClipNodeCB on the way from
  // the hit node up to the root; hits on anything else add nothing.
  static void collectClipNodeCallbacks(
      const osgUtil::LineSegmentIntersector::Intersections& intersections,
      std::vector<ClipNodeCB*>& callbacks);

 private:
  models::VideoClipModel* mClipModel;
  bool mNoDistanceRange = true;
  double mMinDistance = 1.0;
  double mMaxDistance = 1.0;
  osg::ref_ptr<osg::Group> mRoot;
};

using ClipGeometryScenePtr = std::shared_ptr<ClipGeometryScene>;

}  // namespace marquelle::app::views
