#pragma once

// VideoClip: the clip model of stored footage. Its source is a movie file, a directory of
// numbered images named by a printf-style pattern, or an explicit list of image files, opened as
// a core::movie::Movie; its rows are the movie frames listed by its frame sequence. A clip can
// also be made from another: as a copy, as a sub clip of some of its rows, or as a copy carrying
// new analysis results. The output clips tell their clip through the two slots when the renderer
// adds or rewrites frames of its image sequence.
//
// The clip decodes its pictures itself (MovieFrame); it does not look in the image registry but
// clears its entries there when frames are rewritten.
//
// Ownership and threads: the clip owns its player, its frame, its movie and its camera move, and
// releases the player and the frame before the movie. Everything, slots and signals included,
// runs on the thread that owns it (the GUI thread); the player decodes on threads of its own, and
// other threads read the footage through a clone.

#include <memory>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "app/models/clips/video_clip_model.h"
#include "core/clip/analysis_results.h"
#include "core/geometry/rectangle.h"
#include "core/sequence/sequence.h"
#include "core/utils/pathname.h"

namespace marquelle::app::models {

class AnalysedCameraMove;
class MovieFrame;
class MoviePlayer;

class VideoClip : public VideoClipModel {
  Q_OBJECT

 public:
  // No source yet: the project reader fills the fields and calls initialise.
  VideoClip();
  // The image sequence of the directory named by the pattern.
  VideoClip(const std::string& directory, const std::string& pattern);
  // One movie file, or a list of image files.
  explicit VideoClip(const std::vector<std::string>& files);
  explicit VideoClip(const std::string& movieFileName);
  // A sub clip of the other clip's rows, over its own clone of the movie, with a copy of the
  // other's analysis results.
  VideoClip(const VideoClip& other, const core::sequence::Sequence& rows);
  // A copy of the other clip that carries the results.
  VideoClip(const VideoClip& other, const core::clip::AnalysisResults& results);
  // A copy over a clone of the movie; throws "VideoClip: failed to clone image movie" when the
  // clone of an image sequence has fewer frames than the clip has rows.
  VideoClip(const VideoClip& other);
  VideoClip& operator=(const VideoClip&) = delete;
  ~VideoClip() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  int getFrameCount() override { return mFrameCount; }
  Frame* getFrame(int row) override;
  // A row outside the frame sequence throws core::exception::Exception (empty message).
  int getSourceFrameIndex(int row) override;
  CameraMove* getCameraMove() override;
  std::unique_ptr<VideoClipModel> clone() override;
  // Made and initialised on first request; a clip without a movie throws "VideoClip requires a
  // movie to be initialised ".
  Playable* getPlayable() override;
  const core::sequence::Sequence& getFrameSequence() override { return mFrameSequence; }
  // Announces reload, then the rows added or deleted at the end, then the rows from the first
  // changed one on.
  void setFrameSequence(const core::sequence::Sequence& sequence) override;
  // The track's; 0 (and 1.0) while the clip has no movie.
  int getFrameWidth() override;
  int getFrameHeight() override;
  float getPixelAspectRatio() override;
  core::movie::Movie* getMovie() override { return mMovie.get(); }
  const core::movie::Movie* getMovie() const override { return mMovie.get(); }
  QString getName() override { return mName; }
  void setName(const QString& name) override { mName = name; }
  // The frame numbers as "[1-250]", elided in the middle beyond 10 characters.
  QString getFrameRangeText() override;
  bool hasMargins() override { return true; }
  // Announces frameGeometryChanged over all rows when the rectangle differs.
  void setMargins(const core::geometry::Rectangle<int>& margins) override;
  // All four values 0 (none set) gives the whole frame.
  core::geometry::Rectangle<int> getMargins() override;

  // Opens the source unless a movie is open: the movie file when one is named; else the
  // directory and pattern; else the list of files. Throws "VideoClip requires a movie to be
  // initialised " when there is no source; the movie makers' failures pass through.
  void initialise();
  // The movie and the player look at the source again (an image sequence lists its files); the
  // rows stay as they are.
  void refreshMovie();
  // Puts the movie's track on the row's frame (exact, or near it and then exact when the frame
  // reached is not the row's); true when it stands there. A row outside the frame sequence throws
  // core::exception::Exception (empty message).
  bool positionMovie(int row, bool exact);
  // Hands the results to the camera move (which announces transformChanged), or makes one.
  void setAnalysisResults(const core::clip::AnalysisResults& results);
  // A new camera move with a copy of the other's results, when the other has one.
  void copyCameraMove(const VideoClip& other);

 public slots:
  // Frames were appended to the image sequence: re-reads it and takes every frame as a row. A
  // track left without frames keeps the rows (and logs a warning).
  void movieFrameAdded(std::vector<int> frames);
  // The images of these rows were rewritten: re-reads the sequence, clears their registry
  // entries and announces each run of consecutive rows.
  void movieFrameReplaced(std::vector<int> rows);

 protected:
  // Over a movie already open (kinds that open their footage themselves, and the tests): takes
  // its name and every frame as a row.
  explicit VideoClip(std::unique_ptr<core::movie::Movie> movie);

 private:
  // The archived form (app/models/persistence/archived_forms.cpp).
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  // The fields of the other clip: none of its player, frame, movie or camera move.
  struct FieldsOnly {};
  VideoClip(const VideoClip& other, FieldsOnly);

  // Constructors of a source: open it and take every frame as a row.
  void open();

  core::sequence::Sequence mFrameSequence;
  int mFrameCount = 0;
  QString mName;
  core::utils::Pathname mMovieFileName;
  core::utils::Pathname mDirectory;
  std::vector<core::utils::Pathname> mImageFiles;
  std::string mImageFileSpec;
  std::unique_ptr<MoviePlayer> mPlayer;
  std::unique_ptr<MovieFrame> mFrame;
  std::unique_ptr<core::movie::Movie> mMovie;
  std::unique_ptr<AnalysedCameraMove> mCameraMove;
  core::geometry::Rectangle<int> mMargins;
};

}  // namespace marquelle::app::models

// Versions 0 to 2 stored plain path texts, versions 0 and 1 no margins.
BOOST_CLASS_VERSION(marquelle::app::models::VideoClip, 3)
