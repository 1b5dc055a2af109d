#pragma once

// The 3-D panel of the main window ("scene", with its graphics view "sceneGeometry"): one
// scene-graph viewer with the composite scene (scene.h) at its root and a key switch of camera
// manipulators ('1' the origin-centred one, the default; '2' a trackball). For each selection,
// and whenever the controller starts or ends an analysis, it chooses the clip geometry viewers
// that fill the composite: the scene viewer always, the analysis viewer for a node under an
// analysis with results, the analysis progress viewer while the selected analysis is analysed.
// It keeps the analysis viewer's current frame with the player's and carries the 3-D views'
// background colour (settings group "3DViewer", key "BackgroundColour").
//
// A selection made before the panel is first shown is kept; the viewers are built for it when
// the scene is.
//
// Ownership: the widget owns its viewers, the composite and (by reference count) the graphics
// scene and the manipulator; the selected node and the running command's subject are not
// owned. Threads: GUI thread only; the controller's signals arrive there.

#include <memory>

#include <QPointer>
#include <osg/ref_ptr>

#include "app/framework/command.h"
#include "app/views/movie_selection_handler_with_graphics_view.h"

namespace marquelle::app::qosgutil {
class QOSGScene;
}

namespace marquelle::app::views {

class AnalysisProgressViewer;
class AnalysisViewer;
class OriginCenteredManipulator;
class Scene;
class SceneViewer;

class GeometryManager : public MovieSelectionHandlerWithGraphicsView {
  Q_OBJECT

 public:
  static constexpr double kNearDistance = 2.0;
  static constexpr double kFarDistance = 15.0;
  static constexpr int kZoomSteps = 5;

  explicit GeometryManager(QWidget* parent = nullptr);
  ~GeometryManager() override;

  // Whether the View menu's zoom actions make sense: an analysis is shown, or the selection lies
  // under a scene.
  bool canZoom() const;

  void setVisible(bool visible) override;
  void setBackgroundColour(const QColor& colour) override;
  QColor getBackgroundColour() override;
  void addActions(QMenu* menu, ActionLookup lookup) override;

  // What the panel holds now; null before the first show.
  qosgutil::QOSGScene* getScene() const { return mScene.get(); }
  OriginCenteredManipulator* getOriginManipulator() const { return mOriginManipulator.get(); }
  Scene* getSceneGraph() const { return mSceneGraph.get(); }
  AnalysisProgressViewer* getProgressViewer() const { return mProgressViewer.get(); }
  AnalysisViewer* getAnalysisViewer() const { return mAnalysisViewer.get(); }
  SceneViewer* getSceneViewer() const { return mSceneViewer.get(); }

 public slots:
  void handling(const framework::CommandPtr& command);
  void finished(const framework::CommandPtr& command);
  void reset();
  void toggleZoomIn();
  void toggleZoomOut();

  void newSelection(framework::BaseNode* current, framework::BaseNode* previous) override;
  void handleFrameChange() override;

 protected:
  void updateView() override;
  bool createScene() override;

 private:
  void rebuildViewers();
  void toggleZoom(bool zoomIn);

  osg::ref_ptr<qosgutil::QOSGScene> mScene;
  osg::ref_ptr<OriginCenteredManipulator> mOriginManipulator;
  std::unique_ptr<Scene> mSceneGraph;
  std::unique_ptr<AnalysisProgressViewer> mProgressViewer;
  std::unique_ptr<AnalysisViewer> mAnalysisViewer;
  std::unique_ptr<SceneViewer> mSceneViewer;
  // Forgotten when the node goes, so that a later command or colour change finds no stale node.
  QPointer<framework::BaseNode> mSelection;
  framework::CommandPtr mRunningAnalysis;
};

}  // namespace marquelle::app::views
