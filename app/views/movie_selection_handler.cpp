/*
 * Turns the selected tree node into one current player and keeps the connections, the cached frame
 * count and the view in step with it. A new selection or a changed clip model leads to
 * setPlayable, and a changed node or clip length to refreshPlayable; both compare the freshly
 * resolved player with the current one, so an unchanged player is neither stopped nor moved. Calls
 * into nodes, clips and players run inside guarded, mostly with a fallback value set beforehand
 * that stands if the call throws. The arrow keys and the context menu then act on that player and
 * on the hooks that derived views override.
 */
#include "app/views/movie_selection_handler.h"


#include <QAction>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>

#include "app/framework/base_node.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/views/guarded.h"
#include "app/views/view_resources.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"

namespace marquelle::app::views {
namespace {

bool isBackKey(int key) { return key == Qt::Key_Left || key == Qt::Key_Up; }
bool isForwardKey(int key) { return key == Qt::Key_Right || key == Qt::Key_Down; }

}  // namespace

MovieSelectionHandler::MovieSelectionHandler(QWidget* parent) : QWidget(parent) {
  initViewResources();
  mBackgroundColourAction = std::make_unique<QAction>(QIcon(":/icons/colour.png"),
                                                      tr("Set &Background Colour"), this);
  mBackgroundColourAction->setStatusTip(tr("Set the background colour of this view"));
  const bool connected = connect(mBackgroundColourAction.get(), &QAction::triggered, this,
                                 &MovieSelectionHandler::handleSetBackgroundColour);
  core::exception::throwUnless(connected, "failed to connect background colour signals");
}

MovieSelectionHandler::~MovieSelectionHandler() {
  if (mPlayable != nullptr) disconnect(mPlayable, nullptr, this, nullptr);
  // The action also has this widget as its Qt parent. Deleting it takes it off the parent's list
  // of children, so the base destructor does not delete it a second time.
  mBackgroundColourAction.reset();
  mActionLookup = nullptr;
}

void MovieSelectionHandler::setActionLookup(ActionLookup lookup) {
  mActionLookup = std::move(lookup);
}

models::Playable* MovieSelectionHandler::findPlayerOf(models::BaseMovieNode* node) {
  if (node == nullptr) return nullptr;
  models::Playable* player = nullptr;
  // A project whose analysable clips follow another first child refuses the lookup with a
  // logic_error.
  guarded("no player for the selected node",
          [&] { player = models::findPlayable(node->getVideoClipModel()); });
  return player;
}

models::Playable* MovieSelectionHandler::getPlayable() const { return findPlayerOf(mNode); }

void MovieSelectionHandler::setBackgroundColour(const QColor&) {}

// An invalid colour, as the base view paints none; the colour dialog gets it as its starting
// colour.
QColor MovieSelectionHandler::getBackgroundColour() { return QColor(); }

void MovieSelectionHandler::addActions(QMenu* menu, ActionLookup) {
  // The menu does not take ownership of an action added this way, so the action outlives the local
  // menu of contextMenuEvent and can be added again next time.
  menu->addAction(mBackgroundColourAction.get());
}

void MovieSelectionHandler::newSelection(framework::BaseNode* current,
                                         framework::BaseNode* previous) {
  if (mNode != nullptr) disconnect(mNode, nullptr, this, nullptr);
  // Null for a node of another kind, such as the import root; findPlayerOf then gives null and the
  // view lets go of its player.
  mNode = dynamic_cast<models::BaseMovieNode*>(current);
  if (mNode != nullptr) {
    connect(mNode, &models::BaseMovieNode::clipModelChanged, this,
            &MovieSelectionHandler::handleClipModelChange);
    connect(mNode, &QObject::destroyed, this, &MovieSelectionHandler::handleDestroyed);
  }
  setPlayable(findPlayerOf(mNode));
  if (current != nullptr && current != previous) {
    if (previous != nullptr) disconnect(previous, nullptr, this, nullptr);
    connect(current, &framework::BaseSubject::subjectChanged, this,
            &MovieSelectionHandler::handleChanged);
  }
}

void MovieSelectionHandler::setPlayable(models::Playable* player) {
  if (player == mPlayable) return;
  guarded("changing the player", [&] {
    models::VideoClipModel* clip = player == nullptr ? nullptr : player->getClip();
    mFrameCount = clip == nullptr ? 0 : clip->getFrameCount();
  });
  if (mPlayable != nullptr) {
    // Held in a local, so the steps below stay with one player even if a slot run by stop changes
    // mPlayable.
    models::Playable* old = mPlayable;
    // Stopping comes before disconnecting, so a signal sent by stop still finds this view
    // connected and mPlayable unchanged. The steps are guarded apart from each other: a stop that
    // throws does not keep the old player connected.
    guarded("stopping the player", [&] {
      if (old->isPlaying()) old->stop();
    });
    disconnect(old, nullptr, this, nullptr);
    guarded("leaving the clip", [&] {
      if (models::VideoClipModel* clip = old->getClip()) disconnect(clip, nullptr, this, nullptr);
    });
  }
  mPlayable = player;
  if (mPlayable != nullptr) {
    // Connected before the seek below, so the frame that the seek brings is reported to this view.
    connect(mPlayable, &models::Playable::frameChanged, this,
            &MovieSelectionHandler::handleFrameChange);
    connect(mPlayable, &QObject::destroyed, this, &MovieSelectionHandler::handleDestroyed);
    guarded("opening the player", [&] {
      if (models::VideoClipModel* clip = mPlayable->getClip()) {
        connect(clip, &models::VideoClipModel::frameAdded, this,
                &MovieSelectionHandler::handleClipLengthChange);
        connect(clip, &models::VideoClipModel::frameDeleted, this,
                &MovieSelectionHandler::handleClipLengthChange);
        // The length signals are connected by now, so a refresh that changes the clip's length is
        // noticed. If it throws, the seek below is skipped too.
        if (core::movie::Movie* movie = clip->getMovie()) movie->refresh();
      }
      // A player that already has a frame keeps its position, and an empty clip has no frame 0 to
      // go to.
      if (mPlayable->getFrame() == nullptr && mPlayable->getFrameCount() != 0)
        mPlayable->seek(0, true, false);
    });
  }
  // Both calls are made for a null player too, so that a view can clear itself. handleFrameChange
  // is called directly because a player that already had a frame was not moved and need not send
  // frameChanged.
  updateView();
  handleFrameChange();
}

void MovieSelectionHandler::handleClipModelChange() { setPlayable(findPlayerOf(mNode)); }

void MovieSelectionHandler::refreshPlayable() {
  models::Playable* player = findPlayerOf(mNode);
  if (player != mPlayable) {
    setPlayable(player);
    return;
  }
  if (mPlayable == nullptr) return;
  // Starts from the known count, so a clip that is missing or throws reads as unchanged.
  int count = mFrameCount;
  guarded("reading the frame count", [&] {
    if (models::VideoClipModel* clip = mPlayable->getClip()) count = clip->getFrameCount();
  });
  if (count != mFrameCount) {
    const int previous = mFrameCount;
    // Stored before the hook runs, so an override that asks for steppingIndex sees the new count
    // and a nested refresh does not report the same change twice.
    mFrameCount = count;
    frameCountChanged(previous, count);
  }
}

void MovieSelectionHandler::handleClipLengthChange() { refreshPlayable(); }

void MovieSelectionHandler::handleChanged(const framework::BaseSubject&, bool) {
  refreshPlayable();
}

void MovieSelectionHandler::handleSetBackgroundColour() {
  // The dialog blocks until it is closed and gives an invalid colour when cancelled, which leaves
  // the background as it was.
  const QColor colour = QColorDialog::getColor(getBackgroundColour(), this);
  if (colour.isValid()) setBackgroundColour(colour);
}

void MovieSelectionHandler::handleDestroyed(QObject* object) {
  if (object == mNode) mNode = nullptr;
  // The sender is going away: neither stopped nor disconnected.
  mPlayable = nullptr;
  updateView();
}

void MovieSelectionHandler::handleFrameChange() {}

void MovieSelectionHandler::frameCountChanged(int, int) { updateView(); }

void MovieSelectionHandler::updateView() {}

int MovieSelectionHandler::steppingIndex() const {
  // The player is tested first because handleDestroyed clears it but leaves the last count in
  // mFrameCount.
  if (mPlayable == nullptr || mFrameCount == 0) return kNoStepping;
  int index = kNoStepping;
  guarded("reading the current frame", [&] { index = mPlayable->getCurrentIndex(); });
  return index;
}

void MovieSelectionHandler::keyPressEvent(QKeyEvent* event) {
  const int index = steppingIndex();
  // No test for the last frame here, unlike in eventFilter: what a forward step does at the end is
  // left to the player.
  if (index != kNoStepping && isForwardKey(event->key())) {
    guarded("stepping forward", [&] { mPlayable->stepForward(); });
    return;
  }
  if (index != kNoStepping && index > 0 && isBackKey(event->key())) {
    guarded("stepping back", [&] { mPlayable->seek(index - 1, true, false); });
    return;
  }
  // Other keys, and a back key at frame 0, go to the base class, which ignores them so that the
  // parent widget can have them.
  QWidget::keyPressEvent(event);
}

bool MovieSelectionHandler::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      const int index = steppingIndex();
      if (index == kNoStepping) return false;
      int frameCount = 0;
      guarded("reading the frame count", [&] { frameCount = mPlayable->getFrameCount(); });
      // Stays -1 when the key is no arrow or the step would leave the clip. At index 19 of 20
      // frames, 19 + 1 < 20 fails, so false is returned and the scene gets the key.
      int target = -1;
      if (isBackKey(key) && index - 1 >= 0) target = index - 1;
      if (isForwardKey(key) && index + 1 < frameCount) target = index + 1;
      if (target < 0) return false;
      guarded("stepping", [&] { mPlayable->seek(target, true, false); });
      // The key counts as used even if the seek threw, since guarded has dealt with that.
      return true;
    }
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseRelease:
      // Right-button presses and releases belong to the widget's context menu.
      return static_cast<QGraphicsSceneMouseEvent*>(event)->button() == Qt::RightButton;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void MovieSelectionHandler::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  // If an override throws halfway, the actions it had already added are still offered.
  guarded("building the context menu", [&] { addActions(&menu, mActionLookup); });
  if (menu.isEmpty()) return;
  // Blocks until the menu closes, so the menu can live on the stack.
  menu.exec(event->globalPos());
  event->accept();
}

}  // namespace marquelle::app::views
