/*
 * Turns one answer from the user into a single setter call on the command. The count is the master
 * value: the time is derived from it, an edited time is converted back into it, and
 * extendClipLength reads only the count. Both fields report through editingFinished, which
 * setValue does not emit, so the two handlers never trigger each other.
 */
#include "app/handlers/extend_clip_dialog.h"

#include <cmath>

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/camera_move_timeline_commands.h"
#include "app/models/nodes/camera_move_node.h"
#include "ui_extend_clip.h"

namespace marquelle::app::handlers {

ExtendClipDialog::ExtendClipDialog(double fps, QWidget* parent)
    : QDialog(parent), mForm(std::make_unique<Ui::ExtendClip>()), mFps(fps) {
  mForm->setupUi(this);
  connect(mForm->frameCount, &QSpinBox::editingFinished, this,
          &ExtendClipDialog::handleFrameCountEdited);
  connect(mForm->timeSecs, &QDoubleSpinBox::editingFinished, this,
          &ExtendClipDialog::handleTimeEdited);
  mForm->timeSecs->setEnabled(hasUsableRate());
  // Fills the time from the count the form starts with, since no edit has happened yet to do so.
  handleFrameCountEdited();
}

ExtendClipDialog::~ExtendClipDialog() = default;

bool ExtendClipDialog::hasUsableRate() const { return std::isfinite(mFps) && mFps > 0.0; }

int ExtendClipDialog::getFrameCount() const { return mForm->frameCount->value(); }
bool ExtendClipDialog::isAtCurrentPosition() const { return mForm->current->isChecked(); }
bool ExtendClipDialog::isAtBeginning() const { return mForm->beginning->isChecked(); }
bool ExtendClipDialog::isAtEnd() const { return mForm->end->isChecked(); }

void ExtendClipDialog::handleFrameCountEdited() {
  if (!hasUsableRate()) return;
  mForm->timeSecs->setValue(mForm->frameCount->value() / mFps);
}

void ExtendClipDialog::handleTimeEdited() {
  if (!hasUsableRate()) return;
  // A partial frame is dropped: 1.5 s at 25 fps gives 37.5, hence 37 frames.
  const double frames = std::trunc(mForm->timeSecs->value() * mFps);
  // The spin box holds the count within its range; the product may lie far outside an int.
  const double held = std::fmin(std::fmax(frames, mForm->frameCount->minimum()),
                                mForm->frameCount->maximum());
  // The cast must follow the clamp, because converting an out-of-range double to int is undefined
  // behaviour.
  mForm->frameCount->setValue(static_cast<int>(held));
}

// Each false return comes before the command's setters, so a cancelled or unusable answer stores
// nothing.
bool extendClipLength(models::commands::ExtendCameraMove& command, QWidget* parent) {
  models::CameraMoveNode& move = command.getCameraMove();
  ExtendClipDialog dialog(move.getFps(), parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const int count = dialog.getFrameCount();
  if (count < 1) return false;
  if (dialog.isAtBeginning()) {
    command.setLength(0, count);
    return true;
  }
  if (dialog.isAtEnd()) {
    command.setExtraFrames(count);
    return true;
  }
  models::VideoClipModel* clip = move.getVideoClipModel();
  if (clip == nullptr) return false;
  models::Playable* player = clip->getPlayable();
  if (player == nullptr) return false;
  const int frame = player->getCurrentIndex();
  // An exact control frame wins; otherwise getNext looks further on, and its position output is
  // ignored here.
  int index = move.findControlFrame(frame);
  if (index < 0) {
    int position = 0;
    index = move.getNext(frame, position);
  }
  if (index < 0) return false;
  command.setLength(index, count);
  return true;
}

}  // namespace marquelle::app::handlers
