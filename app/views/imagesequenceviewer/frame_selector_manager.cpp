/*
 * Runs the frame selector dock: it builds the scene and the strip, fits them to the clip, the
 * widget's shape and the stored options, and ties the selection to the player in both directions.
 * updateView takes in a clip, creating the strip the first time and reusing it afterwards. A
 * picked row goes through handleRowChanged to the player's seek, and the player's signal comes
 * back through handleFrameChange to move the strip. mSkipCameraMove links these two, so that a
 * seek started from the strip does not scroll it. Arrow keys with Shift or Ctrl extend the
 * selection in the event filter, and the view grabs the keyboard while the pointer is inside the
 * dock.
 */
#include "app/views/imagesequenceviewer/frame_selector_manager.h"

#include <QEnterEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>

#include "app/models/clips/frame.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/commands/render_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/colours.h"
#include "app/views/find_prototype.h"
#include "app/views/guarded.h"
#include "app/views/imagesequenceviewer/film_reel_manipulator.h"
#include "app/views/imagesequenceviewer/frame_selector.h"
#include "app/views/imagesequenceviewer/icon_decorator.h"
#include "app/views/imagesequenceviewer/text_decorator.h"
#include "app/views/view_resources.h"
#include "core/exception/exception.h"

namespace marquelle::app::views {

namespace {

constexpr const char* kGroup = "FrameSelector";
constexpr const char* kEnableWhenSeeking = "EnableWhenSeeking";
constexpr const char* kEnableWhenPlaying = "EnableWhenPlaying";
constexpr const char* kSingleFrame = "SingleFrame";
constexpr const char* kScaleImages = "ScaleImages";
constexpr const char* kBackgroundColour = "BackgroundColour";
// Name of a dynamic property on the selection model, present while the base class handles an arrow
// key with Shift or Ctrl. Whoever holds the model can read it to tell such a step from a plain
// one.
constexpr const char* kExtendingProperty = "FrameSelectorExtendingSelection";

bool readSetting(const char* key, bool fallback) {
  QSettings settings;
  settings.beginGroup(kGroup);
  return settings.value(key, fallback).toBool();
}

void writeSetting(const char* key, const QVariant& value) {
  QSettings settings;
  settings.beginGroup(kGroup);
  settings.setValue(key, value);
}

// The action has two owners, the parent widget and the returned pointer. That works as long as the
// pointer is a member of the parent: members go before the QWidget base deletes its children, and
// a deleted action takes itself off the parent's list.
std::unique_ptr<QAction> checkableAction(const QString& text, QWidget* parent) {
  auto action = std::make_unique<QAction>(text, parent);
  action->setCheckable(true);
  return action;
}

bool isArrowKey(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
}

}  // namespace

FrameSelectorManager::FrameSelectorManager(QWidget* parent)
    : MovieSelectionHandlerWithGraphicsView(parent) {
  initViewResources();
  mEnableWhenSeekingAction = checkableAction(tr("Enable When Seeking"), this);
  mEnableWhenPlayingAction = checkableAction(tr("Enable When Playing"), this);
  mSingleFrameAction = checkableAction(tr("Show only loaded frames "), this);
  mScaleImagesAction = checkableAction(tr("Scale frame selector images"), this);
  // Each action to its own slot (paired by position the two enable options would cross).
  const bool connected =
      connect(mEnableWhenSeekingAction.get(), &QAction::triggered, this,
              &FrameSelectorManager::handleEnableWhenSeeking) &&
      connect(mEnableWhenPlayingAction.get(), &QAction::triggered, this,
              &FrameSelectorManager::handleEnableWhenPlaying) &&
      connect(mSingleFrameAction.get(), &QAction::triggered, this,
              &FrameSelectorManager::handleSingleFrame) &&
      connect(mScaleImagesAction.get(), &QAction::triggered, this,
              &FrameSelectorManager::handleScaleImages);
  if (!connected) {
    throw core::exception::Exception("failed to connect frame selector action signals");
  }
  // setChecked emits toggled but not triggered, so restoring the options neither writes them back
  // nor runs the slots. The strip reads the actions when it is built.
  mEnableWhenSeekingAction->setChecked(readSetting(kEnableWhenSeeking, false));
  mEnableWhenPlayingAction->setChecked(readSetting(kEnableWhenPlaying, false));
  mSingleFrameAction->setChecked(readSetting(kSingleFrame, false));
  mScaleImagesAction->setChecked(readSetting(kScaleImages, true));
}

FrameSelectorManager::~FrameSelectorManager() {
  releaseKeyboard();
  // Stops the strip's loaders and unhooks it from the viewer before the scene goes.
  mFrameSelector.reset();
}

// Null until updateView has built a strip for a clip with frames.
std::shared_ptr<QItemSelectionModel> FrameSelectorManager::getSelectionModel() const {
  return mFrameSelector ? mFrameSelector->getSelectionModel() : nullptr;
}

void FrameSelectorManager::requestRedraw() {
  if (mScene) mScene->requestRedraw();
}

bool FrameSelectorManager::createScene() {
  QGraphicsView* view = getGraphicsView();
  // Returns true here too, so mScene may still be null after a successful call and has to be
  // tested before use.
  if (view == nullptr) return true;
  mScene = new qosgutil::QOSGScene;
  // A square widget counts as vertical here.
  mOrientation = width() <= height() ? Qt::Vertical : Qt::Horizontal;
  view->setScene(mScene.get());
  mManipulator = new FilmReelManipulator({}, mOrientation == Qt::Vertical);
  // The eye stands on the negative z side, from where the strip's negative positions run to the
  // right.
  mManipulator->setHomePosition(osg::Vec3d(0, 0, -1), osg::Vec3d(0, 0, 1), osg::Vec3d(0, 1, 0),
                                false);
  // Otherwise OSG would work out a home position from the scene's bounds in place of the one just
  // set.
  mManipulator->setAutoComputeHomePosition(false);
  mScene->setCameraManipulator(mManipulator.get());
  mScene->home();
  QSettings settings;
  settings.beginGroup(kGroup);
  const int packed = settings.value(kBackgroundColour, toPackedColour(0.0f, 0.0f, 0.0f)).toInt();
  // Written back even when it was the default, so the key exists in the settings from the first
  // run on.
  settings.setValue(kBackgroundColour, packed);
  mScene->getCamera()->setClearColor(toOsgColour(packed));
  updateProjection();
  return true;
}

void FrameSelectorManager::updateProjection() {
  if (!mScene || !mScene->getCamera() || !mScene->getCamera()->getViewport()) return;
  osg::Camera* camera = mScene->getCamera();
  // Stays 1.0 without a clip or a known frame width, which makes e 1.3 for a horizontal strip.
  double aspect = 1.0;
  guarded("reading the frame size", [&] {
    models::VideoClipModel* clip = mPlayable ? mPlayable->getClip() : nullptr;
    if (clip && clip->getFrameWidth() > 0) {
      aspect = static_cast<double>(clip->getFrameHeight()) / clip->getFrameWidth();
    }
  });
  const osg::Viewport* viewport = camera->getViewport();
  // A viewport of no height would divide by zero; it is treated as square.
  const double ratio = viewport->height() == 0 ? 1.0 : viewport->width() / viewport->height();
  const bool vertical = mOrientation == Qt::Vertical;
  // Half the extent across the strip. A 1920 × 1080 clip has aspect 0.5625 and gets 1.1; an
  // upright 1080 × 1920 one has 1.78 and, in a horizontal strip, gets 1.3 · 1.78 = 2.31, so that
  // its taller miniatures fit.
  const double e = vertical || aspect < 1.0 ? 1.1 : 1.3 * aspect;
  // Keeps the fixed range of 0.1 to 10; OSG would otherwise replace it with one computed from the
  // scene.
  camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
  if (vertical) {
    // e spans the width and the length follows from the ratio: at 120 × 800 the ratio is 0.15 and
    // the half height 1.1 / 0.15 = 7.33. The resize policy lets the vertical extent follow later
    // resizes, so the miniatures keep their scale across the strip. The horizontal branch mirrors
    // this.
    camera->setProjectionMatrixAsOrtho(-e, e, -e / ratio, e / ratio, 0.1, 10.0);
    camera->setProjectionResizePolicy(osg::Camera::VERTICAL);
  } else {
    camera->setProjectionMatrixAsOrtho(-e * ratio, e * ratio, -e, e, 0.1, 10.0);
    camera->setProjectionResizePolicy(osg::Camera::HORIZONTAL);
  }
  requestRedraw();
}

void FrameSelectorManager::updateView() {
  guarded("showing the clip in the frame selector", [&] {
    updateProjection();
    int frameCount = 0;
    if (mPlayable) frameCount = mPlayable->getFrameCount();
    if (!mPlayable || frameCount == 0) {
      // The strip is emptied but kept, and a later clip with frames takes the reuse branch below.
      if (mFrameSelector) mFrameSelector->setClipModel(nullptr);
      requestRedraw();
      return;
    }
    initScene();
    // The call above does nothing while there is no scene, and initScene may just have created it.
    updateProjection();
    // updateView runs many times for one player; UniqueConnection keeps the slot from being called
    // several times for one signal.
    connect(mPlayable, &models::Playable::playing, this, &FrameSelectorManager::handleFrameChange,
            Qt::UniqueConnection);
    models::VideoClipModel* clip = mPlayable->getClip();

    osg::ref_ptr<osg::Image> placeholder;
    if (clip && clip->getFrameWidth() > 0 && clip->getFrameHeight() > 0) {
      // The placeholder takes the row order of the clip's own images, so that it stands the same
      // way up as the picture that replaces it.
      osg::Image::Origin origin = osg::Image::BOTTOM_LEFT;
      if (clip->getFrameCount() > 0) {
        if (models::Frame* first = clip->getFrame(0)) {
          if (osg::ref_ptr<osg::Image> image = first->getImage()) origin = image->getOrigin();
        }
      }
      // The height the existing strip scales its images to; a new strip's is the widget's.
      int h = mFrameSelector && !mScaleImagesAction->isChecked() ? -1 : height();
      // A height of −1 means unscaled images, so the clip's own height applies; the same goes for
      // a widget that has no height yet.
      if (h <= 0) h = clip->getFrameHeight();
      // Multiplying comes first because the division is between integers: 120 · 1920 / 1080 gives
      // 213, while 1920 / 1080 alone would give 1.
      const int w = h * clip->getFrameWidth() / clip->getFrameHeight();
      placeholder = new osg::Image;
      placeholder->allocateImage(w, h, 1, GL_ALPHA, GL_UNSIGNED_BYTE);
      placeholder->setInternalTextureFormat(GL_ALPHA);
      // One byte a pixel, so w · h bytes are filled. The cast comes before the product to keep
      // large sizes out of int overflow.
      std::fill_n(placeholder->data(), static_cast<size_t>(w) * h, 128);
      placeholder->setOrigin(origin);
    }

    if (mScene && !mFrameSelector) {
      ImageSequenceViewer::Options options;
      // Null when the clip's frame size is not known.
      options.placeholder = placeholder;
      options.imageHeight = mScaleImagesAction->isChecked() ? height() : -1;
      options.registryOnly = mSingleFrameAction->isChecked();
      mFrameSelector = std::make_unique<FrameSelector>(mScene.get(), options, mOrientation);
      // The lambdas below hold this bare pointer. It stays valid across clip changes because the
      // strip is built once and reset only in the destructor.
      FrameSelector* strip = mFrameSelector.get();
      strip->addDecorator(
          std::make_shared<FrameNumberDecorator>([strip] { return strip->getModel(); }, 1, 2, 0));
      strip->addDecorator(std::make_shared<PredicateIconDecorator>(
          ":/icons/frameselector/film_key.png", [strip](int n) { return strip->isKeyFrame(n); },
          1, 0, 0));
      // Set before setClipModel, which sends the camera home through this manipulator. The limits
      // are asked for on demand, so a longer clip or a turned strip needs no new function.
      mManipulator->setScrollLimits([strip](double& minimum, double& maximum, double& step) {
        return strip->getScrollLimits(minimum, maximum, step);
      });
      strip->setClipModel(clip);
      connect(strip, &SceneGraphManager::updateDue, mScene.get(),
              &qosgutil::QOSGScene::requestRedraw);
      mScene->setSceneData(strip->getRoot().get());
      requestRedraw();
    } else if (mFrameSelector) {
      // Must come before setClipModel. With a clip that call replaces the model; without one it
      // clears the old model and keeps it, and then the slots here would run for the clearing and
      // be connected a second time below.
      if (const auto model = mFrameSelector->getSelectionModel()) {
        disconnect(model.get(), nullptr, this, nullptr);
      }
      mFrameSelector->setPlaceholderImage(placeholder);
      mFrameSelector->setDefaultScale(1.0f);
      mFrameSelector->setClipModel(clip);
      if (mScene->getSceneData() != mFrameSelector->getRoot().get()) {
        mScene->setSceneData(mFrameSelector->getRoot().get());
        requestRedraw();
      }
    }
    if (!mFrameSelector) return;
    // Fetched again, since setClipModel may have put a new selection model in place.
    if (const auto model = mFrameSelector->getSelectionModel()) {
      connect(model.get(), &QItemSelectionModel::currentRowChanged, this,
              &FrameSelectorManager::handleRowChanged);
      connect(model.get(), &QItemSelectionModel::selectionChanged, this,
              &FrameSelectorManager::handleSelectionChanged);
    }
    // The selection as a whole has been exchanged or cleared, so listeners are told even if no row
    // was picked.
    emit selectionChanged();
  });
}

void FrameSelectorManager::frameCountChanged(int previousCount, int newCount) {
  // Rebuilds when the first frames arrive or frames go: 0 to 100, 100 to 80 and 100 to 0 count.
  // Growth from 100 to 120 does not, as the strip has handleClipLengthIncreased for that.
  if ((previousCount == 0 && newCount != 0) || newCount < previousCount) updateView();
}

void FrameSelectorManager::handleFrameChange() {
  guarded("following the player in the frame selector", [&] {
    // Scrubbing and playing are tested separately, and either one suspends the strip when its
    // option is off. Without a player the strip counts as active.
    bool active = true;
    if (mPlayable) {
      if (mPlayable->isScrubbing() && !mEnableWhenSeekingAction->isChecked()) active = false;
      if (mPlayable->isPlaying() && !mEnableWhenPlayingAction->isChecked()) active = false;
    }
    if (!active) {
      // While suspended the dock is disabled and its outlines are off. The current frame is not
      // passed on, so the strip catches up at the first active call.
      setEnabled(false);
      if (mFrameSelector) mFrameSelector->setHighlight(false);
      return;
    }
    if (!isEnabled()) {
      setEnabled(true);
      if (mFrameSelector) mFrameSelector->setHighlight(true);
      requestRedraw();
    }
    if (!mPlayable || !mFrameSelector) return;
    // The flag holds for one call. It is not used up while the strip is suspended, since those
    // calls return earlier.
    const bool skip = mSkipCameraMove;
    mSkipCameraMove = false;
    // The frame is passed on even when the camera stays, so that the strip's record of the current
    // frame does not fall behind.
    mFrameSelector->setCurrentFrame(mPlayable->getCurrentIndex(), !skip);
    if (!skip) requestRedraw();
  });
}

void FrameSelectorManager::handleRowChanged(const QModelIndex& current, const QModelIndex&) {
  guarded("seeking to the picked frame", [&] {
    // Clearing the selection model makes the current index invalid, and that must not cause a
    // seek.
    if (!mPlayable || !current.isValid()) return;
    // Set before the seek, because the player may signal the new frame from within that call. The
    // picked miniature is already in view, and centring it would pull the strip away under the
    // pointer.
    mSkipCameraMove = true;
    mPlayable->seek(current.row(), true, true);
    emit selectionRowChanged();
  });
}

void FrameSelectorManager::handleSelectionChanged(const QItemSelection&, const QItemSelection&) {
  // The outlines are worked out from the selection when the strip is drawn, so a redraw is enough
  // to show the change.
  requestRedraw();
  emit selectionChanged();
}

void FrameSelectorManager::handleEnableWhenPlaying(bool on) {
  writeSetting(kEnableWhenPlaying, on);
  // Switching the option applies it at once through handleFrameChange, but should not scroll the
  // strip.
  mSkipCameraMove = true;
  handleFrameChange();
}

void FrameSelectorManager::handleEnableWhenSeeking(bool on) {
  writeSetting(kEnableWhenSeeking, on);
  mSkipCameraMove = true;
  handleFrameChange();
}

void FrameSelectorManager::handleSingleFrame(bool on) {
  writeSetting(kSingleFrame, on);
  if (mFrameSelector) mFrameSelector->setRegistryOnly(on);
}

void FrameSelectorManager::handleScaleImages(bool on) {
  writeSetting(kScaleImages, on);
  // Passes the height the widget has now, or −1 for images at their own size.
  if (mFrameSelector) mFrameSelector->setImageHeight(on ? height() : -1);
}

void FrameSelectorManager::setBackgroundColour(const QColor& colour) {
  // Without a scene the colour is neither shown nor stored.
  if (!mScene) return;
  const osg::Vec4 clear = toOsgColour(colour);
  mScene->getCamera()->setClearColor(clear);
  requestRedraw();
  writeSetting(kBackgroundColour, toPackedColour(clear.r(), clear.g(), clear.b()));
}

QColor FrameSelectorManager::getBackgroundColour() {
  return mScene ? toQColor(mScene->getCamera()->getClearColor()) : QColor(Qt::black);
}

void FrameSelectorManager::addActions(QMenu* menu, ActionLookup lookup) {
  MovieSelectionHandlerWithGraphicsView::addActions(menu, lookup);
  // Without a node there are no commands to look up, and the menu keeps just the base class's
  // entries.
  if (!mNode) return;
  menu->addSeparator();
  using namespace models::commands;
  // The list's order is the order in the menu. A command the node has no prototype for, or the
  // lookup no action, is left out.
  for (framework::Command* command :
       {findPrototype<SelectAllCmd>(mNode), findPrototype<ClearSelectionCmd>(mNode),
        findPrototype<SelectSubsetCmd>(mNode), findPrototype<InvertSelectionCmd>(mNode),
        findPrototype<CreateSubClipCmd>(mNode), findPrototype<DropFramesCmd>(mNode),
        findPrototype<AnalyseCameraSelectedFramesCmd>(mNode),
        findPrototype<RenderSelectedFramesCmd>(mNode)}) {
    if (!command || !lookup) continue;
    if (QAction* action = lookup(*command)) menu->addAction(action);
  }
  menu->addSeparator();
  menu->addAction(mEnableWhenSeekingAction.get());
  menu->addAction(mEnableWhenPlayingAction.get());
}

// Relies on eventFilter's checks: the event is a key press, and strip, selection model and player
// exist.
bool FrameSelectorManager::extendSelection(QObject* watched, QEvent* event) {
  const auto* key = static_cast<QKeyEvent*>(event);
  const std::shared_ptr<QItemSelectionModel> model = getSelectionModel();
  // Read before the base class handles the key, since that may already move the player.
  const int old = mPlayable->getCurrentIndex();
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  const bool extending = (shift || ctrl) && isArrowKey(key->key());
  if (extending) model->setProperty(kExtendingProperty, true);
  const bool consumed = MovieSelectionHandlerWithGraphicsView::eventFilter(watched, event);
  // The step the base made: a player's seek may make the row current only later.
  const bool forward = key->key() == Qt::Key_Right || key->key() == Qt::Key_Down;
  // For an arrow the new row is calculated: Shift+Right on frame 10 gives old = 10 and now = 11,
  // and selects both, even if the player still reports 10. For other keys the player's index is
  // taken as it is.
  const int now = !isArrowKey(key->key()) ? mPlayable->getCurrentIndex() : forward ? old + 1 : old - 1;
  if (consumed && now != old && model->model()) {
    const QItemSelection rows(model->model()->index(old, 0), model->model()->index(now, 0));
    if (shift) {
      model->select(rows, QItemSelectionModel::Select);
    } else if (ctrl) {
      // With fewer than two selected, both rows are added; after that both are toggled. If just 10
      // is selected, Ctrl+Right from 10 gives {10, 11}; the next one toggles 11 and 12 and leaves
      // {10, 12}.
      model->select(rows, model->selectedIndexes().size() < 2 ? QItemSelectionModel::Select
                                                              : QItemSelectionModel::Toggle);
    }
  }
  // An invalid QVariant removes the dynamic property altogether.
  model->setProperty(kExtendingProperty, QVariant());
  return consumed;
}

bool FrameSelectorManager::eventFilter(QObject* watched, QEvent* event) {
  // The type check makes the cast to QKeyEvent in extendSelection valid. When one of the other
  // parts is absent, the key goes to the base class unchanged.
  if (event->type() == QEvent::KeyPress && mFrameSelector && getSelectionModel() && mPlayable) {
    bool consumed = false;
    guarded("extending the frame selection", [&] { consumed = extendSelection(watched, event); });
    return consumed;
  }
  return MovieSelectionHandlerWithGraphicsView::eventFilter(watched, event);
}

void FrameSelectorManager::releaseKeyboard() {
  if (QGraphicsView* view = getGraphicsView()) {
    // Releases the grab just when this view has it, so one taken by another widget stays in force.
    // That also makes repeated calls harmless.
    if (QWidget::keyboardGrabber() == view) view->releaseKeyboard();
  }
}

void FrameSelectorManager::enterEvent(QEnterEvent* event) {
  initScene();
  // With the grab the view gets the keys while the pointer is over the dock, even if another
  // widget has the focus. Leaving, hiding, the context menu and the destructor each give it back.
  if (QGraphicsView* view = getGraphicsView()) view->grabKeyboard();
  MovieSelectionHandlerWithGraphicsView::enterEvent(event);
}

void FrameSelectorManager::leaveEvent(QEvent* event) {
  releaseKeyboard();
  MovieSelectionHandlerWithGraphicsView::leaveEvent(event);
  initScene();
}

void FrameSelectorManager::hideEvent(QHideEvent* event) {
  // Hidden under the pointer, the dock gets no leave: the grab would keep every key.
  releaseKeyboard();
  MovieSelectionHandlerWithGraphicsView::hideEvent(event);
}

void FrameSelectorManager::contextMenuEvent(QContextMenuEvent* event) {
  // The menu, and the dialogs its commands open, need the keys.
  releaseKeyboard();
  MovieSelectionHandlerWithGraphicsView::contextMenuEvent(event);
}

void FrameSelectorManager::resizeEvent(QResizeEvent* event) {
  initScene();
  MovieSelectionHandlerWithGraphicsView::resizeEvent(event);
  if (!mFrameSelector) return;
  const bool vertical = mFrameSelector->getOrientation() == Qt::Vertical;
  // Both comparisons are strict, so a square widget keeps the strip's present direction and does
  // not flip back and forth around that shape.
  if ((width() > height() && vertical) || (width() < height() && !vertical)) {
    mOrientation = vertical ? Qt::Horizontal : Qt::Vertical;
    // The reel clamps along the new axis when the selector centres the camera on it.
    mManipulator->setVertical(mOrientation == Qt::Vertical);
    // The projection is turned before the strip, so that the redraw setOrientation asks for
    // already has the extents of the new axis.
    updateProjection();
    mFrameSelector->setOrientation(mOrientation);
  }
}

}  // namespace marquelle::app::views
