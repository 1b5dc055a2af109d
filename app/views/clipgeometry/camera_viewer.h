#pragma once

// The camera viewer of the 3-D panel: when the selection is a camera move or lies below one (an
// output clip of it, say), the outline of the virtual camera's frame at the move's current frame,
// blue on a control frame and green between, and the "Camera Tools" to turn, roll and zoom it.
// A finished drag becomes one command on the move's control frames: the one at the current frame,
// or all of them with "Adjust all camera frames simultaneously"; a drag the move cannot take (off
// a control frame, a focal length that would not be positive and finite) is refused, and the
// frame tools then put the outline back where the model has it. The move's player follows the
// frame that a selected output clip's player shows.
//
// Ownership: the scene viewer owns it; the move, the output clip and their players are not
// owned, and the viewer forgets each as it goes. Threads: GUI thread only; refresh runs in the
// panel's update traversal.

#include <vector>

#include "app/framework/command_ptr.h"
#include "app/views/clipgeometry/base_clip_geometry_viewer.h"
#include "app/views/clipgeometry/scene_element.h"

namespace marquelle::app::models {
class CameraMoveNode;
class Playable;
class RenderableNode;
}  // namespace marquelle::app::models

namespace marquelle::app::views {

class SceneViewer;

class CameraViewer : public BaseClipGeometryViewer, public SceneElement {
  Q_OBJECT

 public:
  explicit CameraViewer(SceneViewer* sceneViewer);
  ~CameraViewer() override;

  void setNode(framework::BaseNode* node) override;
  void collectScenes(std::vector<ClipGeometryScenePtr>& scenes) override;
  void setActive(bool active) override;
  bool addActions(QMenu* menu, ActionLookup lookup) override;
  ClipGeometryScenePtr getScene() const override { return mScene; }

  void refresh() override;
  bool hasCurrentFrame(const ui::Tool* tool) const override;
  bool rotateFrames(const osg::Matrixd& transform, int algorithm) override;
  bool zoomFrames(const osg::Matrixd& transform, bool dragging) override;
  QString getKeyFrameTypeName() const override;
  void setCurrentFrame(int frame) override;
  int getCurrentFrame() const override { return mCurrentFrame; }

  models::CameraMoveNode* getCameraMoveNode() const { return mCameraMoveNode; }
  QAction* getAdjustAllAction() const { return mAdjustAllAction; }

 public slots:
  bool getNext(int& index) override;
  bool getPrevious(int& index) override;
  void checkEnablement() override;
  void handleFrameChange();
  void handlePlayableDestroyed(QObject* object);
  void handleRenderNodeFrameChange();
  void handleRenderNodeModelChange();

 private:
  // The control frame CameraMoveNode's getNext or getPrevious finds from the current frame;
  // false when there is none or the current frame is outside the move.
  bool neighbourControlFrame(int (models::CameraMoveNode::*find)(int, int&), int& index);
  // The control frames a drag changes; empty when the current frame is no control frame and
  // adjust-all is off.
  std::vector<int> controlFramesToChange() const;
  bool runCommand(const framework::CommandPtr& command);
  void forgetMove();

  ClipGeometryScenePtr mScene;
  models::CameraMoveNode* mCameraMoveNode = nullptr;
  models::RenderableNode* mRenderNode = nullptr;
  models::Playable* mCameraPlayer = nullptr;
  models::Playable* mRenderPlayer = nullptr;
  int mCurrentFrame = -1;
  bool mActive = false;
  QAction* mAdjustAllAction = nullptr;
  QAction* mToolBarSeparator = nullptr;
};

}  // namespace marquelle::app::views
