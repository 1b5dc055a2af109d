#pragma once

// The common base of the 3-D viewers of a clip's camera geometry (the analysis, action, set and
// camera viewers). Each subclass supplies the clip geometry scene it shows (getScene); the base
// gives them what they share:
// - a tool bar of its own in the main window's right tool bar area, with an exclusive set of
//   adjustment tools (Pointer, move, tilt, zoom, identify: frame_tools.h) and the plain actions
//   "Track current frame with viewfinder", "Select next %1" and "Select previous %1";
// - the tools' event handlers on the 3-D panel's view; a drag hands its result to rotateFrames or
//   zoomFrames, which the base refuses (the analysis and camera viewers make commands of them);
// - the viewfinder: the camera manipulator's home looks at the current frame, and with tracking
//   on the view jumps there at the next update traversal;
// - the tools' enablement and visibility as the clip, its playback and the frame selection change.
// A subclass adds its tools one kind at a time after construction (addTool).
//
// Ownership: the subclass's owner (the 3-D panel) owns it; it owns its tool bar (parented to the
// main window), its tool set, tools and handlers; the OSG viewer and the view widget are the
// panel's and must outlive it. Threads: GUI thread only; the scene root's update callback runs
// in the panel's update traversal inside Qt's painting.

#include <memory>

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QToolBar>
#include <QWidget>
#include <osg/Vec3d>
#include <osg/ref_ptr>

#include "app/views/action_lookup.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"

class QAction;
class QMenu;

namespace osgViewer {
class Viewer;
}

namespace marquelle::app::models {
class Playable;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::ui {
class Tool;
class ToolSet;
}  // namespace marquelle::app::ui

namespace marquelle::app::views {

class FrameIdentifier;
class FrameIdentifierTool;
class FrameTransformTool;
class RotatorXY;
class RotatorZ;
class Zoomer;

class BaseClipGeometryViewer : public QObject {
  Q_OBJECT

 public:
  enum ToolKind {
    TrackFrame = 0,
    Pointer = 1,
    MoveFrame = 2,
    TiltFrame = 3,
    ZoomViewfinder = 4,
    IdentifyFrame = 5,
    SelectNext = 6,
    SelectPrevious = 7,
  };

  // Without a main window there is no tool bar and no tool set, and the tool operations do
  // nothing.
  BaseClipGeometryViewer(const QString& toolBarName, osgViewer::Viewer* viewer,
                         QWidget* viewWidget);
  ~BaseClipGeometryViewer() override;

  virtual void refresh();
  virtual void applyPendingHome();
  virtual ClipGeometryScenePtr getScene() const = 0;
  virtual int getCurrentFrame() const;
  // The tool asks for itself, so that a viewer can answer per tool.
  virtual bool hasCurrentFrame(const ui::Tool* tool) const;
  virtual bool isCurrentSelectionModel() const;
  // A drag of the move or tilt tool ended with the frame's new transform relative to its
  // predecessor; algorithm 1 for a plain drag, 2 with Ctrl. Whether the model took it.
  virtual bool rotateFrames(const osg::Matrixd& transform, int algorithm);
  // A zoom drag's step (dragging) or its end, with the "focallength" node's matrix.
  virtual bool zoomFrames(const osg::Matrixd& transform, bool dragging);
  // Seeks this viewer's player when the clip is the one it plays.
  virtual bool selectFrame(models::VideoClipModel* clip, int frame);
  virtual void setActive(bool active);
  virtual bool addActions(QMenu* menu, ActionLookup lookup);
  virtual QString getKeyFrameTypeName() const;
  virtual QIcon getNextIcon() const;
  virtual QIcon getPreviousIcon() const;
  // Makes the frame current and points the viewfinder at it; an active viewer throws
  // std::out_of_range for a frame its scene does not hold.
  virtual void setCurrentFrame(int frame);
  // The player of the shown clip; null without a scene or clip.
  virtual models::Playable* getPlayable() const;

  void addTool(ToolKind kind);
  void removeTool(ToolKind kind);
  void addSeparator();
  void removeSeparator();
  bool isPointerToolSelected() const;
  bool isTracking() const;
  bool isActive() const { return mActive; }

  QToolBar* getToolBar() const { return mToolBar.data(); }
  ui::ToolSet* getToolSet() const { return mToolSet.get(); }
  osgViewer::Viewer* getViewer() const { return mViewer; }
  QWidget* getViewWidget() const { return mViewWidget.data(); }
  const std::shared_ptr<ui::Tool>& getPointerTool() const { return mPointerTool; }
  std::shared_ptr<FrameTransformTool> getMoveTool() const { return mMoveTool; }
  std::shared_ptr<FrameTransformTool> getTiltTool() const { return mTiltTool; }
  std::shared_ptr<FrameTransformTool> getZoomTool() const { return mZoomTool; }
  std::shared_ptr<FrameIdentifierTool> getIdentifyTool() const { return mIdentifyTool; }
  QAction* getHomeAction() const { return mHomeAction; }
  QAction* getNextAction() const { return mNextAction; }
  QAction* getPreviousAction() const { return mPreviousAction; }

 public slots:
  virtual void next();
  virtual void previous();
  virtual bool getNext(int& index);
  virtual bool getPrevious(int& index);
  virtual void checkEnablement();
  void home(bool track);

 protected:
  void setPendingHome() { mPendingHome = true; }
  // Eye at the origin, automatic home computation off; the next home keeps this aim.
  void setHome(const osg::Vec3d& centre, const osg::Vec3d& up);
  void requestRedraw();
  void selectPointerTool();

 private:
  void connectFrameSelector();
  // The manipulator's home looks at the frame, with the frame's own up direction.
  void aimViewfinder(int frame);
  void addTransformTool(ToolKind kind);

  QPointer<QToolBar> mToolBar;
  osgViewer::Viewer* mViewer;
  QPointer<QWidget> mViewWidget;
  bool mPendingHome = true;
  // The home was aimed from matrices the scene had not brought up to date yet.
  bool mHomeAimStale = false;
  std::unique_ptr<ui::ToolSet> mToolSet;
  std::shared_ptr<ui::Tool> mPointerTool;
  std::shared_ptr<FrameTransformTool> mMoveTool;
  std::shared_ptr<FrameTransformTool> mTiltTool;
  std::shared_ptr<FrameTransformTool> mZoomTool;
  std::shared_ptr<FrameIdentifierTool> mIdentifyTool;
  QAction* mHomeAction = nullptr;
  QAction* mNextAction = nullptr;
  QAction* mPreviousAction = nullptr;
  int mCurrentFrame = 0;
  bool mActive = true;
  bool mSelectionConnected = false;
  osg::ref_ptr<RotatorXY> mRotatorXY;
  osg::ref_ptr<RotatorZ> mRotatorZ;
  osg::ref_ptr<Zoomer> mZoomer;
  osg::ref_ptr<FrameIdentifier> mFrameIdentifier;
};

}  // namespace marquelle::app::views
