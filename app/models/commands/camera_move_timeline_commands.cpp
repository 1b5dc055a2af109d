/*
 * Edits a camera move's timeline: lengthening it, toggling a control frame at the player's
 * position, and thinning out control frames. Each command remembers on its run what the undo
 * needs, either which kind of extension was made or a reverser object handed back by the move. An
 * undo is therefore meaningful only after a run of the same command object, and clones start
 * without that memory. Frame positions and control-frame indices are different numbers here, and
 * the move's methods take one or the other.
 */
#include "app/models/commands/camera_move_timeline_commands.h"

#include <string>

#include "app/models/commands/current_frames.h"
#include "app/models/nodes/camera_move_node.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

framework::CommandPtr ExtendCameraMove::clone() const {
  auto copy = std::make_shared<ExtendCameraMove>(*this);
  // The copy has changed nothing itself, so an undo on it must not take frames out of the move.
  copy->mApplied = Applied::Nothing;
  return copy;
}

QString ExtendCameraMove::name() const { return QObject::tr("Extend Camera Move..."); }

bool ExtendCameraMove::canExecute() {
  // The index may equal the count, which means the end. With 2 control frames, 0 is the start, 1
  // inside, 2 the end, and 3 is refused.
  return isExecutable() && mControlFrameIndex >= 0 && mFrameCount > 0 &&
         mControlFrameIndex <= getCameraMove().getControlFrameCount();
}

bool ExtendCameraMove::canUndo() {
  return isExecuted() && mControlFrameIndex >= 0 && mFrameCount > 0;
}

int ExtendCameraMove::doExecute() {
  CameraMoveNode& move = getCameraMove();
  // Read before the extension, because extending at either end adds a control frame.
  const int count = move.getControlFrameCount();
  // An index past the control frames would add nothing yet enter the undo history as an edit.
  core::exception::throwUnless(
      mControlFrameIndex >= 0 && mControlFrameIndex <= count,
      "Extend Camera Move: no control frame " + std::to_string(mControlFrameIndex));
  if (mControlFrameIndex == 0) {
    move.extendAtStart(mFrameCount);
    mApplied = Applied::Start;
  } else if (mControlFrameIndex == count) {
    move.extendAtEnd(mFrameCount);
    mApplied = Applied::End;
  } else {
    move.insertFrames(mControlFrameIndex, mFrameCount);
    mApplied = Applied::Inside;
  }
  return Executed;
}

int ExtendCameraMove::doUndo() {
  CameraMoveNode& move = getCameraMove();
  // Follows the recorded case, since the index no longer tells. After extending 2 control frames
  // at the end there are 3, and index 2 would look like one inside.
  switch (mApplied) {
    case Applied::Start:
      move.removeControlFrame(0);
      break;
    case Applied::End:
      // The new last control frame has the old count as its index, but removal takes a frame
      // position: index 2 becomes frame 13 in a move extended from 10 to 14 frames.
      move.removeControlFrame(move.getControlFramePosition(mControlFrameIndex));
      break;
    case Applied::Inside:
      move.removeFrames(mControlFrameIndex, mFrameCount);
      break;
    case Applied::Nothing:
      break;
  }
  mApplied = Applied::Nothing;
  return Undone;
}

void ExtendCameraMove::setLength(int controlFrameIndex, int frameCount) {
  mControlFrameIndex = controlFrameIndex;
  mFrameCount = frameCount;
}

void ExtendCameraMove::setExtraFrames(int frameCount) {
  // The count is taken now, not at the run, so control frames added or removed in between can
  // change which place the index means.
  setLength(getCameraMove().getControlFrameCount(), frameCount);
}

// The fixed name and the reverser are left out, so the copy's text follows the player until it
// runs.
CameraControlFrame::CameraControlFrame(const CameraControlFrame& other)
    : CameraMoveCommand(other), mFrame(other.mFrame) {}

framework::CommandPtr CameraControlFrame::clone() const {
  return std::make_shared<CameraControlFrame>(*this);
}

QString CameraControlFrame::name() const {
  if (!mName.isEmpty()) return mName;
  return getCameraMove().isControlFrame(currentFrame()) ? QObject::tr("Remove Control Frame")
                                                        : QObject::tr("Add Control Frame");
}

bool CameraControlFrame::canExecute() {
  // A longer clip in the frame selector has frames past the move's end, where adding a control
  // frame can only throw.
  const int frame = mFrame >= 0 ? mFrame : currentFrame();
  const int frames = getCameraMove().getFrameCount();
  return isExecutable() && frames >= 2 && frame >= 0 && frame < frames;
}

bool CameraControlFrame::canUndo() { return isExecuted() && mFrame >= 0; }

int CameraControlFrame::doExecute() {
  // Fixed at the first run, so undo and redo work on the same frame wherever the player stands
  // later.
  if (mFrame < 0) mFrame = currentFrame();
  const bool first = mName.isEmpty();
  // Must be asked before toggle(), which reverses the answer.
  const bool removing = !mReverser && getCameraMove().isControlFrame(mFrame);
  toggle();
  // Set after toggle(), so a run that throws leaves the name unfixed.
  if (first)
    mName = removing ? QObject::tr("Remove Control Frame") : QObject::tr("Add Control Frame");
  return Executed;
}

int CameraControlFrame::doUndo() {
  toggle();
  return Undone;
}

void CameraControlFrame::toggle() {
  CameraMoveNode& move = getCameraMove();
  // A kept reverser goes first, because the frame number alone can mislead. Removing frame 0 from
  // {0, 3, 9} gives {0, 6}, so frame 0 is a control frame again and the undo would remove that one
  // too.
  if (mReverser) {
    move.restoreControlFrame(*mReverser, true);
    // Cleared so that the next toggle removes the control frame again and gets a new reverser.
    mReverser.reset();
  } else if (move.isControlFrame(mFrame)) {
    mReverser = move.removeControlFrame(mFrame);
    // A null result means nothing was removed; throwing keeps that from counting as an executed
    // edit.
    core::exception::throwUnless(
        mReverser != nullptr,
        "Remove Control Frame: the move cannot lose control frame " + std::to_string(mFrame));
  } else {
    move.addControlFrame(mFrame);
  }
}

int CameraControlFrame::currentFrame() { return frameSelectionCurrentFrame(); }

// The reverser is not copied, so a clone cannot undo what the original did.
SmoothCamera::SmoothCamera(const SmoothCamera& other) : CameraMoveCommand(other) {}

framework::CommandPtr SmoothCamera::clone() const { return std::make_shared<SmoothCamera>(*this); }

QString SmoothCamera::name() const { return QObject::tr("Smooth Camera Move"); }

bool SmoothCamera::canExecute() {
  // The two end control frames stay, so there must be at least one between them.
  return isExecutable() && getCameraMove().getControlFrameCount() > 2;
}

bool SmoothCamera::canUndo() { return isExecuted() && mReverser != nullptr; }

int SmoothCamera::doExecute() {
  // Each run, a redo included, replaces the reverser with one for the control frames it has just
  // removed.
  mReverser = getCameraMove().removeAlternateControlFrames();
  return Executed;
}

int SmoothCamera::doUndo() {
  // Needs the reverser from the run, which canUndo checks for.
  getCameraMove().restoreControlFrames(*mReverser);
  return Undone;
}

}  // namespace marquelle::app::models::commands
