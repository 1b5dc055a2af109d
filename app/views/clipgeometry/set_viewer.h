#pragma once

// The set viewer of the 3-D panel: when the selection is a scene or lies below one, the frames
// of the scene's base clip that make its background set are drawn at their camera geometry,
// each with the scene's transparency for it and cut to the part that shows the scene; all other
// frames stay hidden. A scene selected on its own (not through one of its camera moves) turns
// the view once towards its middle background frame. Its scene is also what the Direct Renderer
// photographs behind the action, once all its images have loaded.
//
// Ownership: the scene viewer owns it; the scene node is not owned; the clip geometry scene lives
// as long as the viewer. Threads: GUI thread only; the scene root's callback runs in the
// panel's update traversal.

#include <vector>

#include "app/views/clipgeometry/base_clip_geometry_viewer.h"
#include "app/views/clipgeometry/scene_element.h"
#include "core/geometry/region/region.h"

namespace marquelle::app::models {
class SceneNode;
}

namespace marquelle::app::views {

class SceneViewer;

class SetViewer : public BaseClipGeometryViewer, public SceneElement {
  Q_OBJECT

 public:
  explicit SetViewer(SceneViewer* sceneViewer);
  ~SetViewer() override;

  void setNode(framework::BaseNode* node) override;
  void collectScenes(std::vector<ClipGeometryScenePtr>& scenes) override;
  // The scene viewer's activation leaves this viewer alone.
  void setActive(bool active) override;
  bool addActions(QMenu* menu, ActionLookup lookup) override {
    return SceneElement::addActions(menu, lookup);
  }
  ClipGeometryScenePtr getScene() const override { return mScene; }
  void applyPendingHome() override;

  // The part of the frame that shows the scene; false (the whole frame) outside the clip or
  // without a scene.
  bool getSceneRegion(int frame, core::geometry::region::Region& region) const;
  // Background frame images are still being fetched.
  bool isLoadingFrames() const;
  models::SceneNode* getSceneNode() const { return mSceneNode; }
  int getMiddleFrame() const { return mMiddleFrame; }
  bool isHomePending() const { return mPendingHome; }

 public slots:
  void handleBackgroundFramesChanged(std::vector<int> frames);
  void handleCommandFinished();

 private:
  void updateBackground();

  bool mPendingHome = false;
  models::SceneNode* mSceneNode = nullptr;
  SceneViewer* mSceneViewer;
  ClipGeometryScenePtr mScene;
  int mMiddleFrame = 0;
};

}  // namespace marquelle::app::views
