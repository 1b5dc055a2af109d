#pragma once

// The scene viewer of the 3-D panel: the owner and dispatcher of the viewers that show a node
// under a scene (the set viewer's background frames, the action viewer's action frames, the
// camera viewer's virtual camera) and of the Direct Renderer. Every selection, every show or
// hide of the panel and every context menu passes through it to its parts; each element decides
// for itself what it shows, and the scene viewer puts exactly the scenes they report into the
// panel's composite, the last reported nearest. It also marks the panel's main camera (cull
// mask 1, name "Main "), so that nodes meant only for the Direct Renderer (mask 2) stay out of
// the panel.
//
// Ownership: the panel owns it from building its scene to its destruction; it owns the
// elements and the renderer; the composite, the viewer, the view widget and the node are not
// owned. Threads: GUI thread only.

#include <QObject>
#include <memory>
#include <vector>

#include "app/views/action_lookup.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"

class QMenu;
class QWidget;

namespace osgViewer {
class Viewer;
}

namespace marquelle::app::framework {
class BaseNode;
}

namespace marquelle::app::views {

class ActionViewer;
class CameraFrameImageGenerator;
class CameraViewer;
class Scene;
class SceneElement;
class SetViewer;

class SceneViewer : public QObject {
  Q_OBJECT

 public:
  SceneViewer(Scene* sceneGraph, osgViewer::Viewer* viewer, QWidget* viewWidget);
  ~SceneViewer() override;

  void setNode(framework::BaseNode* node);
  framework::BaseNode* getNode() const { return mNode; }
  // Puts the scenes the elements now report into the composite, when they changed.
  void updateScenes();
  void setVisible(bool visible);
  // The elements' actions, separated, then the Direct Renderer's sub-menu; whether the last
  // part added anything. The menu never ends in a separator.
  bool addMenus(QMenu* menu, ActionLookup lookup);
  // The node or one of its ancestors is a scene node; false for no node.
  bool hasSceneAncestor() const;
  osgViewer::Viewer* getViewer() const { return mViewer; }
  QWidget* getViewWidget() const { return mViewWidget; }
  const std::vector<ClipGeometryScenePtr>& getShownScenes() const { return mShownScenes; }
  CameraFrameImageGenerator* getGenerator() const { return mGenerator.get(); }
  SetViewer* getSetViewer() const { return mSetViewer; }
  ActionViewer* getActionViewer() const { return mActionViewer; }
  CameraViewer* getCameraViewer() const { return mCameraViewer; }

 private:
  Scene* mSceneGraph;
  osgViewer::Viewer* mViewer;
  QWidget* mViewWidget;
  framework::BaseNode* mNode = nullptr;
  std::vector<std::shared_ptr<SceneElement>> mElements;
  std::vector<ClipGeometryScenePtr> mShownScenes;
  std::unique_ptr<CameraFrameImageGenerator> mGenerator;
  // The elements as their own kinds, owned through mElements.
  SetViewer* mSetViewer = nullptr;
  ActionViewer* mActionViewer = nullptr;
  CameraViewer* mCameraViewer = nullptr;
};

}  // namespace marquelle::app::views
