/*
 * Gives a view of a clip's frames its tool bar, its mouse tools and a camera home aimed at the
 * current frame. Tools are added and removed by kind; a transform or identify tool is paired with
 * an event handler on the OSG viewer, and the two live and die together. A change of frame only
 * aims the home and marks it pending. The scene root's update callback then refreshes the buttons,
 * updates the scene below it and lastly moves the camera. That callback is installed along with
 * the tracking action, so adding that tool is what sets the cycle going.
 */
#include "app/views/clipgeometry/base_clip_geometry_viewer.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>
#include <QWidget>
#include <osg/MatrixTransform>
#include <osg/NodeCallback>
#include <osgGA/CameraManipulator>
#include <osgViewer/Viewer>

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/ui/find_main_window.h"
#include "app/ui/tool.h"
#include "app/ui/tool_set.h"
#include "app/views/clipgeometry/frame_tools.h"
#include "app/views/guarded.h"
#include "app/views/imagesequenceviewer/frame_selector.h"
#include "app/views/view_resources.h"

namespace marquelle::app::views {
namespace {

// The tilt tool shows the current frame's spoke, its optical axis, while it is active.
class RotateToolZ : public FrameTransformTool {
 public:
  using FrameTransformTool::FrameTransformTool;
  // Both switching on and switching off pass through here, so the spoke shown on activation is
  // taken away again when another tool is chosen. A negative current frame means that there is
  // none, and then no spoke is touched.
  void setActive(bool active) override {
    FrameTransformTool::setActive(active);
    guarded("showing the tilted frame's axis", [&] {
      const int frame = getCurrentFrame();
      const ClipGeometryScenePtr scene = getViewer()->getScene();
      if (frame >= 0 && scene) scene->setShowSpoke(frame, active);
    });
  }
};

// A 32 × 32 X bitmap with its mask; a hot spot of (-1, -1) is the centre.
QCursor bitmapCursor(const char* bitmap, const char* mask, int hotX, int hotY) {
  QPixmap pixmap(bitmap);
  // The mask decides which pixels of the cursor are drawn; without it the whole square would be
  // opaque.
  pixmap.setMask(QBitmap(mask));
  return QCursor(pixmap, hotX, hotY);
}

// The scene root's update callback: nothing below it is updated while the viewer is inactive or
// its view hidden.
class TopCB : public osg::NodeCallback {
 public:
  // The viewer is held as a plain pointer and must outlive the callback's use, while the widget is
  // watched by a QPointer, which turns null when the widget is destroyed.
  TopCB(BaseClipGeometryViewer* viewer, QWidget* viewWidget)
      : mViewer(viewer), mViewWidget(viewWidget) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    // In OSG a node callback replaces the default traversal, so returning without calling traverse
    // leaves the whole scene below the root as it was. A pending home also stays pending until the
    // view is shown and active again.
    if (mViewWidget.isNull() || !mViewWidget->isVisible() || !mViewer->isActive()) return;
    guarded("refreshing the clip geometry viewer", [&] { mViewer->refresh(); });
    traverse(node, visitor);
    // This must follow traverse: the home may be aimed from node matrices that the traversal has
    // just brought up to date.
    guarded("homing the clip geometry view", [&] { mViewer->applyPendingHome(); });
  }

 private:
  BaseClipGeometryViewer* mViewer;
  QPointer<QWidget> mViewWidget;
};

}  // namespace

// Without a main window both the tool bar and the tool set stay null. The other methods test for
// that, and transform tools can still be created and attached to the viewer, only without buttons.
BaseClipGeometryViewer::BaseClipGeometryViewer(const QString& toolBarName,
                                               osgViewer::Viewer* viewer, QWidget* viewWidget)
    : mViewer(viewer), mViewWidget(viewWidget) {
  initViewResources();
  if (QMainWindow* window = ui::findMainWindow()) {
    auto* toolBar = new QToolBar(toolBarName, window);
    toolBar->setObjectName(toolBarName);
    window->addToolBar(Qt::RightToolBarArea, toolBar);
    mToolBar = toolBar;
    mToolSet = std::make_unique<ui::ToolSet>(toolBar, viewWidget);
  }
}

BaseClipGeometryViewer::~BaseClipGeometryViewer() {
  if (!mViewWidget.isNull()) mViewWidget->setCursor(Qt::ArrowCursor);
  if (mSelectionConnected) {
    // Drops every connection from the selector to this object at once; the flag spares the call
    // when none was made.
    if (FrameSelector* selector = FrameSelector::instance()) disconnect(selector, nullptr, this, nullptr);
  }
  if (!mToolBar.isNull()) {
    if (QMainWindow* window = ui::findMainWindow()) window->removeToolBar(mToolBar.data());
    delete mToolBar.data();
  }
  if (mViewer != nullptr) {
    // The OSG viewer keeps its own references to its handlers, and these were built with a pointer
    // to this object. Clearing the members alone would leave them receiving events after it is
    // gone.
    for (osgGA::GUIEventHandler* handler :
         {static_cast<osgGA::GUIEventHandler*>(mRotatorXY.get()),
          static_cast<osgGA::GUIEventHandler*>(mRotatorZ.get()),
          static_cast<osgGA::GUIEventHandler*>(mZoomer.get()),
          static_cast<osgGA::GUIEventHandler*>(mFrameIdentifier.get())}) {
      if (handler != nullptr) mViewer->removeEventHandler(handler);
    }
  }
  mRotatorXY = nullptr;
  mRotatorZ = nullptr;
  mZoomer = nullptr;
  mFrameIdentifier = nullptr;
  mPointerTool.reset();
  mMoveTool.reset();
  mTiltTool.reset();
  mZoomTool.reset();
  mIdentifyTool.reset();
  mToolSet.reset();
}

void BaseClipGeometryViewer::refresh() { checkEnablement(); }

// Moves the camera at most once for each request, since the flag is cleared at the end. It is
// called from the update callback after the traversal and directly from home.
void BaseClipGeometryViewer::applyPendingHome() {
  if (!mPendingHome) return;
  // The frame's node may not have had its matrix when the frame became current: the traversal
  // that runs this has given it one.
  if (mHomeAimStale && mActive && mCurrentFrame >= 0) aimViewfinder(mCurrentFrame);
  if (mViewer != nullptr) mViewer->home();
  mPendingHome = false;
}

int BaseClipGeometryViewer::getCurrentFrame() const { return mCurrentFrame; }

bool BaseClipGeometryViewer::hasCurrentFrame(const ui::Tool*) const { return mCurrentFrame >= 0; }

// True only when the shared frame selection belongs to the very clip this view plays. A missing
// selection, player or selection model counts as no match.
bool BaseClipGeometryViewer::isCurrentSelectionModel() const {
  const std::shared_ptr<QItemSelectionModel> selection = models::BaseMovieNode::getFrameSelection();
  models::Playable* player = getPlayable();
  return selection && player != nullptr && selection->model() != nullptr &&
         selection->model() == player->getClip();
}

// The base turns nothing and answers false, and zoomFrames below does likewise.
bool BaseClipGeometryViewer::rotateFrames(const osg::Matrixd&, int) { return false; }

bool BaseClipGeometryViewer::zoomFrames(const osg::Matrixd&, bool) { return false; }

bool BaseClipGeometryViewer::selectFrame(models::VideoClipModel* clip, int frame) {
  if (clip == nullptr) return false;
  models::Playable* player = getPlayable();
  // A clip played by another player is refused, so that a frame number is not applied to the wrong
  // clip.
  if (player == nullptr || clip->getPlayable() != player) return false;
  player->seek(frame, true, false);
  return true;
}

void BaseClipGeometryViewer::setActive(bool active) {
  mActive = active;
  if (!mToolBar.isNull()) mToolBar->setVisible(active);
  // The pointer tool is chosen on deactivation as well as activation, so no adjustment tool stays
  // in force across the change.
  selectPointerTool();
}

// Offers the tool bar's own actions, so the menu entries share their enabled and checked states.
// The result tells whether at least one was added; actions not created, or already removed, are
// skipped.
bool BaseClipGeometryViewer::addActions(QMenu* menu, ActionLookup) {
  if (menu == nullptr) return false;
  bool added = false;
  for (QAction* action : {mHomeAction, mNextAction, mPreviousAction}) {
    if (action == nullptr) continue;
    menu->addAction(action);
    added = true;
  }
  return added;
}

QString BaseClipGeometryViewer::getKeyFrameTypeName() const { return QString(); }

QIcon BaseClipGeometryViewer::getNextIcon() const {
  return QIcon(":/icons/custom_resources/16x16icons/next_key_frame.png");
}

QIcon BaseClipGeometryViewer::getPreviousIcon() const {
  return QIcon(":/icons/custom_resources/16x16icons/previous_key_frame.png");
}

// An inactive viewer only remembers the number and leaves the camera home alone. With tracking on,
// going to frame 8 aims at frame 8, marks the home pending and asks for a redraw; if the scene was
// dirty, the next update aims at frame 8 again with its new matrix and then moves the camera.
void BaseClipGeometryViewer::setCurrentFrame(int frame) {
  if (!mActive) {
    mCurrentFrame = frame;
    return;
  }
  aimViewfinder(frame);
  if (isTracking()) mPendingHome = true;
  if (!mViewWidget.isNull() && mViewWidget->isVisible()) requestRedraw();
  mCurrentFrame = frame;
}

// Turns the frame's placement into a centre and an up vector for a camera at the origin. An
// identity matrix gives centre (0, 0, 1) and up (0, 1, 0); a quarter turn about y gives centre (1,
// 0, 0) with up unchanged. The identity also serves when there is no scene or the node is not a
// matrix transform.
void BaseClipGeometryViewer::aimViewfinder(int frame) {
  osg::Matrixd worldFromFrame;
  const ClipGeometryScenePtr scene = getScene();
  if (scene) {
    const FramePtr shown = scene->getFrame(frame);
    if (auto* node = dynamic_cast<osg::MatrixTransform*>(shown->getNode())) {
      // OSG returns one matrix for each path from a root to the node; the first is used.
      const osg::MatrixList matrices = node->getWorldMatrices();
      if (!matrices.empty()) worldFromFrame = matrices.front();
    }
  }
  // OSG multiplies row vectors from the left, so the vector must stand before the matrix.
  const osg::Vec3f centre = osg::Vec3d(0.0, 0.0, 1.0) * worldFromFrame;
  const osg::Vec3f up = osg::Vec3d(0.0, 1.0, 0.0) * worldFromFrame;
  setHome(centre, up);
  // Must come after setHome, which clears the flag. A dirty scene means the matrix just read may
  // be out of date, so applyPendingHome will aim again.
  mHomeAimStale = scene && scene->isDirty();
}

void BaseClipGeometryViewer::setHome(const osg::Vec3d& centre, const osg::Vec3d& up) {
  // A home set directly by a caller is final: with the flag cleared, applyPendingHome does not
  // replace it with the current frame's.
  mHomeAimStale = false;
  if (mViewer != nullptr && mViewer->getCameraManipulator() != nullptr) {
    // The last argument turns off OSG's automatic home, which would otherwise compute a position
    // from the scene's bounds and override this one.
    mViewer->getCameraManipulator()->setHomePosition(osg::Vec3d(0.0, 0.0, 0.0), centre, up,
                                                     false);
  }
}

// Null when there is no scene or the scene has no clip, so callers must test the result.
models::Playable* BaseClipGeometryViewer::getPlayable() const {
  const ClipGeometryScenePtr scene = getScene();
  if (!scene || scene->getClipModel() == nullptr) return nullptr;
  return scene->getClipModel()->getPlayable();
}

void BaseClipGeometryViewer::requestRedraw() {
  if (mViewer != nullptr) mViewer->requestRedraw();
}

void BaseClipGeometryViewer::selectPointerTool() {
  if (mToolSet && mPointerTool) mToolSet->selectTool(mPointerTool);
}

// May be called repeatedly: it does nothing once connected, and while no selector exists it leaves
// the flag unset so that a later call can try again.
void BaseClipGeometryViewer::connectFrameSelector() {
  FrameSelector* selector = FrameSelector::instance();
  if (selector == nullptr || mSelectionConnected) return;
  mSelectionConnected = static_cast<bool>(connect(selector, &FrameSelector::selectionModelChanged,
                                                  this, &BaseClipGeometryViewer::checkEnablement));
}

// Expects that the tool of this kind does not exist yet, which addTool checks. The pointer is
// added first so that there is a tool to fall back on when this one is disabled. The tool is
// shared between its member, its handler and the tool set.
void BaseClipGeometryViewer::addTransformTool(ToolKind kind) {
  addTool(Pointer);
  std::shared_ptr<FrameTransformTool> tool;
  QCursor cursor;
  QString icon;
  QString text;
  QString help;
  switch (kind) {
    case MoveFrame:
      cursor = bitmapCursor(":/cursors/move_viewer.xbm", ":/cursors/move_viewer_mask.xbm", -1, -1);
      tool = mMoveTool = std::make_shared<FrameTransformTool>(this);
      mRotatorXY = new RotatorXY(this, tool);
      if (mViewer != nullptr) mViewer->addEventHandler(mRotatorXY.get());
      icon = ":/icons/moveViewer.png";
      text = tr("Move frame relative to predecessor");
      help = tr("This adjustment tool moves the current frame and allows you to rotate it about "
                "the x and y axes ");
      break;
    case TiltFrame:
      cursor = bitmapCursor(":/cursors/tilt_viewer.xbm", ":/cursors/tilt_viewer_mask.xbm", -1, -1);
      tool = mTiltTool = std::make_shared<RotateToolZ>(this);
      mRotatorZ = new RotatorZ(this, tool);
      if (mViewer != nullptr) mViewer->addEventHandler(mRotatorZ.get());
      icon = ":/icons/tiltViewer.png";
      text = tr("Tilt frame relative to predecessor");
      help = tr("This adjustment tool tilts the current frame and allows you to rotate it about "
                "the z axis");
      break;
    // Stands for ZoomViewfinder, the only other kind that addTool passes here.
    default:
      cursor =
          bitmapCursor(":/cursors/zoom_pointer.xbm", ":/cursors/zoom_pointer_mask.xbm", -1, -1);
      tool = mZoomTool = std::make_shared<FrameTransformTool>(this);
      mZoomer = new Zoomer(this, tool);
      if (mViewer != nullptr) mViewer->addEventHandler(mZoomer.get());
      icon = ":/icons/viewfinderZoom.png";
      text = tr("Zoom viewfinder");
      help = tr("This adjustment tool allows you to change the size (zoom) of the frame");
      break;
  }
  if (mToolSet) {
    mToolSet->addTool(tool, QIcon(icon), text, cursor);
    if (QAction* action = mToolSet->getAction(tool)) action->setWhatsThis(help);
  }
}

// Adding a kind that is already present does nothing. The tracking and stepping kinds are plain
// actions and need the tool bar; the rest are tools and are created even without one.
void BaseClipGeometryViewer::addTool(ToolKind kind) {
  switch (kind) {
    case TrackFrame: {
      if (mHomeAction != nullptr || mToolBar.isNull()) return;
      if (const ClipGeometryScenePtr scene = getScene()) {
        // The scene must exist by now, for the callback is set only here. Setting it again
        // replaces the earlier one.
        scene->getRoot()->setUpdateCallback(new TopCB(this, mViewWidget.data()));
      }
      mHomeAction = mToolBar->addAction(QIcon(":/icons/panViewer.png"),
                                        tr("Track current frame with viewfinder"));
      // The action is checkable, so triggered carries its new checked state into home: checking it
      // moves the camera at once, unchecking it cancels a pending move.
      connect(mHomeAction, &QAction::triggered, this, &BaseClipGeometryViewer::home);
      mHomeAction->setWhatsThis(
          tr("This tracks the current frame with the viewfinder, so that you don't lose sight of "
             "it whilst playing the clip"));
      mHomeAction->setCheckable(true);
      return;
    }
    case Pointer: {
      if (mPointerTool) return;
      mPointerTool = std::make_shared<ui::Tool>();
      if (mToolSet) {
        mToolSet->addTool(mPointerTool,
                          QIcon(":/icons/custom_resources/16x16icons/move_pointer.png"),
                          tr("Pointer"), QCursor(Qt::ArrowCursor));
        if (QAction* action = mToolSet->getAction(mPointerTool)) {
          action->setWhatsThis(tr("This resets the current adjustment tool to the default"));
        }
      }
      return;
    }
    case MoveFrame:
      if (!mMoveTool) addTransformTool(kind);
      return;
    case TiltFrame:
      if (!mTiltTool) addTransformTool(kind);
      return;
    case ZoomViewfinder:
      if (!mZoomTool) addTransformTool(kind);
      return;
    case IdentifyFrame: {
      if (mIdentifyTool) return;
      addTool(Pointer);
      const QCursor cursor = bitmapCursor(":/cursors/identify_pointer.xbm",
                                          ":/cursors/identify_pointer_mask.xbm", 0, 0);
      mIdentifyTool = std::make_shared<FrameIdentifierTool>(this);
      if (mToolSet) {
        mToolSet->addTool(mIdentifyTool,
                          QIcon(":/icons/custom_resources/16x16icons/go_to_this_frame.png"),
                          tr("Identify frame"), cursor);
        if (QAction* action = mToolSet->getAction(mIdentifyTool)) {
          action->setWhatsThis(tr("Select and identify the topmost frame that intersects the mouse"));
        }
      }
      mFrameIdentifier = new FrameIdentifier(this, mIdentifyTool);
      if (mViewer != nullptr) mViewer->addEventHandler(mFrameIdentifier.get());
      connectFrameSelector();
      return;
    }
    case SelectNext: {
      if (mNextAction != nullptr || mToolBar.isNull()) return;
      // The name is read once, when the action is made; a later change of name does not reach the
      // button's text.
      const QString name = getKeyFrameTypeName();
      mNextAction = mToolBar->addAction(getNextIcon(), tr("Select next %1").arg(name, 0, QChar(' ')));
      connect(mNextAction, &QAction::triggered, this, &BaseClipGeometryViewer::next);
      mNextAction->setWhatsThis(tr("This takes you to the next %1").arg(name, 0, QChar(' ')));
      return;
    }
    case SelectPrevious: {
      if (mPreviousAction != nullptr || mToolBar.isNull()) return;
      const QString name = getKeyFrameTypeName();
      mPreviousAction =
          mToolBar->addAction(getPreviousIcon(), tr("Select previous %1").arg(name, 0, QChar(' ')));
      connect(mPreviousAction, &QAction::triggered, this, &BaseClipGeometryViewer::previous);
      mPreviousAction->setWhatsThis(
          tr("This takes you to the previous %1").arg(name, 0, QChar(' ')));
      return;
    }
  }
}

// Undoes addTool, and resetting each member is what lets the same kind be added again. Removing
// TrackFrame deletes only the action: the root's update callback stays, so refreshing goes on
// while isTracking turns false.
void BaseClipGeometryViewer::removeTool(ToolKind kind) {
  const auto dropHandler = [this](auto& handler) {
    // The handler leaves the viewer before the reference held here is dropped, so it receives no
    // events for a tool that has been removed.
    if (handler && mViewer != nullptr) mViewer->removeEventHandler(handler.get());
    handler = nullptr;
  };
  switch (kind) {
    case TrackFrame:
      delete mHomeAction;
      mHomeAction = nullptr;
      return;
    case SelectNext:
      delete mNextAction;
      mNextAction = nullptr;
      return;
    case SelectPrevious:
      delete mPreviousAction;
      mPreviousAction = nullptr;
      return;
    case Pointer:
      if (!mPointerTool) return;
      if (mToolSet) mToolSet->removeTool(mPointerTool);
      mPointerTool.reset();
      return;
    case MoveFrame:
      if (!mMoveTool) return;
      if (mToolSet) mToolSet->removeTool(mMoveTool);
      mMoveTool.reset();
      dropHandler(mRotatorXY);
      return;
    case TiltFrame:
      if (!mTiltTool) return;
      if (mToolSet) mToolSet->removeTool(mTiltTool);
      mTiltTool.reset();
      dropHandler(mRotatorZ);
      return;
    case ZoomViewfinder:
      if (!mZoomTool) return;
      if (mToolSet) mToolSet->removeTool(mZoomTool);
      mZoomTool.reset();
      dropHandler(mZoomer);
      return;
    case IdentifyFrame:
      if (!mIdentifyTool) return;
      if (mToolSet) mToolSet->removeTool(mIdentifyTool);
      mIdentifyTool.reset();
      dropHandler(mFrameIdentifier);
      if (FrameSelector* selector = FrameSelector::instance(); selector && mSelectionConnected) {
        // A successful disconnect returns true and so clears the flag, which allows connecting
        // again when the tool is next added.
        mSelectionConnected = !disconnect(selector, nullptr, this, nullptr);
      }
      return;
  }
}

void BaseClipGeometryViewer::addSeparator() {
  if (mToolSet) mToolSet->addSeparator();
}

void BaseClipGeometryViewer::removeSeparator() {
  if (mToolSet) mToolSet->removeSeparator();
}

bool BaseClipGeometryViewer::isPointerToolSelected() const {
  return mPointerTool && mPointerTool->isActive();
}

bool BaseClipGeometryViewer::isTracking() const {
  return mHomeAction != nullptr && mHomeAction->isChecked();
}

void BaseClipGeometryViewer::next() {
  models::Playable* player = getPlayable();
  int index = 0;
  // The index is used only when getNext returns true; the base versions below return false, so
  // there the step does nothing.
  if (player != nullptr && getNext(index)) player->seek(index, true, false);
}

void BaseClipGeometryViewer::previous() {
  models::Playable* player = getPlayable();
  int index = 0;
  if (player != nullptr && getPrevious(index)) player->seek(index, true, false);
}

bool BaseClipGeometryViewer::getNext(int&) { return false; }

bool BaseClipGeometryViewer::getPrevious(int&) { return false; }

// Runs on every refresh from the update callback and whenever the selector's selection model
// changes. During playback it returns at once, leaving buttons and tools as they were.
void BaseClipGeometryViewer::checkEnablement() {
  models::Playable* player = getPlayable();
  if (player == nullptr || player->isPlaying()) return;
  // Tries again in case the selector did not exist when the identify tool was added; once
  // connected this costs nothing.
  if (mFrameIdentifier) connectFrameSelector();
  if (mToolSet) {
    const ui::ToolPtr active = mToolSet->getActiveTool();
    // Falls back to the pointer when no tool is active or the active one may no longer be used.
    // The pointer itself is exempt from the test, which keeps it from being selected anew on every
    // refresh.
    if (!active || (active != mPointerTool && !active->isEnabled())) selectPointerTool();
    mToolSet->updateEnablement();
    std::vector<ui::ToolPtr> tools;
    mToolSet->getTools(tools);
    bool anyEnabled = false;
    for (const ui::ToolPtr& tool : tools) {
      if (tool != mPointerTool && tool->isEnabled()) anyEnabled = true;
    }
    // The pointer does not count: with it as the only usable tool there is nothing to choose
    // between, and the set is hidden.
    mToolSet->setVisible(anyEnabled);
  }
  if (!mToolBar.isNull()) {
    mToolBar->setVisible(!mViewWidget.isNull() && mViewWidget->isVisible() && mActive);
  }
  // Only the returned truth matters here; the index is a throwaway for the searches to write to.
  int index = 0;
  if (mPreviousAction != nullptr) mPreviousAction->setEnabled(getPrevious(index));
  if (mNextAction != nullptr) mNextAction->setEnabled(getNext(index));
}

// Passing true moves the camera immediately instead of waiting for the next update; passing false
// moves nothing and drops any pending request.
void BaseClipGeometryViewer::home(bool track) {
  mPendingHome = track;
  applyPendingHome();
  requestRedraw();
}

}  // namespace marquelle::app::views
