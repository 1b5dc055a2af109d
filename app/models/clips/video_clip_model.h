#pragma once

// VideoClipModel: the one abstract clip of the application, an ordered list of frames that the
// views show, the players play, the writers write and the renderers read. A Qt list model with
// one row per frame, so that the frame selector's QItemSelectionModel selects frames of it;
// everything else goes through its own operations. Kinds: VideoClip (a movie file or an image
// sequence) and VirtualClip (the frames rendered for a camera move).
//
// Three index spaces: the row (0 … getFrameCount() - 1, what every int argument here means), the
// source frame index of a row (getSourceFrameIndex: the 0-based position in the clip's source)
// and the frame number (source frame index + 1: what movie tracks, frames and the image registry
// count in). The frame sequence lists the source frame indices of the rows in order.
//
// Changes are announced only by the signals below, never by Qt's row or reset notifications.
//
// Ownership and threads: owned by the node or object that made it, on the GUI thread, where its
// operations run and its signals are emitted. Frames, player, movie and camera move it hands out
// stay its own; clone gives the caller an independent copy, which threads that load frames use
// unless isVirtual (a virtual clip's frames guard themselves). getFrame hands out one reused
// frame: copy it (Frame::clone) before asking for another row.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QItemSelection>
#include <QString>

#include "core/geometry/rectangle.h"
#include "core/geometry/region/region.h"
#include "core/sequence/sequence.h"

class QItemSelectionModel;

namespace marquelle::core::movie {
class Movie;
}

namespace marquelle::app::models {

class CameraMove;
class Frame;
class Playable;

class VideoClipModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // Returns the frame selector's selection, or null.
  using FrameSelectionGetter = std::function<std::shared_ptr<QItemSelectionModel>()>;

  ~VideoClipModel() override;

  // The frame selection is the one the window's frame selector holds, over the rows of whichever
  // clip it shows; the window registers where to find it (BaseMovieNode forwards to these).
  // Replaces the getter; an empty one unregisters it.
  static void setFrameSelectionGetter(FrameSelectionGetter getter);
  // The getter's answer; null without a getter.
  static std::shared_ptr<QItemSelectionModel> getFrameSelection();

  // The frame count, whatever the parent.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override = 0;
  // The index's row, whatever the role.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override = 0;

  virtual int getFrameCount() = 0;
  // The frame of the row, positioned on it; valid until the next getFrame, a change of the frame
  // sequence or a reload.
  virtual Frame* getFrame(int row) = 0;
  virtual int getSourceFrameIndex(int row) = 0;
  // Null when the clip has no camera geometry.
  virtual CameraMove* getCameraMove() = 0;
  virtual std::unique_ptr<VideoClipModel> clone() = 0;
  virtual Playable* getPlayable() = 0;
  virtual const core::sequence::Sequence& getFrameSequence() = 0;
  // Replaces the frame sequence and announces it; a clip may ignore it.
  virtual void setFrameSequence(const core::sequence::Sequence& sequence) = 0;
  virtual int getFrameWidth() = 0;
  virtual int getFrameHeight() = 0;
  virtual float getPixelAspectRatio() = 0;
  // Null when the clip has no movie.
  virtual core::movie::Movie* getMovie() = 0;
  virtual const core::movie::Movie* getMovie() const = 0;
  virtual QString getName() = 0;
  virtual void setName(const QString& name) = 0;
  // For labels; empty here.
  virtual QString getFrameRangeText();
  // The key of the clip's frames in the image registry: the movie's location, then "/" and its
  // file-name pattern when it has one (so that /a/b with c%04d.png and /a/bc with %04d.png stay
  // apart); a movie file's key is its path. Empty without a movie.
  virtual std::string getImageKey();
  // True when the frames are computed rather than decoded; false here.
  virtual bool isVirtual();
  // Whether the clip has editable margins of its own; false here.
  virtual bool hasMargins();
  // Nothing here.
  virtual void setMargins(const core::geometry::Rectangle<int>& margins);
  // The usable rectangle of every frame; here the whole frame (a negative extent starts at it).
  virtual core::geometry::Rectangle<int> getMargins();

  // Adds the rows of every valid range of the selection (both corners valid, one parent, bottom
  // not above top, right not left of left) to the sequence; true when a range was added.
  static bool getSelectedFrameRanges(const QItemSelection& selection,
                                     core::sequence::Sequence& rows);
  // When the frame selection selects in this clip: adds its rows to frames and maps them to
  // source frame indices; the answer of getSelectedFrameRanges. Otherwise false, frames as they
  // were.
  bool getSelectedFrames(core::sequence::Sequence& frames);
  // When the frame selection selects in this clip: selects the rows of the source frame indices,
  // clearing the selection at the first item, and answers true; an index in no range of the
  // frame sequence throws core::exception::Exception. Otherwise false.
  bool selectSourceFrames(const core::sequence::Sequence& sourceFrames);
  // The same for rows; rows outside the clip are skipped.
  bool selectFrames(const std::vector<int>& rows);
  core::geometry::region::Region getMarginsRegion();

 signals:
  void frameGeometryChanged(int startframe, int count);
  void transformChanged(int fromframe, int count);
  void focalLengthChanged(int startframe, int count);
  void frameImageContentsChanged(int startframe, int count);
  void frameAdded(int pos, int count);
  void frameDeleted(int pos, int count);
  void originChanged();
  void reload();

 protected:
  VideoClipModel();

 private:
  // Selects row through the frame selection: ClearAndSelect for the first item, Select after.
  void selectRow(QItemSelectionModel& selection, int row, bool first);
};

// Where the movie was read from, as the tool tips show it: its location, then "/" and its
// file-name pattern when it has one.
std::string sourceNameOf(const core::movie::Movie& movie);

}  // namespace marquelle::app::models
