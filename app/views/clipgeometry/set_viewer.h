#pragma once

// The set viewer of the 3-D panel: a scene's background frames, drawn at their camera geometry;
// also what the Direct Renderer photographs behind the action. So far it holds only what the
// Direct Renderer asks of it (its scene, whether images are still loading) and shows nothing;
// the frames come with the clip geometry viewers' base.
//
// Ownership: the scene viewer owns it; the scene node is not owned. Threads: GUI thread only.

#include <QObject>

#include "app/views/clipgeometry/scene_element.h"

namespace marquelle::app::views {

class SceneViewer;

class SetViewer : public QObject, public SceneElement {
  Q_OBJECT

 public:
  explicit SetViewer(SceneViewer* sceneViewer);
  ~SetViewer() override;

  void setNode(framework::BaseNode* node) override;
  void collectScenes(std::vector<ClipGeometryScenePtr>& scenes) override;
  void setActive(bool active) override;
  ClipGeometryScenePtr getScene() const { return mScene; }
  // Background frame images are still being fetched.
  bool isLoadingFrames() const;

 private:
  SceneViewer* mSceneViewer;
  ClipGeometryScenePtr mScene;
};

}  // namespace marquelle::app::views
