/*
 * Shows the pinned frames and the current frame of an analysed clip overlaid in 3-D, and turns
 * drags, pin clicks and toolbar actions into commands on the analysis node. A lasting edit is a
 * clone of a command prototype run through the controller; refresh() then reads pins and alphas
 * back from the node and adapts the scene. Adjustment mode shows only the first and last rows of
 * the shared frame selection instead, and a rotation corrects the last against the first. A focal
 * length drag writes temporary results into the node, which restoreSavedResults() must undo before
 * a command runs or the viewer stops.
 */
#include "app/views/clipgeometry/analysis_viewer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QSlider>
#include <QToolBar>
#include <QVBoxLayout>
#include <osgGA/CameraManipulator>
#include <osgViewer/Viewer>

#include "app/framework/controller.h"
#include "app/models/clips/camera_move.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/focal_sort_commands.h"
#include "app/models/commands/rotate_frame_commands.h"
#include "app/models/nodes/analysis_node.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/base_stream_frame.h"
#include "app/models/nodes/stream_node.h"
#include "app/osggui/named_colours.h"
#include "app/ui/tool.h"
#include "app/ui/tool_set.h"
#include "app/views/clipgeometry/frame_tools.h"
#include "app/views/clipgeometry/pinner.h"
#include "app/views/clipgeometry/rolling_shutter_manipulator.h"
#include "app/views/clipgeometry/scene.h"
#include "app/views/find_prototype.h"
#include "app/views/guarded.h"
#include "core/geometry/region/boolean_operations.h"

namespace marquelle::app::views {
namespace {

constexpr int kImageStyle = 2;
constexpr int kOutlinedStyle = 3;
constexpr int kWireframeStyle = 7;

// The analysis's own clip; none when the node has none or cannot tell (logged).
models::VideoClipModel* clipOf(models::AnalysisNode* analysis) {
  models::VideoClipModel* clip = nullptr;
  if (analysis != nullptr) {
    guarded("finding the analysis's clip", [&] { clip = analysis->getVideoClipModel(); });
  }
  return clip;
}

bool contains(const std::vector<int>& frames, int frame) {
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

}  // namespace

AnalysisViewer::AnalysisViewer(Scene* sceneGraph, osgViewer::Viewer* viewer,
                               models::AnalysisNode* analysis, QWidget* viewWidget)
    : BaseClipGeometryViewer(tr("Analysis Tools"), viewer, viewWidget),
      mSceneGraph(sceneGraph),
      mNode(analysis),
      mSelectedColour(osggui::getNamedColour("green")),
      mCurrentColour(osggui::getNamedColour("yellow")),
      mCurrentSelectedColour(osggui::getNamedColour("white")) {
  // initialise() starts the scene from these frames, so they count as applied and refresh() acts
  // only on later changes.
  if (mNode != nullptr) mAppliedPreviewFrames = mNode->getPreviewFrames();
  initialise(mAppliedPreviewFrames, viewWidget != nullptr && viewWidget->isVisible());
}

// The old manipulator goes first, so at most one made here is registered with the viewer. With a
// null node or no scene, none is made.
void AnalysisViewer::setRollingShutterNode(models::RollingShutterNode* node) {
  removeRollingShutterManipulator();
  mRollingShutterNode = node;
  if (node == nullptr || !mScene) return;
  mRollingShutterManipulator = new RollingShutterManipulator(this, getViewer(), node);
  if (getViewer() != nullptr) getViewer()->addEventHandler(mRollingShutterManipulator.get());
}

// The manipulator points back at this object, so it has to leave the viewer's handler list before
// the reference is dropped. Calling this with no manipulator is harmless.
void AnalysisViewer::removeRollingShutterManipulator() {
  if (mRollingShutterManipulator && getViewer() != nullptr) {
    getViewer()->removeEventHandler(mRollingShutterManipulator.get());
  }
  mRollingShutterManipulator = nullptr;
  mRollingShutterNode = nullptr;
}

// Whatever calls back into this object is detached here: the manipulator, the scene with its
// region function, and the pinner.
AnalysisViewer::~AnalysisViewer() {
  removeRollingShutterManipulator();
  // A drag that never saw its release leaves no temporary results behind.
  guarded("putting back the analysis results", [&] { restoreSavedResults(); });
  if (mSceneGraph != nullptr) mSceneGraph->removeChild(mScene);
  if (mPinner && getViewer() != nullptr) getViewer()->removeEventHandler(mPinner.get());
  mPinner = nullptr;
  // The dialog is a child of the view widget, which may live longer than this viewer. If the
  // widget has already deleted it, the guarded pointer is null and the delete does nothing.
  delete mTransparencyDialog.data();
  mHeldImages.clear();
}

// The order matters: the scene must exist before buildToolBar(), which adds a pin for each scene
// frame, and before setActive() and setCurrentFrame(), which add it to the graph and show its
// frames. Enablement comes last, when the toolbar actions and the current frame are known.
void AnalysisViewer::initialise(const std::vector<int>& frames, bool visible) {
  if (mNode != nullptr) {
    connect(mNode.data(), &framework::BaseSubject::subjectChanged, this,
            &AnalysisViewer::handleSubjectChanged);
  }
  if (QCoreApplication::instance() != nullptr) {
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &AnalysisViewer::handleQuitting);
  }
  // Every command first finds the node's own results, not a drag's.
  if (framework::Controller* controller = framework::Controller::instance()) {
    connect(controller, &framework::Controller::handling, this,
            [this] { guarded("putting back the analysis results", [&] { restoreSavedResults(); }); });
  }
  // The scene asks for a frame's region through this function, so hiding the action only changes
  // what regionOf() answers. The alpha map is left untouched.
  const FramePresentation::RegionFunction region =
      [this](FramePtr frame, core::geometry::region::Region& out, AlphaMap&) {
        return regionOf(frame->getNumber(), out);
      };
  ClipGeometryScene::FrameState state;
  state.mStyle = kImageStyle;
  state.mOpacity = 0.5;
  // The frames start hidden at half opacity; the loop below shows just the pinned ones, with the
  // alpha the node holds for each.
  state.mHidden = true;
  mScene = std::make_shared<ClipGeometryScene>(clipOf(mNode.data()), 2.0f, state, region, false);

  for (int frame : frames) {
    // A hand-edited project may pin frames the clip does not have.
    if (!isShownFrame(frame)) continue;
    if (isPinned(frame)) {
      mScene->showFrame(frame, false);
      mScene->setFrameOpacity(frame, mNode->getAlpha(frame), false);
      // Each frame goes behind those before it, so the pin list runs from front to back: for 3, 8,
      // 12, frame 3 ends in front and 12 at the back.
      mScene->sendToBack(frame);
    } else {
      mScene->hideFrame(frame);
    }
  }
  if (mSceneGraph != nullptr) mSceneGraph->addChild(mScene);
  if (getToolBar() != nullptr && getToolSet() != nullptr) buildToolBar();
  setActive(visible);

  if (models::VideoClipModel* clip = getVideoClipModel()) {
    if (models::Playable* player = clip->getPlayable()) {
      // The player's position is taken over at once, so the viewer opens on the frame the clip is
      // at and not without a current frame.
      const int index = player->getCurrentIndex();
      if (isShownFrame(index)) setCurrentFrame(index);
      setPendingHome();
    }
  }
  checkEnablement();
}

QAction* AnalysisViewer::addToolBarAction(const char* icon, const QString& text,
                                          void (AnalysisViewer::*slot)(), const QString& help) {
  QAction* action = getToolBar()->addAction(QIcon(icon), text);
  // triggered fires when the user picks the action, not on setChecked(), so code elsewhere can
  // correct a check mark without running the slot again.
  connect(action, &QAction::triggered, this, slot);
  if (!help.isEmpty()) action->setWhatsThis(help);
  return action;
}

void AnalysisViewer::buildToolBar() {
  mAdjustmentModeAction = addToolBarAction(
      ":/icons/custom_resources/16x16icons/pairwise_adjustment.png", tr("Frame adjustment mode"),
      &AnalysisViewer::adjustmentModeChanged,
      tr("Adjustment mode is a mode that allows you to review and correct discrepencies in the "
         "analysis between individual frame pairs.\nIt shows the first and last frames from the "
         "current selection in the frame selector.\n\nWhen in this mode you can correct the last "
         "frame relative to the first frame and the intermediate frames will adjust "
         "proportionately.\n\nWhen the current frame changes due to playing the clip or "
         "pressing on the timeline, the selection is updated to encompass the current "
         "frame.\n\nIt is usually best to apply corrections to frame pairs that are adjacent or "
         "close together, where possible"));
  mAdjustmentModeAction->setCheckable(true);
  getToolBar()->addSeparator();
  // Tools and actions appear on the bar in the order of these calls, so moving a call moves its
  // button.
  addTool(Pointer);
  addTool(MoveFrame);
  addTool(TiltFrame);
  addTool(ZoomViewfinder);
  if (QAction* zoom = getToolSet()->getAction(getZoomTool())) {
    zoom->setText(tr("Focal Length Adjustment"));
    zoom->setWhatsThis(tr("This adjustment tool allows you to change the overall focal length "
                          "(average distance away of the frames) of the clip"));
  }
  addSeparator();
  addTool(TrackFrame);
  mPinner = new Pinner(getPointerTool());
  // Pins need the scene's frame count, so they are added only when there is a clip and a scene to
  // count.
  if (getVideoClipModel() != nullptr && mScene) addPins();
  if (getViewer() != nullptr) getViewer()->addEventHandler(mPinner.get());
  addTool(SelectNext);
  addTool(SelectPrevious);
  mSendToBackAction =
      addToolBarAction(":/icons/custom_resources/16x16icons/send_to_back.png", tr("Send to back"),
                       &AnalysisViewer::sendToBack, tr("Send the current frame to the back "));
  mBringToFrontAction = addToolBarAction(
      ":/icons/custom_resources/16x16icons/bring_to_front.png", tr("Bring to front"),
      &AnalysisViewer::bringToFront, tr("Bring the current frame to the front "));
  mTransparencyAction = addToolBarAction(
      ":/icons/custom_resources/16x16icons/alpha_icon.png", tr("Set transparency"),
      &AnalysisViewer::setTransparency,
      tr("Change the transparency of the current frame, allowing you to see more or less of what "
         "is behind it"));
  mTransparencyAction->setCheckable(true);
  mHideActionAction = addToolBarAction(
      ":/icons/custom_resources/16x16icons/hide_action.png", tr("Hide Action"),
      &AnalysisViewer::toggleActionShown,
      tr("Hide the action streams.\n\nThis tells you whether the pinned frames are sufficient to "
         "make a scene.\n\nIf there are any holes in the resultant background, then try "
         "scrolling through the frames and pinning any which help to fill the holes"));
  mHideActionAction->setCheckable(true);
  mWireframeAction = addToolBarAction(":/icons/custom_resources/16x16icons/wireframe_action.png",
                                      tr("Show frames wireframe mode"),
                                      &AnalysisViewer::showWireFrame, QString());
  mWireframeAction->setCheckable(true);
}

void AnalysisViewer::addPins() {
  const int count = mScene->getFrameCount();
  // Hidden frames get a pin as well, since any frame of the clip can become current and be pinned
  // then.
  for (int frame = 0; frame < count; ++frame) mPinner->addPin(frame, this);
}

models::VideoClipModel* AnalysisViewer::getVideoClipModel() const { return clipOf(mNode.data()); }

// Tests the range only: a hidden frame passes too. It also screens out -1, which stands for no
// current frame or an empty selection, before a scene call uses the number.
bool AnalysisViewer::isShownFrame(int frame) const {
  return mScene && frame >= 0 && frame < mScene->getFrameCount();
}

// Asks the node and not mAppliedPreviewFrames, so the answer is right even before refresh() has
// caught up with a command.
bool AnalysisViewer::isPinned(int frame) const {
  return mNode != nullptr && contains(mNode->getPreviewFrames(), frame);
}

bool AnalysisViewer::isAdjustmentMode() const {
  return mAdjustmentModeAction != nullptr && mAdjustmentModeAction->isChecked();
}

// Gives -1 for an empty selection. The indexes come in no promised order, so the lowest row is
// searched for: rows 9, 4, 6 give 4.
int AnalysisViewer::firstSelectedRow(const QItemSelection& selection) {
  int row = -1;
  for (const QModelIndex& index : selection.indexes()) {
    if (row < 0 || index.row() < row) row = index.row();
  }
  return row;
}

int AnalysisViewer::lastSelectedRow(const QItemSelection& selection) {
  int row = -1;
  for (const QModelIndex& index : selection.indexes()) row = std::max(row, index.row());
  return row;
}

// The selection model is shared through BaseMovieNode, and a row of the clip is a frame number.
// Without a selection model or a clip, no frame counts as selected.
bool AnalysisViewer::isFrameSelected(int frame) const {
  const std::shared_ptr<QItemSelectionModel> selection = models::BaseMovieNode::getFrameSelection();
  models::VideoClipModel* clip = getVideoClipModel();
  return selection && clip != nullptr && selection->isSelected(clip->index(frame, 0));
}

// The prototype is cloned so that the parameters set by the caller stay out of the shared one. The
// result is null when the node offers no such command, and callers must check for that.
template <class Kind>
std::shared_ptr<Kind> AnalysisViewer::clonePrototype() const {
  framework::Command* prototype = findPrototype<Kind>(mNode.data());
  if (prototype == nullptr) return nullptr;
  return std::dynamic_pointer_cast<Kind>(prototype->clone());
}

// Returns true once the command has been handed to the controller, and false for a null command,
// no controller or a refusal by checkCanExecute(). A refused command leaves no trace.
bool AnalysisViewer::run(const std::shared_ptr<framework::Command>& command) {
  framework::Controller* controller = framework::Controller::instance();
  if (!command || controller == nullptr || !controller->checkCanExecute(command)) return false;
  controller->execute(command);
  return true;
}

void AnalysisViewer::restoreSavedResults() {
  if (!mSavedResults) return;
  // Moved out before the node is changed: a nested call, set off by the node's notification or by
  // a command starting, then finds nothing saved and returns at once.
  std::unique_ptr<core::clip::AnalysisResults> saved = std::move(mSavedResults);
  if (mNode != nullptr) mNode->setAnalysisResults(*saved);
}

// ---------------------------------------------------------------------------------------------
// The base's operations

int AnalysisViewer::getCurrentFrame() const {
  // In adjustment mode the later end of the selected range is the frame being corrected, wherever
  // the player stands. With nothing selected this is -1.
  return isAdjustmentMode() ? lastSelectedRow(mSelection) : mCurrentIndex;
}

// The focal length belongs to the whole clip, so the zoom tool can work without a particular
// frame. Other tools need adjustment mode and two different ends; a selection of one row, or none,
// gives them nothing to turn against.
bool AnalysisViewer::hasCurrentFrame(const ui::Tool* tool) const {
  if (tool != nullptr && tool == getZoomTool().get()) return true;
  if (firstSelectedRow(mSelection) == lastSelectedRow(mSelection)) return false;
  return isAdjustmentMode();
}

// Adjustment mode handles the shared selection itself, in selectFramePair() and
// handleSelectionChanged(), so the answer there is no, whatever the base says.
bool AnalysisViewer::isCurrentSelectionModel() const {
  return BaseClipGeometryViewer::isCurrentSelectionModel() && !isAdjustmentMode();
}

bool AnalysisViewer::rotateFrames(const osg::Matrixd& transform, int algorithm) {
  bool ran = false;
  guarded("rotating a frame", [&] {
    const auto command = clonePrototype<models::commands::RotateFrameCmd>();
    if (!command) return;
    const int to = getCurrentFrame();
    const int from = std::min(firstSelectedRow(mSelection), lastSelectedRow(mSelection));
    osg::Matrixd relative = transform;
    models::VideoClipModel* clip = getVideoClipModel();
    // With rows 3 to 7 selected, `to` is 7 and the drag is relative to 6, so the move's transform
    // from 3 to 6 is multiplied in. For neighbours such as 6 and 7 the predecessor is `from`
    // itself and the drag is used as it stands.
    if (clip != nullptr && clip->getCameraMove() != nullptr && to - from > 1) {
      // The dragged transform turns frame `to` against its predecessor; the command wants it
      // against `from`.
      relative = transform * clip->getCameraMove()->getRelativeTransform(from, to - 1);
    }
    command->setAlgorithm(algorithm);
    // Only the rotation is passed on; a translation in the dragged transform is dropped.
    command->setParameters(from, to, relative.getRotate());
    ran = run(command);
  });
  return ran;
}

// Takes the length of the transform's translation as the new focal length. While dragging, the
// node gets temporary results so the scene follows the mouse; on release the originals go back and
// one command makes the change. The result tells whether a change or a command went through.
bool AnalysisViewer::zoomFrames(const osg::Matrixd& transform, bool dragging) {
  const double focalLength = transform.getTrans().length();
  // A zero, infinite or NaN length must not reach the results. During a drag such a step is
  // skipped; on release the saved results are still put back, and no command runs.
  const bool usable = std::isfinite(focalLength) && focalLength > 0.0;
  bool ran = false;
  guarded("changing the overall focal length", [&] {
    if (mNode == nullptr) return;
    if (dragging) {
      if (!usable) return;
      // Saved at the first step of a drag only. Saving at each step would overwrite the originals
      // with temporary values.
      if (!mSavedResults) {
        mSavedResults = std::make_unique<core::clip::AnalysisResults>(mNode->getAnalysisResults());
      }
      // Each step starts from the saved originals, so steps do not add up: from 2.0, dragging
      // through 2.3 to 2.6 leaves exactly 2.6.
      core::clip::AnalysisResults changed = *mSavedResults;
      changed.setMeanFocalLength(focalLength);
      mNode->setAnalysisResults(changed);
      ran = true;
      return;
    }
    // The command has to find the original results in the node, or it would take the drag's last
    // temporary value for the state before the change.
    restoreSavedResults();
    if (!usable) return;
    const auto command = clonePrototype<models::commands::SetOverallFocalLengthCmd>();
    if (!command) return;
    command->setFocalLength(focalLength);
    ran = run(command);
  });
  return ran;
}

void AnalysisViewer::setActive(bool active) {
  // A repeated call must stop here: a second deactivation would otherwise save the home position
  // again, by then perhaps another viewer's.
  if (active == isActive()) return;
  BaseClipGeometryViewer::setActive(active);
  osgGA::CameraManipulator* manipulator =
      getViewer() != nullptr ? getViewer()->getCameraManipulator() : nullptr;
  if (active) {
    if (mSceneGraph != nullptr) mSceneGraph->addChild(mScene);
    // Puts back the centre and up vector saved at the last deactivation. Nothing is saved before
    // the first one, so the home is then left alone.
    if (mHomeSaved) {
      setHome(mSavedHomeCentre, mSavedHomeUp);
      setPendingHome();
      mHomeSaved = false;
    }
  } else {
    guarded("putting back the analysis results", [&] { restoreSavedResults(); });
    if (mSceneGraph != nullptr) mSceneGraph->removeChild(mScene);
    if (manipulator != nullptr) {
      osg::Vec3d eye;
      // The eye is only there to satisfy the call; just the centre and up vector are kept for the
      // next activation.
      manipulator->getHomePosition(eye, mSavedHomeCentre, mSavedHomeUp);
      mHomeSaved = true;
    }
  }
}

bool AnalysisViewer::addActions(QMenu* menu, ActionLookup lookup) {
  if (menu == nullptr) return false;
  if (mAdjustmentModeAction != nullptr) {
    menu->addAction(mAdjustmentModeAction);
    menu->addSeparator();
  }
  BaseClipGeometryViewer::addActions(menu, lookup);
  for (QAction* action :
       {mSendToBackAction, mBringToFrontAction, mHideActionAction, mTransparencyAction}) {
    if (action != nullptr) menu->addAction(action);
  }
  if (lookup) {
    // The mode decides which command the menu offers last: analysing the selected frames in
    // adjustment mode, setting the preview frames otherwise. The separator is added only once the
    // lookup has found an action, so the menu does not end in an empty section.
    const framework::Command* prototype =
        isAdjustmentMode() ? findPrototype<models::commands::AnalyseCameraSelectedFramesCmd>(mNode.data())
                           : findPrototype<models::commands::SetPreviewFramesCmd>(mNode.data());
    if (prototype != nullptr) {
      if (QAction* action = lookup(*prototype)) {
        menu->addSeparator();
        menu->addAction(action);
      }
    }
  }
  return true;
}

QString AnalysisViewer::getKeyFrameTypeName() const { return tr("pinned frame"); }

QIcon AnalysisViewer::getNextIcon() const {
  return QIcon(":/icons/custom_resources/16x16icons/next_pinned_frame.png");
}

QIcon AnalysisViewer::getPreviousIcon() const {
  return QIcon(":/icons/custom_resources/16x16icons/previous_pinned_frame.png");
}

// Finds the nearest pinned frame after the current one or, in adjustment mode, the last selected
// row. On false the caller must not use index, which may have been overwritten with the current
// frame.
bool AnalysisViewer::getNext(int& index) {
  if (mNode == nullptr) return false;
  models::VideoClipModel* clip = getVideoClipModel();
  if (clip != nullptr && mCurrentIndex == clip->getFrameCount() - 1) return false;
  index = mCurrentIndex;
  if (isAdjustmentMode()) {
    const int last = lastSelectedRow(mSelection);
    if (last == mCurrentIndex) return false;
    index = last;
    return true;
  }
  bool found = false;
  for (int frame : mNode->getPreviewFrames()) {
    // The pin list is in drawing order, not sorted, so all of it is searched: with pins 12, 3, 8
    // and current frame 5, 12 is taken first and then replaced by 8.
    if (frame > mCurrentIndex && (!found || frame < index)) {
      index = frame;
      found = true;
    }
  }
  return found;
}

bool AnalysisViewer::getPrevious(int& index) {
  if (mNode == nullptr || mCurrentIndex == 0) return false;
  index = mCurrentIndex;
  if (isAdjustmentMode()) {
    const int first = firstSelectedRow(mSelection);
    if (first == mCurrentIndex) return false;
    index = first;
    return true;
  }
  bool found = false;
  for (int frame : mNode->getPreviewFrames()) {
    // The mirror of getNext(): with pins 12, 3, 8 and current frame 10, 3 is taken first and then
    // replaced by 8.
    if (frame < mCurrentIndex && (!found || frame > index)) {
      index = frame;
      found = true;
    }
  }
  return found;
}

void AnalysisViewer::checkEnablement() {
  // During shutdown the actions and the node's state are no longer consulted.
  if (mQuitting) return;
  BaseClipGeometryViewer::checkEnablement();
  const bool anyPinned = mNode != nullptr && !mNode->getPreviewFrames().empty();
  if (mSendToBackAction != nullptr) mSendToBackAction->setEnabled(anyPinned);
  if (mBringToFrontAction != nullptr) mBringToFrontAction->setEnabled(anyPinned);
  if (mTransparencyAction != nullptr) {
    // The user can close the dialog by its own button, so the check mark is taken from the
    // dialog's real state. The null test comes first because the dialog is not created until it is
    // first wanted.
    mTransparencyAction->setChecked(!mTransparencyDialog.isNull() &&
                                    mTransparencyDialog->isVisible());
  }
}

// ---------------------------------------------------------------------------------------------
// Frames

bool AnalysisViewer::regionOf(int frame, core::geometry::region::Region& region) {
  models::VideoClipModel* clip = getVideoClipModel();
  if (clip == nullptr) return false;
  // Starts from the whole frame rectangle, 0, 0 to width, height, from which the action is then
  // cut.
  region = core::geometry::region::Region(
      core::geometry::Rectangle<int>(0, 0, clip->getFrameWidth(), clip->getFrameHeight()));
  if (mActionHidden && mNode != nullptr) {
    std::vector<models::StreamNode*> streams;
    mNode->getStreamNodes(streams);
    for (models::StreamNode* stream : streams) {
      // A stream with nothing at this frame gives null and cuts nothing. The others are subtracted
      // one after another, so overlapping regions do no harm.
      if (models::BaseStreamFrame* streamFrame = stream->getStreamFrame(frame)) {
        region = core::geometry::region::differenceOf(region, streamFrame->getRegion());
      }
    }
  }
  return true;
}

void AnalysisViewer::refresh() {
  BaseClipGeometryViewer::refresh();
  if (!mScene || mNode == nullptr) return;
  const bool current = isShownFrame(mCurrentIndex);
  // Done once per change of current frame. Repeating it on each refresh would undo a "Send to
  // back" on an unpinned current frame, which lives only in the scene.
  if (current && mCurrentChanged) {
    mScene->bringToFront(mCurrentIndex);
    colourFrame(mCurrentIndex);
    mScene->setFrameStyle(mCurrentIndex, mWireframeAction != nullptr && mWireframeAction->isChecked()
                                             ? kWireframeStyle
                                             : kOutlinedStyle);
  }
  mCurrentChanged = false;
  if (isAdjustmentMode()) {
    colourFrame(firstSelectedRow(mSelection));
    colourFrame(lastSelectedRow(mSelection));
  }
  if (current) {
    const double alpha = mNode->getAlpha(mCurrentIndex);
    // While the slider is held, the scene shows the slider's value and the node still has the old
    // alpha, so copying the alpha back now would fight the drag.
    if (mScene->getFrameOpacity(mCurrentIndex) != alpha && !mSliderDown) {
      mScene->setFrameOpacity(mCurrentIndex, alpha, false);
    }
    // The slider counts whole percents, so an alpha of 0.5 is shown as 50. Comparing the converted
    // numbers avoids setting the slider again when nothing changed.
    if (!mTransparencySlider.isNull() && !mSliderDown &&
        mTransparencySlider->value() != static_cast<int>(alpha * 100.0)) {
      mTransparencySlider->setValue(static_cast<int>(alpha * 100.0));
    }
  }
  const std::vector<int>& preview = mNode->getPreviewFrames();
  // The comparison includes the order, so a command that only moves a pin to the front or back
  // also gets past here.
  if (preview == mAppliedPreviewFrames) return;
  for (int frame : mAppliedPreviewFrames) {
    if (!contains(preview, frame) && isShownFrame(frame)) mScene->hideFrame(frame);
  }
  for (int frame : preview) {
    if (!isShownFrame(frame)) continue;
    if (!contains(mAppliedPreviewFrames, frame)) mScene->showFrame(frame, false);
    // Kept pins are sent to the back as well as new ones: going through the whole list in order is
    // what rebuilds its front-to-back stacking.
    mScene->sendToBack(frame);
  }
  mAppliedPreviewFrames = preview;
}

// The current frame has one colour when selected and another when not; other selected frames have
// a third. A frame that is neither keeps the colour it had, and numbers outside the clip are
// ignored, so -1 may be passed.
void AnalysisViewer::colourFrame(int frame) {
  if (!isShownFrame(frame)) return;
  if (frame == mCurrentIndex) {
    mScene->setFrameColour(frame, isFrameSelected(frame) ? mCurrentSelectedColour : mCurrentColour);
  } else if (isFrameSelected(frame)) {
    mScene->setFrameColour(frame, mSelectedColour);
  }
}

void AnalysisViewer::setCurrentFrame(int frame) {
  if (frame == mCurrentIndex) return;
  if (isAdjustmentMode()) {
    // Must run before mCurrentIndex changes, because the old current frame becomes the other end
    // of the new selection.
    selectFramePair(frame);
    if (mScene) mScene->setDirty();
  } else {
    if (isShownFrame(mCurrentIndex)) {
      mScene->setFrameStyle(mCurrentIndex, kImageStyle);
      // The frame being left goes back to the plain image style and stays visible only if it is
      // pinned.
      if (!isPinned(mCurrentIndex)) mScene->hideFrame(mCurrentIndex);
    }
    // A pinned frame is already visible, so showFrame() is kept for the hidden ones.
    if (isShownFrame(frame) && mScene->isFrameHidden(frame)) mScene->showFrame(frame, false);
  }
  if (isShownFrame(frame) || !isActive()) BaseClipGeometryViewer::setCurrentFrame(frame);
  mCurrentIndex = frame;
  mCurrentChanged = true;
  if (getViewWidget() != nullptr && getViewWidget()->isVisible()) requestRedraw();
}

// Keeps the current frame inside the selected range in adjustment mode. Its select() call leads to
// handleSelectionChanged(), which swaps the visible frames.
void AnalysisViewer::selectFramePair(int frame) {
  const std::shared_ptr<QItemSelectionModel> selection = models::BaseMovieNode::getFrameSelection();
  if (!selection) return;
  // While the selection model carries this property, the selection is being extended elsewhere and
  // must not be replaced here.
  if (selection->property("FrameSelectorExtendingSelection").isValid()) return;
  // A frame that is already an end of the range needs no new selection, so stepping between the
  // two ends keeps the pair.
  if (frame == firstSelectedRow(mSelection) || frame == lastSelectedRow(mSelection)) return;
  models::VideoClipModel* clip = getVideoClipModel();
  if (clip == nullptr) return;
  if (mCurrentIndex < 0) {
    selection->select(clip->index(frame, 0), QItemSelectionModel::ClearAndSelect);
  } else {
    // The range runs from the old current frame to the new one: with 10 current, moving to 14
    // selects rows 10 to 14, and 10 and 14 become the pair.
    selection->select(QItemSelection(clip->index(mCurrentIndex, 0), clip->index(frame, 0)),
                      QItemSelectionModel::ClearAndSelect);
  }
}

// ---------------------------------------------------------------------------------------------
// Slots

void AnalysisViewer::togglePin(int frame) {
  // The pin list is not touched here. The command changes it in the node, and refresh() shows or
  // hides the frame when it sees the difference.
  guarded("pinning a frame", [&] {
    const auto command = clonePrototype<models::commands::SetPreviewFrameCmd>();
    if (!command) return;
    command->setFrame(frame);
    run(command);
  });
}

void AnalysisViewer::sendToBack() {
  guarded("sending the frame to the back", [&] {
    if (!isShownFrame(mCurrentIndex)) return;
    // An unpinned frame has no place in the node's list, so its position is changed in the scene
    // only and is no undoable step.
    if (!isPinned(mCurrentIndex)) {
      mScene->sendToBack(mCurrentIndex);
      return;
    }
    std::vector<int> frames;
    for (int frame : mAppliedPreviewFrames) {
      if (frame != mCurrentIndex) frames.push_back(frame);
    }
    // The end of the list is the back: with 3, 8, 12 pinned and 3 current, the command gets 8, 12,
    // 3.
    frames.push_back(mCurrentIndex);
    const auto command = clonePrototype<models::commands::SetPreviewFramesCmd>();
    if (!command) return;
    command->setFrames(frames);
    run(command);
  });
}

void AnalysisViewer::bringToFront() {
  guarded("bringing the frame to the front", [&] {
    if (!isShownFrame(mCurrentIndex)) return;
    if (!isPinned(mCurrentIndex)) {
      mScene->bringToFront(mCurrentIndex);
      return;
    }
    // The start of the list is the front: with 3, 8, 12 pinned and 12 current, the command gets
    // 12, 3, 8.
    std::vector<int> frames{mCurrentIndex};
    for (int frame : mAppliedPreviewFrames) {
      if (frame != mCurrentIndex) frames.push_back(frame);
    }
    const auto command = clonePrototype<models::commands::SetPreviewFramesCmd>();
    if (!command) return;
    command->setFrames(frames);
    run(command);
  });
}

// The first call builds the dialog and shows it; later calls switch its visibility, so the same
// slider is reused. It is not modal, so the current frame can change while it is open.
void AnalysisViewer::setTransparency() {
  if (mTransparencyDialog.isNull()) {
    auto* dialog = new QDialog(getViewWidget());
    dialog->setWindowTitle("Adjust Transparency");
    dialog->setModal(false);
    auto* layout = new QVBoxLayout(dialog);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setTracking(true);
    layout->addWidget(slider);
    const double opacity = isShownFrame(mCurrentIndex) ? mScene->getFrameOpacity(mCurrentIndex)
                                                       : 0.5;
    // Set before the signals are connected, so the starting value is not taken for a user's
    // change.
    slider->setValue(static_cast<int>(opacity * 100.0));
    connect(slider, &QSlider::valueChanged, this, &AnalysisViewer::sliderValueChanged);
    connect(slider, &QSlider::sliderReleased, this, &AnalysisViewer::applyAlpha);
    mTransparencyDialog = dialog;
    mTransparencySlider = slider;
    if (mTransparencyAction != nullptr) mTransparencyAction->setChecked(true);
    dialog->show();
    return;
  }
  const bool show = !mTransparencyDialog->isVisible();
  mTransparencyDialog->setVisible(show);
  if (mTransparencyAction != nullptr) mTransparencyAction->setChecked(show);
}

void AnalysisViewer::sliderValueChanged(int value) {
  // refresh() also sets the slider, and then it is not held down, so nothing is previewed. Only a
  // held slider changes the scene, and the node stays as it is until applyAlpha().
  mSliderDown = !mTransparencySlider.isNull() && mTransparencySlider->isSliderDown();
  if (mSliderDown && isShownFrame(mCurrentIndex)) {
    mScene->setFrameOpacity(mCurrentIndex, value / 100.0, false);
    requestRedraw();
  }
}

void AnalysisViewer::applyAlpha() {
  // Cleared before any return, or refresh() would go on ignoring the node's alpha after the
  // release.
  mSliderDown = false;
  // Without a current frame the alpha would be stored for no frame at all.
  if (!isShownFrame(mCurrentIndex) || mTransparencySlider.isNull()) return;
  guarded("setting the frame's transparency", [&] {
    const auto command = clonePrototype<models::commands::SetAlphaCmd>();
    if (!command) return;
    // One command at the release covers the whole drag; a slider at 35 stores an alpha of 0.35.
    command->setAlpha(mCurrentIndex, mTransparencySlider->value() / 100.0);
    run(command);
  });
}

void AnalysisViewer::toggleActionShown() {
  // The flag acts only through regionOf(), so the scene has to be marked dirty for it to show. The
  // action's text names what the next click will do.
  mActionHidden = !mActionHidden;
  if (mHideActionAction != nullptr) {
    mHideActionAction->setChecked(mActionHidden);
    mHideActionAction->setText(mActionHidden ? tr("Show Action") : tr("Hide Action"));
  }
  if (mScene) mScene->setDirty();
  requestRedraw();
}

void AnalysisViewer::showWireFrame() {
  // Restyles the current frame only. refresh() and handleSelectionChanged() read the same check
  // mark when another frame becomes current or selected.
  if (isShownFrame(mCurrentIndex)) {
    mScene->setFrameStyle(mCurrentIndex, mWireframeAction != nullptr && mWireframeAction->isChecked()
                                             ? kWireframeStyle
                                             : kOutlinedStyle);
  }
  requestRedraw();
}

// Switches between the pinned frames and the selected pair. The check mark has already changed
// when this runs, so isAdjustmentMode() gives the new mode.
void AnalysisViewer::adjustmentModeChanged() {
  mCurrentChanged = true;
  guarded("changing the adjustment mode", [&] {
    const std::shared_ptr<QItemSelectionModel> selection =
        models::BaseMovieNode::getFrameSelection();
    if (isAdjustmentMode()) {
      for (int frame : mNode->getPreviewFrames()) {
        // Collected before hideAllFrames() and kept until the mode ends, so the pinned frames'
        // images are still at hand when those frames are shown again.
        if (isShownFrame(frame)) mHeldImages.push_back(mScene->getFrame(frame)->getImage());
      }
      mScene->hideAllFrames();
      if (selection) {
        connect(selection.get(), &QItemSelectionModel::selectionChanged, this,
                &AnalysisViewer::handleSelectionChanged);
      }
      // No signal comes for a selection that already exists, so the handler is called by hand.
      // mSelection is emptied first, so that no earlier pair is hidden again.
      mSelection = QItemSelection();
      handleSelectionChanged(QItemSelection(), QItemSelection());
      // If the current frame is not an end of the selection, it becomes the whole selection: with
      // rows 4 to 9 selected and 6 current, only 6 stays; with 4 or 9 current, the pair is kept.
      selectFramePair(mCurrentIndex);
    } else {
      if (selection) disconnect(selection.get(), nullptr, this, nullptr);
      selectPointerTool();
      mScene->hideAllFrames();
      for (int frame : mNode->getPreviewFrames()) {
        if (!isShownFrame(frame)) continue;
        mScene->showFrame(frame, false);
        // The same stacking as in initialise(): the pins are sent back in list order, so the first
        // ends in front.
        mScene->sendToBack(frame);
      }
      mHeldImages.clear();
      mSelection = QItemSelection();
    }
  });
  checkEnablement();
  if (mScene) mScene->setDirty();
  requestRedraw();
}

void AnalysisViewer::handleSelectionChanged(const QItemSelection&, const QItemSelection&) {
  const std::shared_ptr<QItemSelectionModel> selection = models::BaseMovieNode::getFrameSelection();
  if (!selection || !mScene) return;
  guarded("showing the selected frames", [&] {
    // The old ends are hidden while mSelection still holds them, and the new ones shown after.
    // Going from rows 4 to 9 to rows 6 to 9 hides 4 and 9, then shows 6 and 9; rows in between are
    // not shown. A single row is simply handled twice.
    for (int frame : {firstSelectedRow(mSelection), lastSelectedRow(mSelection)}) {
      if (!isShownFrame(frame)) continue;
      mScene->setFrameStyle(frame, kImageStyle);
      mScene->hideFrame(frame);
    }
    // The full selection is read from the model because the signal's arguments carry only what was
    // added and removed.
    mSelection = selection->selection();
    const int style =
        mWireframeAction != nullptr && mWireframeAction->isChecked() ? kWireframeStyle : kOutlinedStyle;
    for (int frame : {firstSelectedRow(mSelection), lastSelectedRow(mSelection)}) {
      if (!isShownFrame(frame)) continue;
      mScene->setFrameStyle(frame, style);
      mScene->showFrame(frame, false);
    }
  });
  checkEnablement();
  requestRedraw();
}

// The arguments are not needed: refresh() compares the node's pins and alpha with what the scene
// shows and finds the change itself.
void AnalysisViewer::handleSubjectChanged(const framework::BaseSubject&, bool) { requestRedraw(); }

void AnalysisViewer::handleQuitting() {
  // Set first, so that an enablement check set off by putting the results back already returns
  // early.
  mQuitting = true;
  guarded("putting back the analysis results", [&] { restoreSavedResults(); });
}

}  // namespace marquelle::app::views
