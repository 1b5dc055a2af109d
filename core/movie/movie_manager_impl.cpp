/*
 * Runs a movie, its track and its player behind a command queue. A constructor caches the movie's
 * facts and sets the ranges, then starts the queue with one first command that builds the player,
 * and waits for it; the later handlers rely on that and use the player and track without null
 * checks. Handlers that move the position or change what the player thread reads stop the player
 * first. Frames come back through onPlayerFrame, which filters them by the stored ranges before
 * drawing. An exception that leaves a handler is recorded, ends the command thread and is rethrown
 * to whoever waits.
 */
#include "core/movie/movie_manager_impl.h"

#include <cmath>
#include <limits>

#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/frame_info_text.h"
#include "core/movie/movie_factory.h"
#include "core/movie/track_configuration.h"
#include "core/movie/video_track.h"

namespace marquelle::core::movie {
namespace {

// The packet queue of the player's movie: small, since the player reads as it shows.
constexpr int kPlayerQueueSize = 1048576;

void reportCommandFailure(const std::string& why) {
  static diagnostics::Logger* const logger = diagnostics::getLogger("core.movie");
  if (!logger->isActive(diagnostics::level::Error)) return;
  logger->beginReport(diagnostics::level::Error) << "movie manager command failed: " << why;
  logger->endReport();
}

// Failures throw: no error text is asked for.
std::unique_ptr<Movie> openMovie(const std::string& fileName,
                                 std::unique_ptr<TrackConfiguration> videoConfiguration,
                                 std::unique_ptr<TrackConfiguration> audioConfiguration) {
  std::unique_ptr<Movie> movie(makeMovie(fileName, std::move(videoConfiguration),
                                         std::move(audioConfiguration), nullptr));
  // A null result becomes an exception too, so callers can dereference what they get without a
  // check.
  exception::throwUnless(movie != nullptr, "movie manager failed to make movie");
  return movie;
}

}  // namespace

MovieManagerImpl::MovieManagerImpl(Movie& movie, const Ranges& ranges) {
  cacheMovieInfo(movie);
  // Set before the command thread exists, so no synchronisation is needed here.
  mRanges = ranges;
  startQueue(&MovieManagerImpl::handleMovie, static_cast<const Movie*>(&movie));
}

MovieManagerImpl::MovieManagerImpl(const std::string& fileName, const Ranges* ranges,
                                   std::unique_ptr<TrackConfiguration> videoConfiguration,
                                   std::unique_ptr<TrackConfiguration> audioConfiguration) {
  // Must come first: the default ranges below need the frame count. A file that cannot be opened
  // also throws here, on the caller's thread, before any command thread is started.
  probeMovie(fileName);
  mRanges = ranges ? *ranges : Ranges{{1, mFrameCount}};
  // Ownership travels as raw pointers because a handler sees its argument as const and could not
  // move a unique_ptr out of it; handleConfigure wraps them again.
  startQueue(&MovieManagerImpl::handleConfigure,
             MovieConfigurationArgs{fileName, videoConfiguration.release(),
                                    audioConfiguration.release()});
}

MovieManagerImpl::~MovieManagerImpl() {
  // The command thread goes first, so that nothing but this thread drives the player after it.
  mQueue.reset();
  // With the queue gone no command can stop the player any more, so it is done here, before the
  // player and then the movie it plays are destroyed.
  if (mPlayer && mPlayer->isPlaying()) mPlayer->stop();
  mPlayer.reset();
  mMovie.reset();
}

void MovieManagerImpl::probeMovie(const std::string& fileName) {
  std::unique_ptr<Movie> movie = openMovie(fileName, nullptr, nullptr);
  cacheMovieInfo(*movie);
}

// Called only while constructing, so a later refresh of the source leaves these values as they
// were.
void MovieManagerImpl::cacheMovieInfo(Movie& movie) {
  mDuration = static_cast<float>(movie.getDuration());
  VideoTrack& track = movie.getVideoTrack();
  mFrameCount = track.getFrameCount();
  mWidth = track.getWidth();
  mHeight = track.getHeight();
}

// An image sequence is cloned; any other movie is opened again by its file name, with a video
// configuration that has motion vectors and no audio configuration.
std::unique_ptr<Movie> MovieManagerImpl::copyMovie(const Movie& movie) {
  if (movie.isImageSequence()) return movie.clone();
  return openMovie(movie.getFileName(),
                   TrackConfiguration::createWithMotionVectors(kPlayerQueueSize), nullptr);
}

// Waiting here keeps the constructor's arguments alive while the first handler uses them, and lets
// a failure of that handler leave the constructor as an exception.
void MovieManagerImpl::startQueue(void (MovieManagerImpl::*handler)(const Argument&),
                                  Argument argument) {
  mQueue = std::make_unique<Queue>([this](const Command& command) { execute(command); });
  post(handler, std::move(argument));
  waitForCommands();
}

void MovieManagerImpl::post(void (MovieManagerImpl::*handler)(const Argument&),
                            Argument argument) {
  mQueue->push(Command{handler, std::move(argument)});
}

void MovieManagerImpl::waitForCommands() {
  try {
    mQueue->wait();
  } catch (const exception::Exception&) {
    // The command thread has ended: tell what ended it rather than that it has.
    std::lock_guard<std::mutex> lock(mFailureMutex);
    // The text is never cleared, so later waits that fail report the same first cause.
    if (!mFailure.empty()) throw exception::Exception(mFailure);
    throw;
  }
}

bool MovieManagerImpl::isSeekCommand(const Command& command) {
  return command.mOperation == &MovieManagerImpl::handleSeek ||
         command.mOperation == &MovieManagerImpl::handleRefreshFrame ||
         command.mOperation == &MovieManagerImpl::handleStepForward;
}

// Example: with seek 3, a range change and seek 4 queued, seek 3 is dropped because seek 4 is
// still waiting, the range change runs, and then seek 4 runs. Steps count as seeks, so two steps
// queued together advance by one frame only.
void MovieManagerImpl::execute(const Command& command) {
  // Of a burst of seeks only the last is worth decoding; other commands always run.
  if (isSeekCommand(command) && mQueue->anyQueued(&MovieManagerImpl::isSeekCommand)) return;
  try {
    (this->*command.mOperation)(command.mArgs);
  } catch (const std::exception& e) {
    {
      std::lock_guard<std::mutex> lock(mFailureMutex);
      // Only the first failure is kept.
      if (mFailure.empty()) mFailure = e.what();
    }
    reportCommandFailure(e.what());
    throw;
  }
}

void MovieManagerImpl::useMovie(std::unique_ptr<Movie> movie) {
  // The player goes before the movie it plays.
  mPlayer.reset();
  mMovie = std::move(movie);
  // Points into mMovie, so it must be fetched again whenever the movie is replaced.
  mTrack = &mMovie->getVideoTrack();
  mPlayer = VideoPlayer::create(*mMovie, [this](int frame) { onPlayerFrame(frame); });
  // The command thread and the player thread both use it.
  mMovie->disableThreadCheck();
}

void MovieManagerImpl::handleConfigure(const Argument& argument) {
  const auto& args = std::get<MovieConfigurationArgs>(argument);
  // Both pointers are wrapped at once, so that they are freed even if opening the movie throws.
  std::unique_ptr<TrackConfiguration> video(args.mVideoConfiguration);
  std::unique_ptr<TrackConfiguration> audio(args.mAudioConfiguration);
  if (!video) video = TrackConfiguration::createWithMotionVectors(kPlayerQueueSize);
  useMovie(openMovie(args.mFileName, std::move(video), std::move(audio)));
}

void MovieManagerImpl::handleMovie(const Argument& argument) {
  useMovie(copyMovie(*std::get<const Movie*>(argument)));
}

void MovieManagerImpl::handleSetRanges(const Argument& argument) {
  // The player thread reads mRanges without a lock, so it has to be stopped before the assignment.
  // Playing is not resumed afterwards.
  handleStop(argument);
  mRanges = std::get<Ranges>(argument);
}

void MovieManagerImpl::handlePlay(const Argument& argument) {
  // A play that ran to its end starts over from the first range instead of ending at once.
  if (mPlayer->isFinished()) mPlayer->rewind();
  mMovie->startReading();
  if (!mPlayer->isPlaying()) mPlayer->play(std::get<Ranges>(argument));
}

// Reads the ranges when the command runs, so a setRanges posted earlier is already in effect.
void MovieManagerImpl::handlePlayStored(const Argument&) { handlePlay(Argument(mRanges)); }

void MovieManagerImpl::handleStop(const Argument&) {
  if (mPlayer->isPlaying()) mPlayer->stop();
}

void MovieManagerImpl::handleSetSpeed(const Argument& argument) {
  mPlayer->setSpeed(std::get<double>(argument));
}

void MovieManagerImpl::handleSeek(const Argument& argument) {
  const auto& args = std::get<SeekArgs>(argument);
  seekTo(args.mFrame, args.mFlag, args.mDeliver);
}

void MovieManagerImpl::handleRefreshFrame(const Argument& argument) {
  // A playing player's thread owns the track: stop it before the current frame is read.
  handleStop(argument);
  seekTo(mTrack->getFrameNumber(), true, true);
}

void MovieManagerImpl::handleStepForward(const Argument& argument) {
  handleStop(argument);
  int next = 0;
  // With ranges 1-4 and 8-10, a step from 4 goes to 8, and a step from 10 finds no next frame and
  // does nothing.
  if (VideoPlayer::findNextFrame(mRanges, mTrack->getFrameNumber(), next)) seekTo(next, true, true);
}

void MovieManagerImpl::seekTo(int frame, bool flag, bool deliver) {
  handleStop(Argument());
  try {
    // A seek that succeeds but lands on a frame outside the stored ranges is repeated with the
    // flag set. Exceptions are swallowed below because one that escaped would end the command
    // thread.
    if (mPlayer->seek(frame, flag, deliver) && !isInRanges(mTrack->getFrameNumber()))
      mPlayer->seek(frame, true, deliver);
  } catch (const exception::Exception&) {
    // A failed seek leaves the movie where it was.
  }
}

void MovieManagerImpl::handleSetCanvas(const Argument& argument) {
  // Stored before drawing, since drawEmptyFrame reads it. A null canvas detaches the old one and
  // draws nothing.
  mCanvas = std::get<Canvas*>(argument);
  drawEmptyFrame(0, 0.0);
}

void MovieManagerImpl::handleDrawFrame(const Argument&) { drawCurrentFrame(); }

void MovieManagerImpl::handleRefreshSource(const Argument& argument) {
  // A playing player's thread reads the track the refresh rewrites (frames a render adds while
  // the clip plays): stop it first.
  handleStop(argument);
  // Reading ends before the source is looked at again; the next handlePlay starts it anew.
  mMovie->stopReading();
  mMovie->refresh();
}

bool MovieManagerImpl::isInRanges(int frame) const {
  for (const VideoPlayer::Range& range : mRanges)
    if (range.contains(frame)) return true;
  // Empty ranges contain no frame, so the player's frames are then not drawn at all.
  return false;
}

// Positive numbers are real frames and are drawn only inside the stored ranges, even if play was
// given wider ones. Other numbers, such as the -1 at the end of a play, reach the canvas as an
// empty frame whatever the ranges are.
void MovieManagerImpl::onPlayerFrame(int frame) {
  if (frame > 0) {
    if (isInRanges(frame)) drawCurrentFrame();
    return;
  }
  drawEmptyFrame(frame, mTrack->getFrameTime());
}

void MovieManagerImpl::drawCurrentFrame() {
  // Loaded once, so that the null check and the call use the same pointer even if another thread
  // swaps the canvas in between.
  Canvas* const canvas = mCanvas;
  if (!canvas) return;
  // Frame 0 or less is no frame: what the planes hold then was decoded for something else.
  const int frame = mTrack->getFrameNumber();
  if (frame <= 0) return;
  const unsigned char* data = nullptr;
  try {
    data = mTrack->getRgbData();
  } catch (const exception::Exception&) {
    return;  // nothing decoded: nothing to draw
  }
  if (!data) return;
  canvas->draw(frame, mTrack->getFrameTime(), mTrack->getWidth(),
               mTrack->getHeight(), data, mTrack->getPixelAspectRatio());
}

void MovieManagerImpl::drawEmptyFrame(int frame, double frameTime) {
  Canvas* const canvas = mCanvas;
  // Uses the cached size, so it needs nothing decoded.
  if (canvas) canvas->draw(frame, frameTime, mWidth, mHeight, nullptr, 1.0);
}

int MovieManagerImpl::timeToFrame(double seconds) const {
  // The negated comparison also catches a duration that is not a number.
  if (!(mDuration > 0.0f) || mFrameCount <= 0) return 1;
  // Adding 0.5 before the floor rounds to the nearest frame. With 100 frames in 4 seconds, 2.0
  // gives floor(50.5) = 50, and the return below makes it frame 51.
  const double index = std::floor(seconds * mFrameCount / mDuration + 0.5);
  // Times far outside the movie still give a frame number, not an overflow.
  const double limit = std::numeric_limits<int>::max() - 1;
  // Checked before the cast, because converting a double that does not fit an int is undefined. A
  // time that is not a number fails this comparison and gets the largest int.
  if (!(index < limit)) return std::numeric_limits<int>::max();
  if (!(index > -limit)) return -std::numeric_limits<int>::max() + 1;
  return static_cast<int>(index) + 1;
}

// The inverse of timeToFrame for the start of a frame: frame 51 of 100 in 4 seconds gives 50 / 100
// * 4 = 2.0.
double MovieManagerImpl::frameToTime(int frame) const {
  if (mFrameCount <= 0) return 0.0;
  return static_cast<double>(frame - 1) / mFrameCount * mDuration;
}

bool MovieManagerImpl::isPlaying() const { return mPlayer->isPlaying(); }

double MovieManagerImpl::getSpeed() const { return mPlayer->getSpeed(); }

std::string MovieManagerImpl::getFileName() const { return mMovie->getFileName(); }

std::string MovieManagerImpl::describe() const { return mMovie->describe(); }

std::string MovieManagerImpl::getFrameInfoText() const {
  return formatFrameInfo(mTrack->getFrameInfo());
}

}  // namespace marquelle::core::movie
