/*
 * Shows the action of a clip, cut out by stream regions, over an optional background in the
 * geometry viewer. setNode derives the streams and the camera move from the selected node;
 * setStreams then builds or releases four scenes, and setCameraMove attaches the move's player.
 * Each frame change fills a map from clip frame to region, shows just those frames in the scenes
 * and asks for a redraw. The scenes call back for the region of a frame, which is read from the
 * same maps. The camera scenes have a map, a clip copy and a node mask (2, not 1) of their own.
 */
#include "app/views/clipgeometry/action_viewer.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSpinBox>
#include <QToolBar>

#include "app/framework/base_node.h"
#include "app/framework/controller.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/base_stream_frame.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/views/clipgeometry/scene_viewer.h"
#include "app/views/frames/frame.h"
#include "core/geometry/region/boolean_operations.h"

namespace marquelle::app::views {
namespace {

using core::geometry::region::Region;

// How far the merged background reaches beyond the action's bounds, in pixels.
constexpr int kMergeMargin = 30;

// Frames start out hidden, and applyRegionMap shows the ones that have a region.
ClipGeometryScene::FrameState actionHiddenPictureState() {
  ClipGeometryScene::FrameState state;
  state.mStyle = 2;
  state.mHidden = true;
  return state;
}

// The scene's signals stay off while a batch of frames changes; the caller asks for the redraw.
class QuietScene {
 public:
  explicit QuietScene(ClipGeometryScene& scene)
      : mScene(scene), mWereEnabled(scene.areSignalsEnabled()) {
    // The destructor puts back the state found here instead of always switching signals on, so a
    // scene that was already quiet stays quiet.
    mScene.setSignalsEnabled(false);
  }
  ~QuietScene() { mScene.setSignalsEnabled(mWereEnabled); }

 private:
  ClipGeometryScene& mScene;
  bool mWereEnabled;
};

}  // namespace

ActionViewer::ActionViewer(SceneViewer* sceneViewer)
    : BaseClipGeometryViewer(QObject::tr("Action Tools"), sceneViewer->getViewer(),
                             sceneViewer->getViewWidget()),
      mSceneViewer(sceneViewer) {
  // The connection is made only here, so a controller has to exist before the viewer for finished
  // commands to refresh the regions.
  if (framework::Controller* controller = framework::Controller::instance()) {
    connect(controller, &framework::Controller::finished, this,
            &ActionViewer::handleCommandFinished);
  }
}

ActionViewer::~ActionViewer() {
  setCameraMove(nullptr);
  if (models::Playable* player = models::findPlayable(mClip))
    disconnect(player, nullptr, this, nullptr);
  mFrameRegions.clear();
  mCameraFrameRegions.clear();
  // The scenes hold lambdas that capture this viewer and read its region maps.
  releaseScenes();
}

// A null action counts as unchecked. The tool bar items do not exist until createToolBarItems has
// run, and without a tool bar they are never made, so callers need no check of their own.
bool ActionViewer::isChecked(const QAction* action) const {
  return action != nullptr && action->isChecked();
}

// Works out from the node's ancestors what to show, and passes on only what has changed. A null
// node gives no streams and no move, which clears the display.
void ActionViewer::setNode(framework::BaseNode* node) {
  disconnect(mLastNodeGone);
  mLastNode = node;
  if (mLastNode != nullptr) {
    // The node is kept as a plain pointer and read again on later frame changes and region
    // callbacks, so it has to be cleared when the node dies.
    mLastNodeGone = connect(mLastNode, &QObject::destroyed, this, [this] { mLastNode = nullptr; });
  }
  models::StreamsNode* streams =
      node != nullptr ? node->findAncestor<models::StreamsNode>() : nullptr;
  models::CameraMoveNode* move =
      node != nullptr ? node->findAncestor<models::CameraMoveNode>() : nullptr;
  // A move whose scene has lost its action streams (the group deleted) shows no action.
  if (streams == nullptr && move != nullptr) streams = move->findActionStreams();
  models::SceneNode* scene = node != nullptr ? node->findAncestor<models::SceneNode>() : nullptr;

  // Remembers the move whose frames were last dropped for its background clip. Going from the
  // background clip to another node finds it here and drops the frames once more, because they
  // were rendered without the action.
  auto* previousMove = static_cast<models::CameraMoveNode*>(mBackgroundClipMove.data());
  mBackgroundClipMove = nullptr;
  if (move != nullptr && dynamic_cast<models::BackgroundClipNode*>(node) != nullptr) {
    // The background clip is rendered without the action.
    move->releaseAllFrameImages();
    streams = nullptr;
    mBackgroundClipMove = move;
  } else if (previousMove != nullptr) {
    // Its frames are rendered again, now with the action.
    previousMove->releaseAllFrameImages();
  }
  // The streams go first: setCameraMove ends in handleCameraFrameChanged, which does nothing until
  // setStreams has created the scenes.
  if (streams != mStreamsNode) setStreams(streams, scene != nullptr);
  if (move != mCameraMoveNode) setCameraMove(move);
}

// Switches to another streams group, or to none. A group outside a scene is treated like no group.
// The old group and the old clip's player are disconnected before the pointers change, since they
// could not be reached afterwards.
void ActionViewer::setStreams(models::StreamsNode* streams, bool inScene) {
  if (mStreamsNode != nullptr) disconnect(mStreamsNode, nullptr, this, nullptr);
  mStreamsNode = streams;
  if (models::Playable* player = models::findPlayable(mClip)) {
    disconnect(player, nullptr, this, nullptr);
  }
  if (mStreamsNode != nullptr && inScene) {
    connect(mStreamsNode, &QObject::destroyed, this, [this] {
      // The group went: nothing of it may be read again.
      mStreamsNode = nullptr;
      setStreams(nullptr, false);
      mSceneViewer->updateScenes();
    });
    mClip = mStreamsNode->getVideoClipModel();
    // The camera scenes work on a clone, so that they do not share a clip model with the scenes
    // that follow the player.
    mClipCopy = mClip != nullptr ? mClip->clone() : nullptr;
    if (models::Playable* player = models::findPlayable(mClip)) {
      connect(player, &models::Playable::frameChanged, this, &ActionViewer::handleFrameChanged);
    }
    createToolBarItems();
    // The four scenes are created and released together, so testing one of them stands for all.
    // Existing scenes are kept and only pointed at the new clip.
    if (mActionScene) {
      mActionScene->setClipModel(mClip);
      mCameraActionScene->setClipModel(mClipCopy.get());
      mBackgroundScene->setClipModel(mClip);
      mCameraBackgroundScene->setClipModel(mClipCopy.get());
    } else {
      createScenes();
    }
    // Returns at once while a camera move is set; the regions then come from
    // handleCameraFrameChanged.
    handleFrameChanged();
    requestRedraw();
    if (QToolBar* toolBar = getToolBar()) toolBar->show();
    return;
  }
  mStreamsNode = nullptr;
  mClip = nullptr;
  // The camera scenes were given a bare pointer to the clone, so they are released before it.
  releaseScenes();
  mClipCopy.reset();
  if (QToolBar* toolBar = getToolBar()) toolBar->hide();
  mFrameRegions.clear();
  mCameraFrameRegions.clear();
}

void ActionViewer::setCameraMove(models::CameraMoveNode* move) {
  if (mCameraMoveNode != nullptr) {
    disconnect(mCameraMoveNode, nullptr, this, nullptr);
    if (models::Playable* player = models::findPlayable(mCameraMoveNode->getVideoClipModel()))
      disconnect(player, nullptr, this, nullptr);
  }
  mCameraMoveNode = move;
  if (mCameraMoveNode == nullptr) return;
  connect(mCameraMoveNode, &models::CameraMoveNode::actionAlignmentChanged, this,
          &ActionViewer::handleActionAlignmentChanged);
  // The next call of setCameraMove reads the old move to find its player, so a destroyed move must
  // not stay in the pointer.
  connect(mCameraMoveNode, &QObject::destroyed, this, [this] { mCameraMoveNode = nullptr; });
  if (models::Playable* player = models::findPlayable(mCameraMoveNode->getVideoClipModel())) {
    connect(player, &models::Playable::frameChanged, this, &ActionViewer::handleCameraFrameChanged);
  }
  // Shows the move's current frame now instead of waiting for its player to step.
  handleCameraFrameChanged();
}

// Runs each time a group of streams is set, so each item is created only if it does not exist yet.
// Check marks and spin box values therefore survive a change of node.
void ActionViewer::createToolBarItems() {
  QToolBar* toolBar = getToolBar();
  if (toolBar == nullptr) return;
  if (mMergeAction == nullptr) {
    mMergeAction =
        toolBar->addAction(QIcon(":/icons/custom_resources/16x16icons/action_alpha_blend.png"),
                           QObject::tr("Merge current frame's background with set background"),
                           this, &ActionViewer::mergeBackground);
    mMergeAction->setWhatsThis(QObject::tr(
        "With this checked, you can merge the foreground with the background by gradually "
        "increasing transparency away from the action. Otherwise the action region is just "
        "superimposed on the background directly"));
    mMergeAction->setCheckable(true);
    // Merging is on from the start. setChecked does not emit triggered, so mergeBackground does
    // not run here.
    mMergeAction->setChecked(true);
  }
  if (mShowAction == nullptr) {
    mShowAction =
        toolBar->addAction(QIcon(":/icons/custom_resources/16x16icons/action_full_frame.png"),
                           QObject::tr("Show as much of current frame's background as possible"),
                           this, &ActionViewer::showBackground);
    mShowAction->setWhatsThis(
        QObject::tr("With this checked, you can show as much of the current frame as is possible - "
                    "excluding avoidance regions"));
    mShowAction->setCheckable(true);
  }
  if (mExtraFramesAction == nullptr) {
    auto* box = new QSpinBox;
    box->setRange(0, 20);
    box->setWhatsThis(QObject::tr(
        "Extra frames close to the action are used for extended background, can give better "
        "results when the camera move that is similar to the original ( eg smoothed )"));
    box->setToolTip(
        QObject::tr("Number of extra background frames to use close (in time) to the action"));
    // Connected after the range is set. For the step box below this matters: its range starts at
    // 1, which moves the initial value from 0 to 1, and that change must not reach the viewer.
    connect(box, &QSpinBox::valueChanged, this, &ActionViewer::showExtraBackgroundFrames);
    mExtraFramesAction = toolBar->addWidget(box);
    // Stays disabled until checkEnablement finds the show action checked.
    mExtraFramesAction->setEnabled(false);
  }
  if (mExtraStepAction == nullptr) {
    auto* box = new QSpinBox;
    box->setRange(1, 10);
    box->setWhatsThis(QObject::tr("Step between extra frames - eg 2 would take every other frame"));
    box->setToolTip(QObject::tr("Step between extra background frames to use close to the action"));
    connect(box, &QSpinBox::valueChanged, this, &ActionViewer::showExtraBackgroundStep);
    mExtraStepAction = toolBar->addWidget(box);
    mExtraStepAction->setEnabled(false);
  }
  if (mWireframeAction == nullptr) {
    mWireframeAction = toolBar->addAction(
        QIcon(":/icons/custom_resources/16x16icons/wireframe_action.png"),
        QObject::tr("Show action in wireframe mode"), this, &ActionViewer::showWireframe);
    mWireframeAction->setCheckable(true);
  }
}

void ActionViewer::createScenes() {
  // The flag fixed in each lambda selects the map that the scene reads: mCameraFrameRegions for
  // the camera scenes, mFrameRegions for the other two. The action scenes leave the alpha map
  // untouched.
  const auto action = [this](bool forCamera) {
    return [this, forCamera](FramePtr frame, Region& region, AlphaMap&) {
      return getActionFrameRegion(frame, region, forCamera);
    };
  };
  const auto background = [this](bool forCamera) {
    return [this, forCamera](FramePtr frame, Region& region, AlphaMap& alphas) {
      return getBackgroundFrameRegion(frame, region, alphas, forCamera);
    };
  };
  mActionScene =
      std::make_shared<ClipGeometryScene>(mClip, 0.0f, actionHiddenPictureState(), action(false), true);
  mCameraActionScene = std::make_shared<ClipGeometryScene>(
      mClipCopy.get(), 0.0f, actionHiddenPictureState(), action(true), true);
  mBackgroundScene = std::make_shared<ClipGeometryScene>(mClip, 0.0f, actionHiddenPictureState(),
                                                         background(false), true);
  mCameraBackgroundScene = std::make_shared<ClipGeometryScene>(
      mClipCopy.get(), 0.0f, actionHiddenPictureState(), background(true), true);
}

void ActionViewer::releaseScenes() {
  mActionScene.reset();
  mCameraActionScene.reset();
  mBackgroundScene.reset();
  mCameraBackgroundScene.reset();
}

// Adds the background scenes only while one of the two background modes is on: four scenes with a
// mode checked, two with none. The result depends on the check marks, so updateScenes has to be
// called when they change.
void ActionViewer::collectScenes(std::vector<ClipGeometryScenePtr>& scenes) {
  if (mStreamsNode == nullptr) return;
  if (mBackgroundScene && (isChecked(mMergeAction) || isChecked(mShowAction))) {
    scenes.push_back(mBackgroundScene);
    scenes.push_back(mCameraBackgroundScene);
  }
  if (mActionScene) {
    scenes.push_back(mActionScene);
    scenes.push_back(mCameraActionScene);
  }
}

void ActionViewer::setActive(bool active) { BaseClipGeometryViewer::setActive(active); }

bool ActionViewer::addActions(QMenu* menu, ActionLookup) {
  QToolBar* toolBar = getToolBar();
  // setStreams hides the tool bar when there are no streams, so this test also keeps the entries
  // out of the menu when there is no action to show.
  if (menu == nullptr || toolBar == nullptr || !toolBar->isVisible()) return false;
  if (mMergeAction != nullptr) menu->addAction(mMergeAction);
  if (mShowAction != nullptr) menu->addAction(mShowAction);
  return true;
}

void ActionViewer::checkEnablement() {
  BaseClipGeometryViewer::checkEnablement();
  // showExtraFrames does nothing unless the show action is checked, so the two spin boxes are
  // enabled only with it.
  const bool show = isChecked(mShowAction);
  if (mExtraFramesAction != nullptr) mExtraFramesAction->setEnabled(show);
  if (mExtraStepAction != nullptr) mExtraStepAction->setEnabled(show);
}

// --- Regions ---

void ActionViewer::fillRegions(RegionMap& map, int moveFrame) {
  // Rebuilds the map for one frame of the camera move: each action stream names the clip frame it
  // uses there and the region to cut out. The map ends up empty when the move, the clip or the
  // action streams are absent.
  map.clear();
  if (mCameraMoveNode == nullptr || mClip == nullptr) return;
  std::vector<models::StreamNode*> streams;
  models::StreamsNode* group = mCameraMoveNode->findActionStreams();
  if (group == nullptr) return;
  try {
    mCameraMoveNode->getActionStreamNodes(streams);
    const int count = mClip->getFrameCount();
    for (models::StreamNode* stream : streams) {
      if (stream == nullptr) continue;
      const models::CameraMoveNode::ActionRegion action =
          mCameraMoveNode->getActionRegion(moveFrame, *stream);
      // With 100 frames, an index of -3 becomes 0 and 120 becomes 99. The inner max keeps the
      // upper bound from falling below the lower one when the clip is empty, as std::clamp
      // requires.
      const int frame = std::clamp(action.mFrameIndex, 0, std::max(0, count - 1));
      auto [entry, inserted] = map.emplace(frame, action.mRegion);
      // emplace leaves an existing entry alone, so a second stream on the same clip frame is
      // joined to it. Two streams both at frame 12 give one entry with both regions; streams at 12
      // and 15 give two entries.
      if (!inserted) entry->second = core::geometry::region::unionOf(entry->second, action.mRegion);
    }
  } catch (const std::exception&) {
    // A move that lost its scene or its streams between two redraws shows no action.
    map.clear();
  }
}

void ActionViewer::applyRegionMap(const ClipGeometryScenePtr& scene, const RegionMap& map,
                                  unsigned mask) {
  if (!scene) return;
  QuietScene quiet(*scene);
  // Everything is hidden first, so frames from the previous map disappear without being tracked.
  // Extra frames are hidden as well, which is why showExtraFrames is called after this method.
  scene->hideAllFrames();
  const int style = isChecked(mWireframeAction) ? 6 : 2;
  for (const auto& [frame, region] : map) {
    // The scene's own count decides. For an empty clip fillRegions can still produce an entry for
    // frame 0, and it is skipped here.
    if (frame < 0 || frame >= scene->getFrameCount()) continue;
    scene->showFrame(frame, false);
    scene->bringToFront(frame);
    scene->setFrameNodeMask(frame, mask);
    scene->setFrameStyle(frame, style);
  }
}

// Lists up to mExtraFrameCount neighbours of the frame, nearest first, alternating after and
// before. For frame 5 of 10, step 1 and four extras this gives 6, 4, 7, 3. When one side runs out
// the other supplies the rest: frame 8 gives 9, 7, 6, 5. Fewer are returned when both sides end.
std::vector<int> ActionViewer::getExtraFrames(int frame) const {
  std::vector<int> frames;
  const int count = mClip != nullptr ? mClip->getFrameCount() : 0;
  // A step of 0 would never advance and would return the frame itself again and again.
  const int step = std::max(1, mExtraFrameStep);
  int after = step;
  int before = step;
  bool afterOk = frame + after < count;
  bool beforeOk = frame - before >= 0;
  bool takeAfter = afterOk;
  while (static_cast<int>(frames.size()) < mExtraFrameCount && (afterOk || beforeOk)) {
    if (takeAfter) {
      frames.push_back(frame + after);
      after += step;
      afterOk = frame + after < count;
      takeAfter = !beforeOk;
    } else {
      frames.push_back(frame - before);
      before += step;
      beforeOk = frame - before >= 0;
      takeAfter = afterOk;
    }
  }
  return frames;
}

void ActionViewer::showExtraFrames(const ClipGeometryScenePtr& scene, int frame, unsigned mask) {
  if (!scene || !isChecked(mShowAction)) return;
  QuietScene quiet(*scene);
  for (const int extra : getExtraFrames(frame)) {
    if (extra < 0 || extra >= scene->getFrameCount()) continue;
    scene->showFrame(extra, false);
    // Each frame is sent to the back in turn, so the more distant ones, which come later in the
    // list, end up behind the nearer ones.
    scene->sendToBack(extra);
    scene->setFrameNodeMask(extra, mask);
  }
}

bool ActionViewer::getActionFrameRegion(const FramePtr& frame, Region& region,
                                        bool forCamera) const {
  if (!frame || mStreamsNode == nullptr || mClip == nullptr) return false;
  // The maps must be filled before the scenes ask. A frame that is not in the map returns false
  // and leaves the region as it was.
  const RegionMap& map = forCamera ? mCameraFrameRegions : mFrameRegions;
  const auto found = map.find(frame->getNumber());
  if (found == map.end()) return false;
  region = found->second;
  return true;
}

// Starts from the scene's region for this frame. In merge mode it is cut down to the surroundings
// of the action and made to fade outwards; otherwise it is used whole.
bool ActionViewer::getBackgroundFrameRegion(const FramePtr& frame, Region& region, AlphaMap& alphas,
                                            bool forCamera) const {
  if (!frame || mLastNode == nullptr || mClip == nullptr) return false;
  models::SceneNode* scene = mLastNode->findAncestor<models::SceneNode>();
  if (scene == nullptr) return false;
  const int n = frame->getNumber();
  scene->getSceneRegion(n, region);
  if (!isChecked(mMergeAction)) return true;
  Region action;
  // The result is not checked: for a frame without an entry the action region simply stays empty.
  getActionFrameRegion(frame, action, forCamera);
  const core::geometry::Rectangle<int> bounds = action.getBounds();
  // Bounds at (100, 50) of size 40 by 80 become (70, 20) of size 100 by 140: the margin is taken
  // off the origin once and added to the size twice, for both sides.
  const core::geometry::Rectangle<int> grown(bounds.mX - kMergeMargin, bounds.mY - kMergeMargin,
                                             bounds.mWidth + 2 * kMergeMargin,
                                             bounds.mHeight + 2 * kMergeMargin);
  region = core::geometry::region::intersectionOf(region, Region(grown));
  for (const auto& polygon : region) {
    for (const auto& vertex : polygon) {
      // Only vertices outside the action get an entry, with an alpha of 0. This makes the merged
      // background transparent at its outer edge.
      if (!action.containsPoint(vertex, true)) alphas[vertex] = 0.0f;
    }
  }
  return true;
}

// --- Following the players ---

void ActionViewer::handleFrameChanged() {
  // While a camera move is set, its own player decides the frames through
  // handleCameraFrameChanged. Both methods write mFrameRegions, so only one of them may act at a
  // time.
  if (mCameraMoveNode != nullptr) return;
  mFrameRegions.clear();
  models::Playable* player = models::findPlayable(mClip);
  if (player == nullptr) return;
  const int n = player->getCurrentIndex();
  std::vector<models::StreamNode*> streams;
  // A selection inside one stream shows that stream alone; otherwise all streams of the group are
  // joined.
  if (mLastNode != nullptr) {
    if (auto* stream = mLastNode->findAncestor<models::StreamNode>()) streams.push_back(stream);
  }
  if (streams.empty() && mStreamsNode != nullptr) {
    for (int i = 0; i < mStreamsNode->childCount(); ++i) {
      if (auto* stream = dynamic_cast<models::StreamNode*>(mStreamsNode->child(i).get()))
        streams.push_back(stream);
    }
  }
  Region region;
  for (models::StreamNode* stream : streams) {
    if (models::BaseStreamFrame* streamFrame = stream->getStreamFrame(n)) {
      region = core::geometry::region::unionOf(region, streamFrame->getRegion());
    }
  }
  // The entry is written even when no stream has a region at this frame. applyRegionMap then still
  // shows the frame, so its background can appear without any action.
  mFrameRegions[n] = region;
  applyRegionMap(mActionScene, mFrameRegions, 1);
  applyRegionMap(mBackgroundScene, mFrameRegions, 1);
  showExtraFrames(mBackgroundScene, n, 1);
  requestRedraw();
}

void ActionViewer::handleCameraFrameChanged() {
  if (!mActionScene) return;
  int frame = -1;
  if (mCameraMoveNode != nullptr) {
    if (models::Playable* player = models::findPlayable(mCameraMoveNode->getVideoClipModel()))
      frame = player->getCurrentIndex();
  }
  // Without a move this just empties the map, and the calls below then hide all frames.
  fillRegions(mFrameRegions, frame);
  applyRegionMap(mActionScene, mFrameRegions, 1);
  applyRegionMap(mBackgroundScene, mFrameRegions, 1);
  // The streams may use different clip frames; the extra frames are chosen around the first entry
  // of the map.
  if (!mFrameRegions.empty()) showExtraFrames(mBackgroundScene, mFrameRegions.begin()->first, 1);
  requestRedraw();
}

// Sets up the camera scenes for one frame of the move. They have their own map and mask, so the
// frames shown for the player stay as they are. With noRedraw the caller takes care of the
// drawing.
void ActionViewer::prepareCameraFrame(int frame, bool noRedraw) {
  if (!mActionScene) return;
  fillRegions(mCameraFrameRegions, frame);
  applyRegionMap(mCameraActionScene, mCameraFrameRegions, 2);
  applyRegionMap(mCameraBackgroundScene, mCameraFrameRegions, 2);
  if (!mCameraFrameRegions.empty()) {
    showExtraFrames(mCameraBackgroundScene, mCameraFrameRegions.begin()->first, 2);
  }
  if (!noRedraw) requestRedraw();
}

void ActionViewer::handleActionAlignmentChanged(const models::StreamNode&, int) {
  // The arguments are not needed, because the whole map is rebuilt from the move.
  handleCameraFrameChanged();
}

// --- Tool bar ---

void ActionViewer::releaseRenderedFrames() {
  // The move's frame images were rendered with the former background mode, so they are dropped
  // when the mode changes.
  if (mCameraMoveNode != nullptr) mCameraMoveNode->releaseAllFrameImages();
}

void ActionViewer::backgroundModeChanged() {
  checkEnablement();
  requestRedraw();
}

void ActionViewer::mergeBackground() { backgroundModeToggled(mMergeAction, mShowAction); }

void ActionViewer::showBackground() { backgroundModeToggled(mShowAction, mMergeAction); }

// The two modes exclude each other, but both may be off. Clicking Show while Merge is on unchecks
// Merge; clicking Show again leaves neither, and the background scenes go.
void ActionViewer::backgroundModeToggled(QAction* toggled, QAction* other) {
  // This can run before the other action is unchecked, because collectScenes only asks whether
  // either of them is checked.
  mSceneViewer->updateScenes();
  releaseRenderedFrames();
  if (isChecked(toggled)) {
    // setChecked does not emit triggered, so the other action's slot is not called in return.
    if (other != nullptr) other->setChecked(false);
    if (mBackgroundScene) mBackgroundScene->setDirty();
  }
  // Comes last, so that the spin boxes are enabled according to the final check marks.
  backgroundModeChanged();
}

void ActionViewer::showWireframe() {
  // The regions are unchanged, so the existing map is applied again just for the new style. The
  // camera scenes pick the style up in the next prepareCameraFrame.
  applyRegionMap(mActionScene, mFrameRegions, 1);
  applyRegionMap(mBackgroundScene, mFrameRegions, 1);
  requestRedraw();
}

void ActionViewer::showExtraBackgroundFrames(int count) {
  mExtraFrameCount = count;
  if (mCameraMoveNode != nullptr) {
    // The move's rendered frames contain the old selection of extra frames.
    mCameraMoveNode->releaseAllFrameImages();
    handleCameraFrameChanged();
  } else {
    handleFrameChanged();
  }
}

void ActionViewer::showExtraBackgroundStep(int step) {
  mExtraFrameStep = step;
  // A new step changes which frames are taken, not how many, so the count is passed again to run
  // the same refresh.
  showExtraBackgroundFrames(mExtraFrameCount);
}

void ActionViewer::handleCommandFinished() {
  // A finished command may have changed the streams, so the regions are read again. While a camera
  // move is set, handleFrameChanged returns without doing anything.
  if (mStreamsNode != nullptr) handleFrameChanged();
}

}  // namespace marquelle::app::views
