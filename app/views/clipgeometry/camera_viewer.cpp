/*
 * Shows the camera of a camera move in the 3-D view and turns tool drags on it into commands.
 * setNode follows the selection: it binds the nearest move and its player, builds the scene and
 * tools for the first move and reuses them for the next, while forgetMove takes them down. The
 * player's frame changes run through handleFrameChange to setCurrentFrame, and refresh shows and
 * colours that one frame. Drags arrive as matrices in rotateFrames and zoomFrames, which work out
 * new values for the control frames and pass them to a cloned command run by the controller. The
 * player of a selected renderable node pulls the camera's player along.
 */
#include "app/views/clipgeometry/camera_viewer.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QToolBar>
#include <cmath>
#include <exception>

#include "app/framework/base_node.h"
#include "app/framework/command.h"
#include "app/framework/controller.h"
#include "app/models/clips/frame.h"
#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/camera_move_timeline_commands.h"
#include "app/models/commands/clipboard_commands.h"
#include "app/models/commands/cue_action.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/renderable_node.h"
#include "app/views/clipgeometry/scene_viewer.h"
#include "app/views/find_prototype.h"
#include "core/geometry/quaternion.h"

namespace marquelle::app::views {
namespace {

// Blue marks a control frame, green a frame between control frames, and dark blue the move's last
// frame, which refresh shows as well while adjust-all is checked. On a green frame a drag changes
// nothing unless adjust-all is on.
const osg::Vec4f kControlFrameColour(0.0f, 0.0f, 1.0f, 1.0f);
const osg::Vec4f kInBetweenColour(0.0f, 1.0f, 0.0f, 1.0f);
const osg::Vec4f kLastFrameColour(0.0f, 0.0f, 0.5f, 1.0f);

// The state every frame starts in: hidden, so that nothing shows until refresh reveals the current
// frame.
ClipGeometryScene::FrameState hiddenOutlineState() {
  ClipGeometryScene::FrameState state;
  state.mStyle = 1;
  state.mHidden = true;
  return state;
}

// True only if all four components are finite; one NaN or infinity is enough to make rotateFrames
// refuse the change.
bool isFinite(const core::geometry::Quaternion& q) {
  return std::isfinite(q.getS()) && std::isfinite(q.getV().mX) && std::isfinite(q.getV().mY) &&
         std::isfinite(q.getV().mZ);
}

}  // namespace

CameraViewer::CameraViewer(SceneViewer* sceneViewer)
    : BaseClipGeometryViewer(QObject::tr("Camera Tools"), sceneViewer->getViewer(),
                             sceneViewer->getViewWidget()) {}

// The players can outlive this viewer, so they are disconnected before the scene goes and no frame
// change arrives during destruction.
CameraViewer::~CameraViewer() {
  if (mCameraPlayer != nullptr) disconnect(mCameraPlayer, nullptr, this, nullptr);
  if (mRenderPlayer != nullptr) disconnect(mRenderPlayer, nullptr, this, nullptr);
  mScene.reset();
}

// Binds the viewer to the selection. The old connections go before the new ones are made, and the
// camera player is set before the render player, because handleRenderNodeModelChange compares the
// two.
void CameraViewer::setNode(framework::BaseNode* node) {
  models::CameraMoveNode* move =
      node != nullptr ? node->findAncestor<models::CameraMoveNode>() : nullptr;
  // Only the selected node itself counts here, not an ancestor, so this is null whenever the
  // selection is some other kind of node.
  auto* render = dynamic_cast<models::RenderableNode*>(node);
  // Selecting the same pair again keeps the scene and current frame. Without a move the code goes
  // on, so that forgetMove also runs when there was none before.
  if (move != nullptr && move == mCameraMoveNode && render == mRenderNode) return;

  if (mCameraPlayer != nullptr) disconnect(mCameraPlayer, nullptr, this, nullptr);
  mCameraPlayer = nullptr;
  // This also drops the destroyed handler below; otherwise deleting the old move later would make
  // the viewer forget the new one.
  if (mCameraMoveNode != nullptr) disconnect(mCameraMoveNode, nullptr, this, nullptr);
  mCameraMoveNode = move;
  if (mCameraMoveNode != nullptr) {
    mCameraPlayer = models::findPlayable(mCameraMoveNode->getVideoClipModel());
    if (mCameraPlayer != nullptr) {
      connect(mCameraPlayer, &models::Playable::frameChanged, this,
              &CameraViewer::handleFrameChange);
      connect(mCameraPlayer, &QObject::destroyed, this, &CameraViewer::handlePlayableDestroyed);
    }
    // The move's own deletion (a delete that is undone gives it back through a new selection).
    connect(mCameraMoveNode, &QObject::destroyed, this, [this] { forgetMove(); });
  }

  if (mRenderNode != nullptr) disconnect(mRenderNode, nullptr, this, nullptr);
  if (mRenderPlayer != nullptr) disconnect(mRenderPlayer, nullptr, this, nullptr);
  mRenderPlayer = nullptr;
  mRenderNode = render;
  if (mRenderNode != nullptr) {
    connect(mRenderNode, &models::BaseMovieNode::clipModelChanged, this,
            &CameraViewer::handleRenderNodeModelChange);
    connect(mRenderNode, &QObject::destroyed, this, [this] {
      if (mRenderPlayer != nullptr) disconnect(mRenderPlayer, nullptr, this, nullptr);
      mRenderPlayer = nullptr;
      mRenderNode = nullptr;
    });
    handleRenderNodeModelChange();
  }

  if (mCameraMoveNode == nullptr) {
    forgetMove();
    return;
  }
  // From one move to the next the scene and its tools stay, and only the clip is exchanged. If the
  // new clip is refused, the scene is given none rather than left with the previous move's.
  if (mScene) {
    try {
      mScene->setClipModel(mCameraMoveNode->getVideoClipModel());
    } catch (const std::exception&) {
      mScene->setClipModel(nullptr);
    }
  } else {
    mScene = std::make_shared<ClipGeometryScene>(mCameraMoveNode->getVideoClipModel(), 2.0f,
                                                 hiddenOutlineState(),
                                                 FramePresentation::RegionFunction(), false);
    // Without a tool bar mAdjustAllAction stays null, which the other methods read as unchecked.
    if (QToolBar* toolBar = getToolBar()) {
      mAdjustAllAction = toolBar->addAction(
          QIcon(":/icons/custom_resources/16x16icons/select_all_camera_frames.png"),
          QObject::tr("Adjust all camera frames simultaneously"));
      mAdjustAllAction->setCheckable(true);
      mAdjustAllAction->setWhatsThis(QObject::tr(
          "Adjustment mode identifies which camera control frames to apply an adjustment "
          "to.\nWhen checked, the adjustment is applied to all camera control frames, otherwise "
          "just to the current control frame\n"));
      mToolBarSeparator = toolBar->addSeparator();
    }
    addTool(Pointer);
    addTool(MoveFrame);
    addTool(TiltFrame);
    addTool(ZoomViewfinder);
    addSeparator();
    addTool(TrackFrame);
    addTool(SelectNext);
    addTool(SelectPrevious);
  }
  // The reset gets past the equality test in setCurrentFrame: going from frame 5 of one move to
  // frame 5 of another would otherwise be taken as no change.
  mCurrentFrame = -1;
  setCurrentFrame(mCameraPlayer != nullptr ? mCameraPlayer->getCurrentIndex() : -1);
  if (mActive) {
    if (QToolBar* toolBar = getToolBar()) toolBar->show();
  }
}

// Returns to the state before the first move. The tools exist only while mScene does, so both go
// together and the next setNode with a move adds them again. It may run when nothing was built:
// the action and separator are then null, and deleting null does nothing.
void CameraViewer::forgetMove() {
  if (mCameraPlayer != nullptr) disconnect(mCameraPlayer, nullptr, this, nullptr);
  mCameraPlayer = nullptr;
  mCameraMoveNode = nullptr;
  mScene.reset();
  removeTool(TrackFrame);
  removeTool(Pointer);
  removeTool(MoveFrame);
  removeTool(TiltFrame);
  removeTool(ZoomViewfinder);
  removeSeparator();
  removeTool(SelectNext);
  removeTool(SelectPrevious);
  delete mAdjustAllAction;
  mAdjustAllAction = nullptr;
  delete mToolBarSeparator;
  mToolBarSeparator = nullptr;
  mCurrentFrame = -1;
  if (QToolBar* toolBar = getToolBar()) toolBar->hide();
}

void CameraViewer::collectScenes(std::vector<ClipGeometryScenePtr>& scenes) {
  if (mScene) scenes.push_back(mScene);
}

// The flag is kept for setNode, which shows the tool bar for a new move only while the viewer is
// active.
void CameraViewer::setActive(bool active) {
  BaseClipGeometryViewer::setActive(active);
  mActive = active;
}

// True only on a control frame: between control frames the answer is false even though a frame is
// displayed.
bool CameraViewer::hasCurrentFrame(const ui::Tool*) const {
  if (mCameraPlayer == nullptr) return false;
  models::Frame* frame = mCameraPlayer->getFrame();
  return frame != nullptr && frame->isKeyFrame();
}

QString CameraViewer::getKeyFrameTypeName() const { return QObject::tr("control frame"); }

// Shared by getNext and getPrevious, which differ only in the search they pass. The search's
// return value is used just for its sign, negative meaning no neighbour; the result is the
// position it fills in. A local receives it, so index is unchanged whenever the answer is false.
bool CameraViewer::neighbourControlFrame(int (models::CameraMoveNode::*find)(int, int&),
                                         int& index) {
  if (mCameraMoveNode == nullptr || mCurrentFrame < 0) return false;
  try {
    int position = -1;
    if ((mCameraMoveNode->*find)(mCurrentFrame, position) < 0) return false;
    index = position;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CameraViewer::getNext(int& index) {
  return neighbourControlFrame(&models::CameraMoveNode::getNext, index);
}

bool CameraViewer::getPrevious(int& index) {
  return neighbourControlFrame(&models::CameraMoveNode::getPrevious, index);
}

void CameraViewer::checkEnablement() { BaseClipGeometryViewer::checkEnablement(); }

// An index outside the scene, including -1 for none, is still recorded and redrawn but not passed
// to the base class.
void CameraViewer::setCurrentFrame(int frame) {
  if (frame == mCurrentFrame) return;
  mCurrentFrame = frame;
  if (mScene && frame >= 0 && frame < mScene->getFrameCount()) {
    BaseClipGeometryViewer::setCurrentFrame(frame);
  }
  requestRedraw();
}

// Brings the scene in line with the current frame.
void CameraViewer::refresh() {
  BaseClipGeometryViewer::refresh();
  // The player may already be on another frame than the one recorded here; nothing is shown until
  // the two agree.
  if (!mScene || mCameraPlayer == nullptr || mCurrentFrame < 0 ||
      mCameraPlayer->getCurrentIndex() != mCurrentFrame ||
      mCurrentFrame >= mScene->getFrameCount()) {
    return;
  }
  // Signals are muted while the scene is altered, then put back to what they were, not simply
  // switched on, in case the caller had muted them.
  const bool signalsEnabled = mScene->areSignalsEnabled();
  mScene->setSignalsEnabled(false);
  mScene->showFrame(mCurrentFrame, true);
  if (mAdjustAllAction != nullptr && mAdjustAllAction->isChecked()) {
    // The last frame is done before the current one on purpose. In a 10-frame move standing on
    // frame 9 both are the same frame, and the later colouring replaces dark blue with blue or
    // green.
    const int last = mCameraPlayer->getFrameCount() - 1;
    if (last >= 0 && last < mScene->getFrameCount()) {
      mScene->showFrame(last, false);
      mScene->setFrameNodeMask(last, 1);
      mScene->setFrameColour(last, kLastFrameColour);
    }
  }
  mScene->setFrameNodeMask(mCurrentFrame, 1);
  if (models::Frame* frame = mCameraPlayer->getFrame()) {
    const osg::Vec4f colour = frame->isKeyFrame() ? kControlFrameColour : kInBetweenColour;
    if (mScene->getFrameColour(mCurrentFrame) != colour) {
      mScene->setFrameColour(mCurrentFrame, colour);
    }
  }
  mScene->setSignalsEnabled(signalsEnabled);
}

// Returns positions in the move's list of control frames, not frame numbers. With control frames
// at 0, 10 and 20, standing on frame 10 gives {1}, standing on frame 5 gives nothing, and
// adjust-all gives {0, 1, 2} from anywhere.
std::vector<int> CameraViewer::controlFramesToChange() const {
  std::vector<int> indices;
  if (mCameraMoveNode == nullptr) return indices;
  if (mAdjustAllAction != nullptr && mAdjustAllAction->isChecked()) {
    for (int i = 0; i < mCameraMoveNode->getControlFrameCount(); ++i) indices.push_back(i);
  } else if (const int index = mCameraMoveNode->findControlFrame(mCurrentFrame); index >= 0) {
    indices.push_back(index);
  }
  return indices;
}

// Success is read from the command's state afterwards, so a command that was run but did not end
// as Executed counts as a failure.
bool CameraViewer::runCommand(const framework::CommandPtr& command) {
  framework::Controller* controller = framework::Controller::instance();
  if (controller == nullptr || !controller->checkCanExecute(command)) return false;
  controller->execute(command);
  return command->getState() == framework::Command::Executed;
}

// Turns the control frames by the drag. The unnamed argument is ignored; what changes depends on
// mCurrentFrame and adjust-all alone. Exceptions end as false.
bool CameraViewer::rotateFrames(const osg::Matrixd& transform, int) {
  if (mCameraMoveNode == nullptr || mCurrentFrame < 0) return false;
  try {
    framework::Command* prototype =
        findPrototype<models::commands::RotateVirtualFrameCmd>(mCameraMoveNode);
    if (prototype == nullptr) return false;
    // The values go into a clone, leaving the move's prototype as it was for the next drag.
    const framework::CommandPtr clone = prototype->clone();
    auto* command = dynamic_cast<models::commands::RotateVirtualFrameCmd*>(clone.get());
    models::VideoClipModel* clip = mCameraPlayer != nullptr ? mCameraPlayer->getClip() : nullptr;
    if (command == nullptr || clip == nullptr || clip->getCameraMove() == nullptr) return false;
    // Off a control frame (and without adjust-all) there is nothing the drag may change.
    const std::vector<int> indices = controlFramesToChange();
    core::geometry::Quaternion dragged;
    models::toQuaternion(transform.getRotate(), dragged);
    // The rotation before the drag. Frame 0 has no predecessor to pass, so control frame 0 is read
    // directly.
    const core::geometry::Quaternion before =
        mCurrentFrame > 0 ? mCameraMoveNode->getRotationBetween(mCurrentFrame - 1, mCurrentFrame)
                          : mCameraMoveNode->getControlFrameRotation(0);
    // The drag is reduced to a change relative to the rotation before it. Applying that change to
    // each control frame's own rotation lets adjust-all turn them together, where storing the
    // dragged rotation would make them all look the same way.
    const core::geometry::Quaternion change = core::geometry::relativeRotation(before, dragged);
    models::commands::RotateVirtualFrameCmd::Values rotations;
    for (const int i : indices) {
      // The product comes back normalised.
      const core::geometry::Quaternion turned =
          change * mCameraMoveNode->getControlFrameRotation(i);
      if (!isFinite(turned)) return false;
      rotations[i] = turned;
    }
    if (rotations.empty()) return false;
    command->setRotations(rotations);
    return runCommand(clone);
  } catch (const std::exception&) {
    return false;
  }
}

// Nothing is stored while the drag is still going on; the command runs once, at its end.
bool CameraViewer::zoomFrames(const osg::Matrixd& transform, bool dragging) {
  if (dragging || mCameraMoveNode == nullptr || mCurrentFrame < 0) return false;
  try {
    framework::Command* prototype =
        findPrototype<models::commands::SetFocalLengthCmd>(mCameraMoveNode);
    if (prototype == nullptr) return false;
    const framework::CommandPtr clone = prototype->clone();
    auto* command = dynamic_cast<models::commands::SetFocalLengthCmd*>(clone.get());
    if (command == nullptr) return false;
    // The distance from the eye at the origin is the new focal length, and the difference is added
    // to each frame. From 1.5 dragged to 1.8, control frames at 1.0 and 2.0 become 1.3 and 2.3.
    // Dragged from 2.0 to 0.8, a frame at 1.0 would reach -0.2, and the whole zoom is refused for
    // every frame.
    const double change =
        transform.getTrans().length() - mCameraMoveNode->getFocalLength(mCurrentFrame);
    models::commands::SetFocalLengthCmd::Values focalLengths;
    for (const int i : controlFramesToChange()) {
      const double focalLength = mCameraMoveNode->getControlFrameFocalLength(i) + change;
      // The move stores what it is given: a zoom through the eye is refused here.
      if (!std::isfinite(focalLength) || focalLength <= 0.0) return false;
      focalLengths[i] = focalLength;
    }
    if (focalLengths.empty()) return false;
    command->setFocalLengths(focalLengths);
    return runCommand(clone);
  } catch (const std::exception&) {
    return false;
  }
}

bool CameraViewer::addActions(QMenu* menu, ActionLookup lookup) {
  if (menu == nullptr) return false;
  // The menu gets the tool bar's own action, so both show the same check state.
  if (mAdjustAllAction != nullptr) menu->addAction(mAdjustAllAction);
  bool added = BaseClipGeometryViewer::addActions(menu, lookup);
  if (mCameraMoveNode != nullptr && lookup) {
    framework::Command* const prototypes[] = {
        findPrototype<models::commands::CameraControlFrame>(mCameraMoveNode),
        findPrototype<models::commands::CueAction>(mCameraMoveNode),
        findPrototype<models::commands::SmoothCamera>(mCameraMoveNode),
        findPrototype<models::commands::ExtendCameraMove>(mCameraMoveNode),
        findPrototype<models::commands::SetFrameSizeCmd>(mCameraMoveNode),
        findPrototype<models::commands::CopyFrameGeometryCmd>(mCameraMoveNode),
        findPrototype<models::commands::PasteFrameGeometryCmd>(mCameraMoveNode),
    };
    added = false;
    for (framework::Command* prototype : prototypes) {
      if (prototype == nullptr) continue;
      if (QAction* action = lookup(*prototype)) {
        menu->addAction(action);
        added = true;
        break;
      }
    }
  }
  return added;
}

// Frames shown for the old index, and the last frame under adjust-all, would stay visible if they
// were not hidden first.
void CameraViewer::handleFrameChange() {
  if (!mScene || mCameraPlayer == nullptr) return;
  mScene->hideAllFrames();
  setCurrentFrame(mCameraPlayer->getCurrentIndex());
}

// Only addresses are compared, since the player is already being destroyed and must not be called.
void CameraViewer::handlePlayableDestroyed(QObject* object) {
  if (object == mCameraPlayer)
    mCameraPlayer = nullptr;
  else if (object == mRenderPlayer)
    mRenderPlayer = nullptr;
}

void CameraViewer::handleRenderNodeModelChange() {
  if (mRenderPlayer != nullptr) disconnect(mRenderPlayer, nullptr, this, nullptr);
  mRenderPlayer = nullptr;
  if (mRenderNode == nullptr) return;
  models::Playable* player = models::findPlayable(mRenderNode->getVideoClipModel());
  // When both nodes share one player there is nothing to synchronise, and connecting it would have
  // the player seek itself.
  if (player == nullptr || player == mCameraPlayer) return;
  mRenderPlayer = player;
  connect(mRenderPlayer, &models::Playable::frameChanged, this,
          &CameraViewer::handleRenderNodeFrameChange);
  connect(mRenderPlayer, &QObject::destroyed, this, &CameraViewer::handlePlayableDestroyed);
}

// The camera follows the rendered clip, not the other way round. A clip can be longer than the
// move: at index 60 of the clip, a 50-frame move stays where it was.
void CameraViewer::handleRenderNodeFrameChange() {
  if (mRenderPlayer == nullptr || mCameraPlayer == nullptr) return;
  const int index = mRenderPlayer->getCurrentIndex();
  if (index >= 0 && index < mCameraPlayer->getFrameCount()) mCameraPlayer->seek(index, true, false);
}

}  // namespace marquelle::app::views
