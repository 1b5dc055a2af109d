/*
 * Maps the rows of a clip to frames of a movie it owns, and keeps the player, the cached frame and
 * the views in step when that mapping or the images change. The source constructors go through
 * open, which calls initialise and then takes the track's frames as rows; copies take the plain
 * fields first and clone the movie afterwards. Sequence values count from 0 but the track's frame
 * numbers from 1, so positionMovie and the registry clearing add 1. Both slots re-read the source
 * before they announce anything.
 */
#include "app/models/clips/video_clip.h"

#include <algorithm>

#include "app/models/clips/analysed_camera_move.h"
#include "app/models/clips/image_registry.h"
#include "app/models/clips/movie_frame.h"
#include "app/models/clips/movie_player.h"
#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/movie_factory.h"
#include "core/movie/video_track.h"

namespace marquelle::app::models {
namespace {

core::diagnostics::Logger* logger() {
  static core::diagnostics::Logger* const instance = core::diagnostics::getLogger("app.models");
  return instance;
}

void warn(const std::string& text) {
  if (!core::diagnostics::isEnabled() || !logger()->isActive(core::diagnostics::level::Warning))
    return;
  logger()->beginReport(core::diagnostics::level::Warning) << text;
  logger()->endReport();
}

// The runs of consecutive rows in the order given: a run goes on while each row is one more
// than the last.
std::vector<std::pair<int, int>> runsOf(const std::vector<int>& rows) {
  std::vector<std::pair<int, int>> runs;  // first row, length
  for (int row : rows) {
    // Rows 3, 4, 5, 9 give (3, 3) and (9, 1): row 5 extends the first run because 3 + 2 = 5. A
    // repeated or descending row starts a run of its own, so the input is neither sorted nor
    // stripped of duplicates here.
    if (!runs.empty() && row == runs.back().first + runs.back().second) {
      ++runs.back().second;
    } else {
      runs.emplace_back(row, 1);
    }
  }
  return runs;
}

}  // namespace

VideoClip::VideoClip() = default;

VideoClip::VideoClip(const std::string& directory, const std::string& pattern)
    : mDirectory(directory), mImageFileSpec(pattern) {
  open();
}

VideoClip::VideoClip(const std::vector<std::string>& files) {
  for (const std::string& file : files) mImageFiles.emplace_back(file);
  open();
}

VideoClip::VideoClip(const std::string& movieFileName) : mMovieFileName(movieFileName) { open(); }

// With a movie in hand, initialise returns at once; a null pointer leaves no source at all and
// makes it throw.
VideoClip::VideoClip(std::unique_ptr<core::movie::Movie> movie) : mMovie(std::move(movie)) {
  open();
}

// The base is built afresh because a QObject cannot be copied. Player, frame, movie and camera
// move stay null until the delegating constructor sets those it needs.
VideoClip::VideoClip(const VideoClip& other, FieldsOnly)
    : VideoClipModel(),
      mFrameSequence(other.mFrameSequence),
      mFrameCount(other.mFrameCount),
      mName(other.mName),
      mMovieFileName(other.mMovieFileName),
      mDirectory(other.mDirectory),
      mImageFiles(other.mImageFiles),
      mImageFileSpec(other.mImageFileSpec),
      mMargins(other.mMargins) {}

VideoClip::VideoClip(const VideoClip& other, const core::sequence::Sequence& rows)
    : VideoClip(other, FieldsOnly()) {
  mFrameSequence = rows;
  // The rows given are rows of the other clip, and composing turns them into movie frames. If the
  // other clip lists frames 10 to 19, rows 2 to 4 become frames 12 to 14. The count must be taken
  // after this.
  mFrameSequence.compose(other.mFrameSequence);
  mFrameCount = mFrameSequence.size();
  if (other.mMovie) mMovie = other.mMovie->clone();
  copyCameraMove(other);
}

VideoClip::VideoClip(const VideoClip& other, const core::clip::AnalysisResults& results)
    : VideoClip(other, FieldsOnly()) {
  mCameraMove = std::make_unique<AnalysedCameraMove>(this, results);
  if (other.mMovie) mMovie = other.mMovie->clone();
}

// Once the delegated constructor has finished, the object counts as constructed, so a throw from
// this body still runs the destructor.
VideoClip::VideoClip(const VideoClip& other) : VideoClip(other, FieldsOnly()) {
  if (other.mMovie) {
    mMovie = other.mMovie->clone();
    // A clone of an image sequence lists its files again: some may have gone since.
    core::exception::throwUnless(
        !mMovie->isImageSequence() ||
            mMovie->getVideoTrack().getFrameCount() >= mFrameSequence.size(),
        "VideoClip: failed to clone image movie");
  }
  copyCameraMove(other);
}

// Members are destroyed in reverse order of declaration, which would release mMovie before mFrame
// and mPlayer; the explicit resets turn that order round.
VideoClip::~VideoClip() {
  // The player and the frame read the movie.
  mPlayer.reset();
  mFrame.reset();
}

void VideoClip::open() {
  initialise();
  core::exception::throwUnless(mMovie != nullptr, "no movie supplied for video clip");
  mName = QString::fromStdString(mMovie->getDisplayName());
  mFrameCount = mMovie->getVideoTrack().getFrameCount();
  // A track of 250 frames gives the values 0 to 249. An empty track keeps the default sequence,
  // since the last value would be -1.
  if (mFrameCount > 0) mFrameSequence = core::sequence::Sequence(0, mFrameCount - 1);
}

// A named movie file wins; after that a non-empty file list is used, and the directory and pattern
// count only when that list is empty.
void VideoClip::initialise() {
  if (mMovie) return;
  if (!mMovieFileName.string().empty()) {
    mMovie = core::movie::makeMovie(mMovieFileName.string());
  } else if (mImageFiles.empty()) {
    if (!mDirectory.string().empty() || !mImageFileSpec.empty()) {
      mMovie = core::movie::makeImageSequenceMovie(mDirectory.string(), mImageFileSpec, nullptr);
    }
  } else {
    std::vector<std::string> files;
    for (const core::utils::Pathname& file : mImageFiles) files.push_back(file.string());
    mMovie = core::movie::makeMovieFromFiles(files, true, nullptr);
  }
  core::exception::throwUnless(mMovie != nullptr, "VideoClip requires a movie to be initialised ");
}

int VideoClip::rowCount(const QModelIndex& /*parent*/) const { return mFrameCount; }

QVariant VideoClip::data(const QModelIndex& index, int /*role*/) const {
  return QVariant(index.row());
}

// One frame object serves all rows: asking for another row moves the object that earlier callers
// may still hold. Changes to the sequence or the images destroy it, so the pointer must not be
// kept across them.
Frame* VideoClip::getFrame(int row) {
  if (mFrame) {
    mFrame->setIndex(row);
  } else {
    mFrame = std::make_unique<MovieFrame>(*this, row);
  }
  return mFrame.get();
}

int VideoClip::getSourceFrameIndex(int row) { return mFrameSequence.valueAt(row); }

CameraMove* VideoClip::getCameraMove() { return mCameraMove.get(); }

std::unique_ptr<VideoClipModel> VideoClip::clone() { return std::make_unique<VideoClip>(*this); }

Playable* VideoClip::getPlayable() {
  if (!mPlayer) {
    core::exception::throwUnless(mMovie != nullptr,
                                 "VideoClip requires a movie to be initialised ");
    auto player = std::make_unique<MoviePlayer>(*this);
    player->initialise();
    // Stored only after initialise has returned, so a player that fails to start is dropped and
    // the next request tries again with a new one.
    mPlayer = std::move(player);
  }
  return mPlayer.get();
}

// The old values are kept so that the signals can tell what changed. Going from frames 0, 1, 2, 3
// to 0, 1, 5 leaves two rows in common: frameDeleted(3, 1) is sent for the lost row, then
// frameImageContentsChanged(2, 1) for the row that now shows frame 5.
void VideoClip::setFrameSequence(const core::sequence::Sequence& sequence) {
  const std::vector<int> oldValues = mFrameSequence.values();
  mFrameSequence = sequence;
  mFrameCount = mFrameSequence.size();
  // The player gets the new sequence before the first signal, so receivers that turn to it do not
  // meet the old rows.
  if (mPlayer) mPlayer->updateFrameSequence(mFrameSequence);
  emit reload();
  const std::vector<int> newValues = mFrameSequence.values();
  const auto mismatch =
      std::mismatch(oldValues.begin(), oldValues.end(), newValues.begin(), newValues.end());
  const int common = static_cast<int>(mismatch.first - oldValues.begin());
  mFrame.reset();
  const int oldCount = static_cast<int>(oldValues.size());
  const int newCount = mFrameCount;
  if (oldCount < newCount) emit frameAdded(oldCount, newCount - oldCount);
  if (oldCount > newCount) emit frameDeleted(newCount, oldCount - newCount);
  // When one sequence merely continues the other, no shared row has changed and the added or
  // deleted signal is enough.
  if (common < newCount && common < oldCount)
    emit frameImageContentsChanged(common, newCount - common);
}

int VideoClip::getFrameWidth() { return mMovie ? mMovie->getVideoTrack().getWidth() : 0; }

int VideoClip::getFrameHeight() { return mMovie ? mMovie->getVideoTrack().getHeight() : 0; }

float VideoClip::getPixelAspectRatio() {
  return mMovie ? static_cast<float>(mMovie->getVideoTrack().getPixelAspectRatio()) : 1.0f;
}

QString VideoClip::getFrameRangeText() {
  return tr("[") + QString::fromStdString(mFrameSequence.toString(10, 1)) + tr("]");
}

void VideoClip::setMargins(const core::geometry::Rectangle<int>& margins) {
  if (margins == mMargins) return;
  mMargins = margins;
  emit frameGeometryChanged(0, getFrameCount());
}

core::geometry::Rectangle<int> VideoClip::getMargins() {
  if (mMargins != core::geometry::Rectangle<int>()) return mMargins;
  return VideoClipModel::getMargins();
}

bool VideoClip::positionMovie(int row, bool exact) {
  // With frames 10 to 19 as rows, row 3 has the value 13 and the track number 14. The lookup comes
  // before the movie check, so a bad row throws even without a movie.
  const int target = mFrameSequence.valueAt(row) + 1;
  if (!mMovie) return false;
  core::movie::VideoTrack& track = mMovie->getVideoTrack();
  // No seek is made when the track already stands on the frame.
  if (track.getFrameNumber() != target && !mMovie->seekToFrame(target, exact)) return false;
  if (!exact) {
    // A near seek may land elsewhere; only the row's own frame will do.
    const std::optional<int> reached = mFrameSequence.findIndex(track.getFrameNumber() - 1);
    // If a near seek for row 3 (track number 14) lands on 12, that is value 11 and row 1, so the
    // movie is sent on to 14.
    if ((!reached || *reached != row) && !mMovie->gotoFrame(target)) return false;
  }
  return track.getFrameNumber() == target;
}

// An existing camera move is updated in place, so pointers from getCameraMove stay valid.
void VideoClip::setAnalysisResults(const core::clip::AnalysisResults& results) {
  if (mCameraMove) {
    mCameraMove->setAnalysisResults(results);
  } else {
    mCameraMove = std::make_unique<AnalysedCameraMove>(this, results);
  }
}

// The camera move is built for one clip, so a copy gets its own object and shares only the content
// of the results.
void VideoClip::copyCameraMove(const VideoClip& other) {
  if (other.mCameraMove)
    mCameraMove = std::make_unique<AnalysedCameraMove>(this, other.mCameraMove->getAnalysisResults());
}

void VideoClip::refreshMovie() {
  if (mMovie) mMovie->refresh();
  if (mPlayer) mPlayer->reloadMovie();
}

void VideoClip::movieFrameAdded(std::vector<int> /*frames*/) {
  refreshMovie();
  // The count comes from the refreshed track, not from the frames passed in. Growth from 250 to
  // 260 frames ends in frameAdded(250, 10) with no content change.
  const int count = mMovie ? mMovie->getVideoTrack().getFrameCount() : 0;
  if (count <= 0) {
    // An exception must not leave a slot: the rows stay as they were.
    warn("VideoClip: no frame in the refreshed movie, the clip keeps its " +
         std::to_string(mFrameCount) + " frames");
    return;
  }
  setFrameSequence(core::sequence::Sequence(0, count - 1));
}

void VideoClip::movieFrameReplaced(std::vector<int> rows) {
  refreshMovie();
  emit reload();
  // Dropped so that the next getFrame builds a new frame from the re-read movie.
  mFrame.reset();
  // A row the clip no longer has names no frame; an exception must not leave a slot.
  std::vector<int> known;
  for (int row : rows) {
    if (mFrameSequence.findValue(row)) {
      known.push_back(row);
    } else {
      warn("VideoClip: replaced row " + std::to_string(row) + " is not in the clip");
    }
  }
  const std::string key = getImageKey();
  for (const auto& [first, length] : runsOf(known)) {
    // A run's entries are cleared before its signal goes out, so a receiver that asks the registry
    // again does not find the old picture. Rows 3, 4, 7 send (3, 2) and then (7, 1).
    for (int row = first; row < first + length; ++row)
      ImageRegistry::clearImage(key, getSourceFrameIndex(row) + 1);
    emit frameImageContentsChanged(first, length);
  }
}

}  // namespace marquelle::app::models
