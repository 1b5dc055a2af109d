/*
 * Gives clip models their default answers and translates between selected rows and source frame
 * numbers. The selection comes from one getter shared by all the models, installed through
 * setFrameSelectionGetter; until then there is no selection and the selection methods return
 * false. They also return false when the selection belongs to another model, so a clip neither
 * reads nor changes a selection that is not its own.
 */
#include "app/models/clips/video_clip_model.h"

#include <algorithm>
#include <utility>

#include <QItemSelectionModel>

#include "core/movie/movie.h"

namespace marquelle::app::models {
namespace {

VideoClipModel::FrameSelectionGetter& frameSelectionGetter() {
  // A function-local static is built on first use, so the getter may be installed during the
  // start-up of other static objects.
  static VideoClipModel::FrameSelectionGetter getter;
  return getter;
}

}  // namespace

VideoClipModel::VideoClipModel() : QAbstractListModel(nullptr) {}

VideoClipModel::~VideoClipModel() = default;

void VideoClipModel::setFrameSelectionGetter(FrameSelectionGetter getter) {
  frameSelectionGetter() = std::move(getter);
}

std::shared_ptr<QItemSelectionModel> VideoClipModel::getFrameSelection() {
  const FrameSelectionGetter& getter = frameSelectionGetter();
  return getter ? getter() : std::shared_ptr<QItemSelectionModel>();
}

QString VideoClipModel::getFrameRangeText() { return QString(); }

std::string sourceNameOf(const core::movie::Movie& movie) {
  const std::string pattern = movie.getFileSpec();
  if (pattern.empty()) return movie.getFileName();
  // A file name of shots with the pattern %04d.png gives shots/%04d.png.
  return movie.getFileName() + "/" + pattern;
}

std::string VideoClipModel::getImageKey() {
  // The cast picks the const overload of getMovie.
  const core::movie::Movie* movie = static_cast<const VideoClipModel*>(this)->getMovie();
  return movie == nullptr ? std::string() : sourceNameOf(*movie);
}

bool VideoClipModel::isVirtual() { return false; }

bool VideoClipModel::hasMargins() { return false; }

void VideoClipModel::setMargins(const core::geometry::Rectangle<int>& /*margins*/) {}

core::geometry::Rectangle<int> VideoClipModel::getMargins() {
  const int width = getFrameWidth();
  const int height = getFrameHeight();
  // A negative size is turned into a positive one with a shifted origin: a width of -640 passes
  // -640 as the origin and 640 as the width.
  return core::geometry::Rectangle<int>(std::min(width, 0), std::min(height, 0),
                                        width < 0 ? -width : width,
                                        height < 0 ? -height : height);
}

bool VideoClipModel::getSelectedFrameRanges(const QItemSelection& selection,
                                            core::sequence::Sequence& rows) {
  bool added = false;
  for (const QItemSelectionRange& range : selection) {
    const QModelIndex topLeft = range.topLeft();
    const QModelIndex bottomRight = range.bottomRight();
    if (!topLeft.isValid() || !bottomRight.isValid()) continue;
    if (topLeft.parent() != bottomRight.parent()) continue;
    if (bottomRight.row() < topLeft.row() || bottomRight.column() < topLeft.column()) continue;
    // Ranges are merged into what rows already holds; when every range is skipped, rows is left as
    // it was and the result is false.
    rows.merge(std::min(topLeft.row(), bottomRight.row()),
               std::max(topLeft.row(), bottomRight.row()));
    added = true;
  }
  return added;
}

bool VideoClipModel::getSelectedFrames(core::sequence::Sequence& frames) {
  const std::shared_ptr<QItemSelectionModel> selection = getFrameSelection();
  if (!selection || selection->model() != this) return false;
  // Values already in frames are treated as rows and mapped along with the selected ones. With
  // source frames 10 to 19, selected rows 2 to 4 come out as 12 to 14. Working on a copy leaves
  // frames untouched if the mapping throws.
  core::sequence::Sequence rows = frames;
  const bool added = getSelectedFrameRanges(selection->selection(), rows);
  rows.compose(getFrameSequence());
  frames = rows;
  return added;
}

void VideoClipModel::selectRow(QItemSelectionModel& selection, int row, bool first) {
  selection.select(index(row, 0),
                   first ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
}

bool VideoClipModel::selectSourceFrames(const core::sequence::Sequence& sourceFrames) {
  const std::shared_ptr<QItemSelectionModel> selection = getFrameSelection();
  if (!selection || selection->model() != this) return false;
  const std::vector<int> values = sourceFrames.values();
  for (std::size_t k = 0; k < values.size(); ++k) {
    const int row = getFrameSequence().indexOf(values[k]);
    // The clearing belongs to the first item, even when its row is skipped.
    if (row < getFrameCount()) selectRow(*selection, row, k == 0);
  }
  return true;
}

// Rows outside the clip are skipped. Only the item at position 0 clears the old selection, so for
// -1, 3 row 3 is added to what was selected before, and an empty list changes nothing yet returns
// true.
bool VideoClipModel::selectFrames(const std::vector<int>& rows) {
  const std::shared_ptr<QItemSelectionModel> selection = getFrameSelection();
  if (!selection || selection->model() != this) return false;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] >= 0 && rows[k] < getFrameCount()) selectRow(*selection, rows[k], k == 0);
  }
  return true;
}

core::geometry::region::Region VideoClipModel::getMarginsRegion() {
  return core::geometry::region::Region(getMargins());
}

}  // namespace marquelle::app::models
