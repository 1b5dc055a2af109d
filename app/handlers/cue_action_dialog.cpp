/*
 * Turns the user's edits into cue card changes that the move takes at once, and into one undoable
 * command at the end. A control's signal reaches editSelectedCards, which rewrites the card of
 * each selected stream; doUpdateControls then reads the node back into the controls and into the
 * pending command. mUpdating keeps those two directions apart, so that a refresh is not taken for
 * an edit. holdMove saves the cards and marks the move busy when the dialog is shown; accept and
 * reject both put the saved cards back before they clear the mark, and accept then executes the
 * command, which still holds the edited cards.
 */
#include "app/handlers/cue_action_dialog.h"

#include <QPushButton>
#include <algorithm>

#include "app/framework/controller.h"
#include "app/handlers/node_removal_watch.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/cue_action.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/views/find_prototype.h"
#include "app/views/guarded.h"
#include "ui_cue_action.h"

namespace marquelle::app::handlers {

namespace {

using models::CameraMoveNode;
using models::StreamNode;
using models::commands::CueAction;

// The enumerators are row numbers of actionCombo: align compares them with currentIndex, so their
// order must stay that of the addItem calls in the constructor.
enum ActionAlignment { StartOfAction, EndOfAction, StartOfSourceClip, EndOfSourceClip };
// Rows of cameraCombo, under the same rule. align does not test for StartOfCameraMove, which falls
// through to camera frame 0.
enum CameraAlignment { StartOfCameraMove, EndOfCameraMove, CurrentCameraMoveFrame };

// A node without a clip counts 0 frames, so callers that take the last frame as count - 1 have to
// raise the -1 to 0.
int clipFrameCount(models::BaseMovieNode& node) {
  models::VideoClipModel* clip = node.getVideoClipModel();
  return clip == nullptr ? 0 : clip->getFrameCount();
}

// Without a player the move counts as standing at frame 0, and an action frame then equals its
// timing.
int currentFrame(models::BaseMovieNode& node) {
  models::Playable* player = models::findPlayable(node.getVideoClipModel());
  return player == nullptr ? 0 : player->getCurrentIndex();
}

// Edit > Undo and Redo follow a mark the controller did not set.
void askUndoAndRedoAgain() {
  if (framework::Controller* controller = framework::Controller::instance())
    controller->updateUndoRedoState();
}

}  // namespace

CueActionDialog::CueActionDialog(CameraMoveNode& node, QWidget* parent)
    : QDialog(parent), mForm(std::make_unique<Ui::CueAction>()), mNode(&node),
      mNodeHandle(node.getSharedPtr()) {
  mForm->setupUi(this);
  Ui::CueAction& form = *mForm;
  connect(form.buttonBox, &QDialogButtonBox::accepted, this, &CueActionDialog::accept);
  connect(form.buttonBox, &QDialogButtonBox::rejected, this, &CueActionDialog::reject);
  connect(form.actionSlider, &QSlider::valueChanged, this, &CueActionDialog::actionSliderChange);
  connect(form.actionSpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
          &CueActionDialog::actionSliderChange);
  connect(form.cameraSlider, &QSlider::valueChanged, this, &CueActionDialog::cameraSliderChange);
  connect(form.cameraSpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
          &CueActionDialog::cameraSliderChange);
  connect(form.relativeTimingSpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
          &CueActionDialog::relativeTimingChange);
  connect(form.align, &QPushButton::clicked, this, &CueActionDialog::align);
  connect(form.streams, &QListWidget::itemSelectionChanged, this,
          &CueActionDialog::streamSelectionChanged);
  connect(form.freezeFrameBefore, &QCheckBox::toggled, this, &CueActionDialog::freezeFrameBefore);
  connect(form.freezeFrameAfter, &QCheckBox::toggled, this, &CueActionDialog::freezeFrameAfter);

  form.actionCombo->addItem(tr("Start of Action"));
  form.actionCombo->addItem(tr("End of Action"));
  form.actionCombo->addItem(tr("Start of Source Clip"));
  form.actionCombo->addItem(tr("End of Source Clip"));
  form.cameraCombo->addItem(tr("Start of Camera Move"));
  form.cameraCombo->addItem(tr("End of Camera Move"));
  form.cameraCombo->addItem(tr("Current Camera Move Frame"));

  // cameraSliderChange only seeks the player and does not refresh by itself; the controls follow
  // through this signal, as they do when the frame changes elsewhere.
  if (models::Playable* player = models::findPlayable(node.getVideoClipModel())) {
    connect(player, &models::Playable::frameChanged, this, &CueActionDialog::frameChanged);
  }
  // Cloned before the list is filled, because selecting rows below already triggers a refresh,
  // which puts the cards into this command.
  mCommand = cloneCueAction();

  // A move whose scene has no action stream group times nothing: an empty list, OK off.
  std::vector<StreamNode*> streams;
  views::guarded("Action Timing: the action streams",
                 [&] { node.getActionStreamNodes(streams); });
  std::vector<framework::BaseNodePtr> watched{node.getSharedPtr()};
  bool timingsDiffer = false;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    StreamNode& stream = *streams[i];
    const CameraMoveNode::CueCard card = node.getCueCard(stream);
    // Comparing neighbours is enough to find a difference anywhere: timings 5, 5, 8 differ at the
    // third stream. The freeze flags do not count.
    if (i > 0 && card.mTiming != node.getCueCard(*streams[i - 1]).mTiming) timingsDiffer = true;
    framework::BaseNodePtr handle = stream.getSharedPtr();
    // These entries also fix which streams holdMove reads again at show: it renews the cards of
    // the keys found here and adds none.
    mSavedCueCards[handle] = card;
    // The index in mStreams is the row in the list; selectedStreams relies on both growing
    // together.
    mStreams.push_back(handle);
    watched.push_back(handle);
    form.streams->addItem(stream.name());
  }
  // An edit gives its value to every selected stream, so streams with different timings are not
  // all selected from the start: one change of the spin box would make them equal.
  if (timingsDiffer) {
    form.streams->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  } else {
    form.streams->selectAll();
  }
  mRemovalWatch = new NodeRemovalWatch(watched, this);
  connect(mRemovalWatch, &NodeRemovalWatch::losingNode, this, &CueActionDialog::handleLosingNode);
  updateControls();
}

CueActionDialog::~CueActionDialog() { letGoOfMove(); }

// The mHolding test matters when a show event comes again without a close between: a second pass
// would save the edited cards, and Cancel would no longer bring back the old ones.
void CueActionDialog::holdMove() {
  CameraMoveNode* node = liveNode();
  if (node == nullptr || mHolding) return;
  // The history may have moved since the dialog was made (or last closed): Cancel gives back what
  // the move holds now.
  for (auto& [weak, card] : mSavedCueCards) {
    const framework::BaseNodePtr stream = weak.lock();
    if (auto* streamNode = dynamic_cast<StreamNode*>(stream.get()))
      card = node->getCueCard(*streamNode);
  }
  // Marked only after the cards have been read, so that an exception from the reading does not
  // leave the move busy.
  node->setBusy(true);
  mHolding = true;
  askUndoAndRedoAgain();
}

// May be called repeatedly: closing, losing the node and the destructor all come here, and only
// the first call after holdMove clears the mark.
void CueActionDialog::letGoOfMove() {
  if (!mHolding) return;
  mHolding = false;
  // A move freed meanwhile took its mark with it.
  if (!mNodeHandle.expired()) mNode->setBusy(false);
  askUndoAndRedoAgain();
}

bool CueActionDialog::commandCanRun() const {
  CameraMoveNode* node = liveNode();
  framework::Controller* controller = framework::Controller::instance();
  if (node == nullptr || controller == nullptr || !mCommand) return false;
  const bool marked = node->isMarkedBusy();
  node->setBusy(false);
  const bool runs = controller->checkCanExecute(mCommand);
  // Put back to what it was rather than to true, because the constructor's refresh asks before
  // holdMove has marked the move.
  node->setBusy(marked);
  return runs;
}

// mNode is a plain pointer and may be followed only while the weak handle has not expired, so
// callers ask here each time instead of keeping the result.
CameraMoveNode* CueActionDialog::liveNode() const {
  if (mReleased || mNodeHandle.expired()) return nullptr;
  return mNode;
}

framework::CommandPtr CueActionDialog::cloneCueAction() const {
  CameraMoveNode* node = liveNode();
  framework::Command* prototype = views::findPrototype<CueAction>(node);
  return prototype == nullptr ? framework::CommandPtr() : prototype->clone();
}

// The returned pointers own nothing, since the locked handle is released on each pass. Use them at
// once, while the tree still holds the streams.
std::vector<StreamNode*> CueActionDialog::selectedStreams() const {
  std::vector<StreamNode*> selected;
  const QListWidget& list = *mForm->streams;
  for (int row = 0; row < list.count(); ++row) {
    if (!list.item(row)->isSelected() || row >= static_cast<int>(mStreams.size())) continue;
    const framework::BaseNodePtr stream = mStreams[row].lock();
    if (auto* node = dynamic_cast<StreamNode*>(stream.get())) selected.push_back(node);
  }
  return selected;
}

void CueActionDialog::showEvent(QShowEvent* event) {
  views::guarded("Action Timing: holding the move", [this] { holdMove(); });
  updateControls();
  QDialog::showEvent(event);
}

void CueActionDialog::updateControls() {
  views::guarded("Action Timing: refreshing the controls", [this] { doUpdateControls(); });
}

void CueActionDialog::doUpdateControls() {
  CameraMoveNode* node = liveNode();
  Ui::CueAction& form = *mForm;
  if (node == nullptr) {
    form.buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    return;
  }
  // Every value below is the node's: none of the changes the controls report is an edit.
  mUpdating = true;
  // Clears the flag on every way out, including an exception from the model; left set, it would
  // make the dialog ignore all later edits.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{mUpdating};

  const int cameraFrames = clipFrameCount(*node);
  const int lastCameraFrame = std::max(0, cameraFrames - 1);
  // The ranges go in before the values, because Qt clamps a value to the current range. A clip of
  // 10 frames gives 0 to 9, an empty one 0 to 0.
  form.cameraSlider->setRange(0, lastCameraFrame);
  form.cameraSpinBox->setRange(0, lastCameraFrame);
  const int camera = currentFrame(*node);

  // With several rows selected, the controls show the card of the first one; with none selected
  // they keep what they showed.
  const std::vector<StreamNode*> selected = selectedStreams();
  if (!selected.empty()) {
    StreamNode& first = *selected.front();
    const int frames = clipFrameCount(first);
    int lo = 0;
    int hi = frames - 1;
    // A single stream keeps to its action; one without control frames has none, and then the
    // whole source clip is the range.
    const int controlFrames = first.getControlFrameCount();
    // One stream with control frames at 12 and 40 gets the range 12 to 40; two selected streams
    // get 0 to the first one's last source frame.
    if (selected.size() == 1 && controlFrames > 0) {
      lo = first.getControlFrame(0).getFrameIndex();
      hi = first.getControlFrame(controlFrames - 1).getFrameIndex();
    }
    // A stream without frames has hi at -1 here; raising it to lo keeps the range valid for
    // std::clamp, which needs lo <= hi.
    hi = std::max(lo, hi);
    const CameraMoveNode::CueCard card = node->getCueCard(first);
    form.actionSlider->setRange(lo, hi);
    form.actionSpinBox->setRange(lo, hi);
    form.relativeTimingSpinBox->setRange(-frames, frames);
    // Summed in long long so that a large timing cannot overflow int. Camera frame 5 with timing
    // 10 gives 15; in a range of 20 to 40 the slider shows 20, while the card keeps its 10.
    const long long shown = static_cast<long long>(camera) + card.mTiming;
    const int action = static_cast<int>(std::clamp<long long>(shown, lo, hi));
    form.actionSlider->setValue(action);
    form.actionSpinBox->setValue(action);
    form.relativeTimingSpinBox->setValue(card.mTiming);
    form.freezeFrameBefore->setChecked(card.mFreezeBefore);
    form.freezeFrameAfter->setChecked(card.mFreezeAfter);
  }

  // Takes in all listed streams that still exist, not just the selected ones, so the command is up
  // to date whenever OK is pressed.
  CueAction::CueCards cards;
  for (const auto& weak : mStreams) {
    const framework::BaseNodePtr stream = weak.lock();
    if (auto* streamNode = dynamic_cast<StreamNode*>(stream.get())) {
      cards[stream] = node->getCueCard(*streamNode);
    }
  }
  if (auto* command = dynamic_cast<CueAction*>(mCommand.get())) command->setCueCards(cards);

  form.cameraSlider->setValue(camera);
  form.cameraSpinBox->setValue(camera);

  // Asked after setCueCards, so that the check judges the command with the cards just put in.
  form.buttonBox->button(QDialogButtonBox::Ok)->setEnabled(commandCanRun());
}

// Each card is a copy that the edit changes and setCueCard writes back. The refresh runs even when
// the model threw partway, so the controls show what the node really holds.
template <class Edit>
void CueActionDialog::editSelectedCards(const char* what, Edit&& edit) {
  if (mUpdating) return;
  views::guarded(what, [&] {
    CameraMoveNode* node = liveNode();
    if (node == nullptr) return;
    for (StreamNode* stream : selectedStreams()) {
      CameraMoveNode::CueCard card = node->getCueCard(*stream);
      edit(*node, *stream, card);
      node->setCueCard(*stream, card);
    }
  });
  updateControls();
}

// Moves the player and leaves the cards alone, so the shown action frame travels along: with
// timing 10, camera 5 to 8 takes the action from 15 to 18.
void CueActionDialog::cameraSliderChange(int value) {
  if (mUpdating) return;
  views::guarded("Action Timing: moving the camera frame", [&] {
    CameraMoveNode* node = liveNode();
    if (node == nullptr) return;
    if (models::Playable* player = models::findPlayable(node->getVideoClipModel())) {
      player->seek(value, true, false);
    }
  });
}

// The reverse of the sum in doUpdateControls: with the camera at frame 5, action frame 20 gives
// timing 15. Every selected stream gets that same timing.
void CueActionDialog::actionSliderChange(int value) {
  editSelectedCards("Action Timing: moving the action frame",
                    [value](CameraMoveNode& node, StreamNode&, CameraMoveNode::CueCard& card) {
                      card.mTiming = value - currentFrame(node);
                    });
}

void CueActionDialog::relativeTimingChange(int value) {
  editSelectedCards(
      "Action Timing: setting the timing",
      [value](CameraMoveNode&, StreamNode&, CameraMoveNode::CueCard& card) { card.mTiming = value; });
}

void CueActionDialog::freezeFrameBefore(bool on) {
  editSelectedCards(
      "Action Timing: freezing before entry",
      [on](CameraMoveNode&, StreamNode&, CameraMoveNode::CueCard& card) { card.mFreezeBefore = on; });
}

void CueActionDialog::freezeFrameAfter(bool on) {
  editSelectedCards(
      "Action Timing: freezing after exit",
      [on](CameraMoveNode&, StreamNode&, CameraMoveNode::CueCard& card) { card.mFreezeAfter = on; });
}

// Sets each timing so that the chosen action frame meets the chosen camera frame. With the last
// control frame at 40 and a move of 30 frames, end on end gives 40 - 29 = 11. The action frame is
// worked out per stream, so the timings may differ afterwards.
void CueActionDialog::align() {
  const int actionChoice = mForm->actionCombo->currentIndex();
  const int cameraChoice = mForm->cameraCombo->currentIndex();
  const int camera = cameraChoice == EndOfCameraMove          ? mForm->cameraSlider->maximum()
                     : cameraChoice == CurrentCameraMoveFrame ? mForm->cameraSlider->value()
                                                              : 0;
  editSelectedCards("Action Timing: aligning",
                    [&](CameraMoveNode&, StreamNode& stream, CameraMoveNode::CueCard& card) {
                      const int lastSource = std::max(0, clipFrameCount(stream) - 1);
                      const int controlFrames = stream.getControlFrameCount();
                      int action = 0;
                      switch (actionChoice) {
                        case StartOfAction:
                          action = controlFrames > 0 ? stream.getControlFrame(0).getFrameIndex() : 0;
                          break;
                        case EndOfAction:
                          // Without control frames the whole source clip stands for the action, as
                          // in doUpdateControls: 120 frames end at 119.
                          action = controlFrames > 0
                                       ? stream.getControlFrame(controlFrames - 1).getFrameIndex()
                                       : lastSource;
                          break;
                        case EndOfSourceClip:
                          action = lastSource;
                          break;
                        // Also serves StartOfSourceClip, whose frame is 0.
                        default:
                          action = 0;
                      }
                      card.mTiming = action - camera;
                    });
}

void CueActionDialog::streamSelectionChanged() { updateControls(); }

void CueActionDialog::frameChanged() { updateControls(); }

void CueActionDialog::restoreSavedCards() {
  views::guarded("Action Timing: putting back the cue cards", [this] {
    CameraMoveNode* node = liveNode();
    if (node == nullptr) return;
    for (const auto& [weak, card] : mSavedCueCards) {
      const framework::BaseNodePtr stream = weak.lock();
      if (auto* streamNode = dynamic_cast<StreamNode*>(stream.get())) {
        node->setCueCard(*streamNode, card);
      }
    }
  });
}

void CueActionDialog::accept() {
  // The command holds the edited cards. The node gets the cards it had back first, so that the
  // command's execution is what changes them and its undo what brings the old ones back; the mark
  // goes before the command is asked, which refuses a busy move.
  restoreSavedCards();
  letGoOfMove();
  framework::Controller* controller = framework::Controller::instance();
  bool executable = false;
  // executable starts out false, so when the check throws, nothing is executed and the restored
  // cards stand.
  views::guarded("Action Timing: checking the command", [&] {
    executable = liveNode() != nullptr && controller != nullptr && mCommand &&
                 controller->checkCanExecute(mCommand);
  });
  if (executable) {
    // The member gets a new clone before execution, because any refresh writes cards into mCommand
    // and would otherwise change those of the command being executed.
    const framework::CommandPtr command = mCommand;
    mCommand = cloneCueAction();
    controller->execute(command);
  }
  QDialog::accept();
}

// The cards go back while the mark is still set, so no command can get at the move between the two
// steps.
void CueActionDialog::reject() {
  restoreSavedCards();
  letGoOfMove();
  QDialog::reject();
}

// reject has to come before mReleased is set: from then on liveNode returns null, and
// restoreSavedCards would put nothing back. The second letGoOfMove covers a dialog that is not
// visible and does nothing after reject.
void CueActionDialog::handleLosingNode() {
  if (mReleased) return;
  if (isVisible()) reject();
  letGoOfMove();
  mReleased = true;
  mForm->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
}

}  // namespace marquelle::app::handlers
