/*
 * Turns an interval into a selection of clip rows and passes it to a command. The constructor
 * checks that the command leads to a movie node and computes the first selection; later spin box
 * changes go through computeSelection again, and selectFrames reads the result once the dialog has
 * been accepted.
 */
#include "app/handlers/select_frames_dialog.h"

#include "ui_select_frames_dialog.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/nodes/base_movie_node.h"
#include "core/exception/exception.h"

namespace marquelle::app::handlers {

namespace {

models::BaseMovieNode* movieNodeOf(models::commands::SelectSubsetCmd* command) {
  return command ? dynamic_cast<models::BaseMovieNode*>(command->subject()) : nullptr;
}

}  // namespace

SelectFramesDialog::SelectFramesDialog(models::commands::SelectSubsetCmd* command)
    : mUi(std::make_unique<Ui::SelectFramesDialog>()), mCommand(command) {
  mUi->setupUi(this);
  // computeSelection uses the movie node without a null test and so relies on this check.
  if (!movieNodeOf(mCommand)) {
    throw core::exception::Exception("failed to get movie node from SelectSubsetCmd");
  }
  if (!connect(mUi->spinBox, &QSpinBox::valueChanged, this,
               &SelectFramesDialog::handleSpinboxValueChanged)) {
    throw core::exception::Exception("failed to connect select frames dialog signals");
  }
  // The spin box signals changes only, so the starting value has to be computed here.
  computeSelection(mUi->spinBox->value());
}

SelectFramesDialog::~SelectFramesDialog() = default;

void SelectFramesDialog::handleSpinboxValueChanged(int value) {
  // The spin box keeps the interval at 2 or more, so the computation cannot refuse it.
  computeSelection(value);
}

void SelectFramesDialog::computeSelection(int interval) {
  if (interval < 2) throw core::exception::Exception("invalid select frames interval value");
  models::VideoClipModel* clip = movieNodeOf(mCommand)->getVideoClipModel();
  if (!clip) throw core::exception::Exception("failed to get video clip model");
  QItemSelection selection;
  const int frames = clip->getFrameCount();
  // With 10 frames and an interval of 4 this selects rows 0, 4 and 8, then stops because only 2
  // frames are left. A clip without frames gives an empty selection.
  for (int row = 0; row < frames; row += interval) {
    const QModelIndex cell = clip->index(row, 0);
    selection.select(cell, cell);
    // An interval past the last frame ends here, before the sum could overflow.
    if (interval >= frames - row) break;
  }
  // Assigned last, so an exception above leaves the former selection in place.
  mSelection = selection;
}

bool selectFrames(models::commands::SelectSubsetCmd* command) {
  SelectFramesDialog dialog(command);
  if (dialog.exec() != QDialog::Accepted) return false;
  command->setFrames(dialog.getSelection());
  return true;
}

}  // namespace marquelle::app::handlers
