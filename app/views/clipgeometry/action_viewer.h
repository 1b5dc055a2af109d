#pragma once

// The action viewer of the 3-D panel: a scene's action frames over its background, for a node in
// the scene's streams or in a camera move; the Direct Renderer asks it for the action frames of
// each camera-move frame it renders. So far it holds only that call and shows nothing; the
// action frames come with the clip geometry viewers' base.
//
// Ownership: the scene viewer owns it. Threads: GUI thread only.

#include <QObject>

#include "app/views/clipgeometry/scene_element.h"

namespace marquelle::app::views {

class SceneViewer;

class ActionViewer : public QObject, public SceneElement {
  Q_OBJECT

 public:
  explicit ActionViewer(SceneViewer* sceneViewer);
  ~ActionViewer() override;

  void setNode(framework::BaseNode* node) override;
  void collectScenes(std::vector<ClipGeometryScenePtr>& scenes) override;
  void setActive(bool active) override;
  // Shows the action frames that belong to the camera-move frame; noRedraw asks for no redraw.
  void prepareCameraFrame(int frame, bool noRedraw);

 private:
  SceneViewer* mSceneViewer;
};

}  // namespace marquelle::app::views
