#pragma once

// The action viewer of the 3-D panel: for a node in a scene's action streams or in a camera move,
// the frames of the scene's base clip that carry the action, each cut to the action's region at
// that frame; optionally also their background, merged into the set by a transparency ramp
// around the action or shown as much as possible with extra nearby frames. Outside a camera move
// it follows the clip's player; inside one, the move's player, through each stream's cue card.
// A second pair of scenes over a private copy of the clip carries node mask 2, drawn only by the
// Direct Renderer's camera, which asks for the action of each move frame it renders
// (prepareCameraFrame).
//
// Ownership: the scene viewer owns it; it owns the clip copy and its four scenes; the nodes and
// the clip are not owned, and the viewer forgets each as it goes. Threads: GUI thread only; the
// region functions run in the panel's update traversal.

#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "app/views/clipgeometry/base_clip_geometry_viewer.h"
#include "app/views/clipgeometry/scene_element.h"
#include "app/views/frames/frame_geometry.h"
#include "core/geometry/region/region.h"

class QSpinBox;

namespace marquelle::app::models {
class CameraMoveNode;
class StreamNode;
class StreamsNode;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::views {

class SceneViewer;

class ActionViewer : public BaseClipGeometryViewer, public SceneElement {
  Q_OBJECT

 public:
  using RegionMap = std::map<int, core::geometry::region::Region>;

  explicit ActionViewer(SceneViewer* sceneViewer);
  ~ActionViewer() override;

  void setNode(framework::BaseNode* node) override;
  void collectScenes(std::vector<ClipGeometryScenePtr>& scenes) override;
  void setActive(bool active) override;
  bool addActions(QMenu* menu, ActionLookup lookup) override;
  ClipGeometryScenePtr getScene() const override { return mActionScene; }
  void checkEnablement() override;

  // Shows, in the Direct Renderer's scenes, the action of the move frame; noRedraw asks for no
  // redraw.
  void prepareCameraFrame(int frame, bool noRedraw);
  bool getActionFrameRegion(const FramePtr& frame, core::geometry::region::Region& region,
                            bool forCamera) const;
  bool getBackgroundFrameRegion(const FramePtr& frame, core::geometry::region::Region& region,
                                AlphaMap& alphas, bool forCamera) const;
  // The extra background frames around the frame: alternately after and before it, by the step.
  std::vector<int> getExtraFrames(int frame) const;

  const RegionMap& getFrameRegions() const { return mFrameRegions; }
  const RegionMap& getCameraFrameRegions() const { return mCameraFrameRegions; }
  ClipGeometryScenePtr getBackgroundScene() const { return mBackgroundScene; }
  ClipGeometryScenePtr getCameraActionScene() const { return mCameraActionScene; }
  ClipGeometryScenePtr getCameraBackgroundScene() const { return mCameraBackgroundScene; }
  models::StreamsNode* getStreamsNode() const { return mStreamsNode; }
  QAction* getMergeAction() const { return mMergeAction; }
  QAction* getShowAction() const { return mShowAction; }
  QAction* getWireframeAction() const { return mWireframeAction; }

 public slots:
  void mergeBackground();
  void showBackground();
  void showWireframe();
  void handleFrameChanged();
  void handleCameraFrameChanged();
  void handleActionAlignmentChanged(const marquelle::app::models::StreamNode& stream, int start);
  void showExtraBackgroundFrames(int count);
  void showExtraBackgroundStep(int step);
  void handleCommandFinished();

 private:
  void createToolBarItems();
  void createScenes();
  void releaseScenes();
  void setStreams(models::StreamsNode* streams, bool inScene);
  void setCameraMove(models::CameraMoveNode* move);
  void fillRegions(RegionMap& map, int moveFrame);
  void applyRegionMap(const ClipGeometryScenePtr& scene, const RegionMap& map, unsigned mask);
  void showExtraFrames(const ClipGeometryScenePtr& scene, int frame, unsigned mask);
  void backgroundModeChanged();
  // Merge or show toggled: the other one goes off when it comes on, and the background is redone.
  void backgroundModeToggled(QAction* toggled, QAction* other);
  void releaseRenderedFrames();
  bool isChecked(const QAction* action) const;

  SceneViewer* mSceneViewer;
  ClipGeometryScenePtr mActionScene;
  ClipGeometryScenePtr mBackgroundScene;
  ClipGeometryScenePtr mCameraActionScene;
  ClipGeometryScenePtr mCameraBackgroundScene;
  std::unique_ptr<models::VideoClipModel> mClipCopy;
  models::StreamsNode* mStreamsNode = nullptr;
  models::CameraMoveNode* mCameraMoveNode = nullptr;
  // Cleared when the node goes, so that a later selection never looks at a freed node.
  framework::BaseNode* mLastNode = nullptr;
  QMetaObject::Connection mLastNodeGone;
  // The move above the last node when that was a background clip.
  QPointer<QObject> mBackgroundClipMove;
  models::VideoClipModel* mClip = nullptr;
  QAction* mMergeAction = nullptr;
  QAction* mShowAction = nullptr;
  QAction* mWireframeAction = nullptr;
  QAction* mExtraFramesAction = nullptr;
  QAction* mExtraStepAction = nullptr;
  int mExtraFrameCount = 0;
  int mExtraFrameStep = 1;
  RegionMap mCameraFrameRegions;
  RegionMap mFrameRegions;
};

}  // namespace marquelle::app::views
