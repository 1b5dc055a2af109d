/*
 * Applies selection changes to the application's shared frame selection, which each command looks
 * up afresh when it is tested and again when it runs, keeping no pointer to it in between. The
 * base run turns a stored selection into a change of the shared one. Select All and Clear
 * Selection set that stored selection first and then hand over to the base, while Invert Selection
 * goes to the shared one directly.
 */
#include "app/models/commands/frame_selection_commands.h"

#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/base_movie_node.h"

namespace marquelle::app::models::commands {

framework::BaseSubject* SelectCmd::subject() const { return mNode; }

std::shared_ptr<QItemSelectionModel> SelectCmd::frameSelection(VideoClipModel*& clip) {
  clip = nullptr;
  std::shared_ptr<QItemSelectionModel> selection = BaseMovieNode::getFrameSelection();
  if (!selection) return nullptr;
  auto* model = dynamic_cast<VideoClipModel*>(selection->model());
  // An empty clip is refused here because wholeClip would otherwise ask for row -1 as its last.
  if (model == nullptr || model->getFrameCount() <= 0) return nullptr;
  clip = model;
  return selection;
}

QItemSelection SelectCmd::wholeClip(VideoClipModel& clip) {
  // Both ends are included: 8 frames give rows 0 to 7.
  return QItemSelection(clip.index(0, 0), clip.index(clip.getFrameCount() - 1, 0));
}

bool SelectCmd::canExecute() {
  VideoClipModel* clip = nullptr;
  return isExecutable() && frameSelection(clip) != nullptr;
}

int SelectCmd::doExecute() {
  VideoClipModel* clip = nullptr;
  const std::shared_ptr<QItemSelectionModel> selection = frameSelection(clip);
  // A selection that has gone since the test still counts as executed, with nothing changed.
  if (!selection) return Executed;
  if (mSelection.isEmpty()) {
    selection->clearSelection();
  } else {
    // Select adds to what is there: with rows 0 and 1 selected, a stored 2 to 4 leaves 0 to 4
    // selected.
    selection->select(mSelection, QItemSelectionModel::Select);
  }
  return Executed;
}

framework::CommandPtr SelectAllCmd::clone() const { return std::make_shared<SelectAllCmd>(*this); }
QString SelectAllCmd::name() const { return QObject::tr("Select All"); }

bool SelectAllCmd::canExecute() {
  VideoClipModel* clip = nullptr;
  const std::shared_ptr<QItemSelectionModel> selection = frameSelection(clip);
  // The null test must come before wholeClip, which dereferences the clip. Ranges are compared,
  // not rows, so a full selection held as two ranges still counts as different.
  return isExecutable() && selection != nullptr && selection->selection() != wholeClip(*clip);
}

int SelectAllCmd::doExecute() {
  VideoClipModel* clip = nullptr;
  if (frameSelection(clip) != nullptr) mSelection = wholeClip(*clip);
  return SelectCmd::doExecute();
}

framework::CommandPtr ClearSelectionCmd::clone() const {
  return std::make_shared<ClearSelectionCmd>(*this);
}
QString ClearSelectionCmd::name() const { return QObject::tr("Clear Selection"); }

bool ClearSelectionCmd::canExecute() {
  VideoClipModel* clip = nullptr;
  const std::shared_ptr<QItemSelectionModel> selection = frameSelection(clip);
  return isExecutable() && selection != nullptr && selection->hasSelection();
}

int ClearSelectionCmd::doExecute() {
  // An empty stored selection sends the base into its clearing branch.
  mSelection.clear();
  return SelectCmd::doExecute();
}

framework::CommandPtr SelectSubsetCmd::clone() const {
  return std::make_shared<SelectSubsetCmd>(*this);
}
QString SelectSubsetCmd::name() const { return QObject::tr("Select Frames..."); }

framework::CommandPtr InvertSelectionCmd::clone() const {
  return std::make_shared<InvertSelectionCmd>(*this);
}
QString InvertSelectionCmd::name() const { return QObject::tr("Invert Selection"); }

int InvertSelectionCmd::doExecute() {
  VideoClipModel* clip = nullptr;
  if (const std::shared_ptr<QItemSelectionModel> selection = frameSelection(clip)) {
    // With rows 2 to 4 of 8 selected, this leaves 0, 1 and 5 to 7.
    selection->select(wholeClip(*clip), QItemSelectionModel::Toggle);
  }
  return Executed;
}

}  // namespace marquelle::app::models::commands
