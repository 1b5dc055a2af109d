#pragma once

// The scene viewer of the 3-D panel, as far as the panel uses it so far: it follows the selected
// node, tells whether that node lies under a scene, and marks the panel's main camera (cull mask
// 1, name "Main "). The set, action and camera viewers whose scenes it gathers into the composite
// come with the clip geometry viewers; until then it shows no scene.
//
// Ownership: the panel owns it from building its scene to its destruction; the composite, the
// viewer, the view widget and the node are not owned. Threads: GUI thread only.

#include <QObject>

#include "app/views/action_lookup.h"

class QMenu;
class QWidget;

namespace osgViewer {
class Viewer;
}

namespace marquelle::app::framework {
class BaseNode;
}

namespace marquelle::app::views {

class Scene;

class SceneViewer : public QObject {
  Q_OBJECT

 public:
  SceneViewer(Scene* sceneGraph, osgViewer::Viewer* viewer, QWidget* viewWidget);
  ~SceneViewer() override;

  void setNode(framework::BaseNode* node);
  framework::BaseNode* getNode() const { return mNode; }
  void setVisible(bool visible);
  // Whether anything was added.
  bool addMenus(QMenu* menu, ActionLookup lookup);
  // The node or one of its ancestors is a scene node; false for no node.
  bool hasSceneAncestor() const;
  osgViewer::Viewer* getViewer() const { return mViewer; }
  QWidget* getViewWidget() const { return mViewWidget; }

 private:
  Scene* mSceneGraph;
  osgViewer::Viewer* mViewer;
  QWidget* mViewWidget;
  framework::BaseNode* mNode = nullptr;
};

}  // namespace marquelle::app::views
