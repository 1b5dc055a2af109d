#pragma once

// The analysis viewer of the 3-D panel, as far as the panel uses it so far: the analysis it
// shows, whether it is the panel's active viewer (its clip geometry scene is in the composite
// exactly while it is), the current frame, and the rolling-shutter node handed to it. Its frame
// tools, pins and drawing come with the clip geometry viewers.
//
// Ownership: the panel owns it; the composite, the viewer, the analysis and the view widget are
// not owned. Its scene is shared with the composite, which loses it when the viewer goes.
// Threads: GUI thread only.

#include <QObject>

#include "app/views/action_lookup.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"

class QMenu;
class QWidget;

namespace osgViewer {
class Viewer;
}

namespace marquelle::app::models {
class AnalysisNode;
class RollingShutterNode;
}  // namespace marquelle::app::models

namespace marquelle::app::views {

class Scene;

class AnalysisViewer : public QObject {
  Q_OBJECT

 public:
  // Active from the start: its scene goes into the composite.
  AnalysisViewer(Scene* sceneGraph, osgViewer::Viewer* viewer, models::AnalysisNode* analysis,
                 QWidget* viewWidget);
  ~AnalysisViewer() override;

  models::AnalysisNode* getNode() const { return mNode; }
  // Activated, the scene goes back into the composite; deactivated, it leaves it.
  void setActive(bool active);
  bool isActive() const { return mActive; }
  void setCurrentFrame(int frame) { mCurrentFrame = frame; }
  int getCurrentFrame() const { return mCurrentFrame; }
  void addActions(QMenu* menu, ActionLookup lookup);
  void setRollingShutterNode(models::RollingShutterNode* node) { mRollingShutterNode = node; }
  models::RollingShutterNode* getRollingShutterNode() const { return mRollingShutterNode; }
  void removeRollingShutterManipulator() { mRollingShutterNode = nullptr; }
  const ClipGeometryScenePtr& getScene() const { return mScene; }

 private:
  Scene* mSceneGraph;
  osgViewer::Viewer* mViewer;
  models::AnalysisNode* mNode;
  QWidget* mViewWidget;
  ClipGeometryScenePtr mScene;
  bool mActive = true;
  int mCurrentFrame = -1;
  models::RollingShutterNode* mRollingShutterNode = nullptr;
};

}  // namespace marquelle::app::views
