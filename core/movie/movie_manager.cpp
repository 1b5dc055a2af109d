/*
 * Turns public calls into commands for the implementation's queue by naming a handler member
 * function and packing its argument into one value. Some calls follow the post with a wait, which
 * is also where a failure on the command thread comes back to the caller as an exception. The
 * getters bypass the queue and read the implementation directly, so they can answer before
 * commands that are still queued have taken effect.
 */
#include "core/movie/movie_manager.h"

#include "core/movie/movie.h"
#include "core/movie/movie_manager_impl.h"

namespace marquelle::core::movie {

using Impl = MovieManagerImpl;

MovieManager::MovieManager(Movie& movie, const Ranges& ranges)
    : mImpl(std::make_unique<Impl>(movie, ranges)) {}

// The ranges go down as a pointer because null is how the other file constructor asks for the
// whole movie.
MovieManager::MovieManager(const std::string& fileName, const Ranges& ranges,
                           std::unique_ptr<TrackConfiguration> videoConfiguration,
                           std::unique_ptr<TrackConfiguration> audioConfiguration)
    : mImpl(std::make_unique<Impl>(fileName, &ranges, std::move(videoConfiguration),
                                   std::move(audioConfiguration))) {}

MovieManager::MovieManager(const std::string& fileName,
                           std::unique_ptr<TrackConfiguration> videoConfiguration,
                           std::unique_ptr<TrackConfiguration> audioConfiguration)
    : mImpl(std::make_unique<Impl>(fileName, nullptr, std::move(videoConfiguration),
                                   std::move(audioConfiguration))) {}

// Defined here, where the implementation class is complete, since unique_ptr cannot delete the
// type that the header only forward-declares.
MovieManager::~MovieManager() = default;

void MovieManager::play() {
  mImpl->post(&Impl::handlePlayStored);
  mImpl->waitForCommands();
}

// If the player is already playing when the command runs, these ranges are ignored and the current
// play goes on.
void MovieManager::play(const Ranges& ranges) {
  mImpl->post(&Impl::handlePlay, ranges);
  mImpl->waitForCommands();
}

void MovieManager::stop() {
  mImpl->post(&Impl::handleStop);
  mImpl->waitForCommands();
}

void MovieManager::setSpeed(double speed) {
  mImpl->post(&Impl::handleSetSpeed, speed);
  mImpl->waitForCommands();
}

void MovieManager::setCanvas(Canvas* canvas) {
  mImpl->post(&Impl::handleSetCanvas, canvas);
  mImpl->waitForCommands();
}

// The command holds its own copy of the ranges, so the caller's object may go away before the
// handler runs.
void MovieManager::setRanges(const Ranges& ranges) { mImpl->post(&Impl::handleSetRanges, ranges); }

void MovieManager::seek(int frame, bool flag, bool deliver) {
  mImpl->post(&Impl::handleSeek, Impl::SeekArgs{frame, flag, deliver});
}

void MovieManager::refreshCurrentFrame() { mImpl->post(&Impl::handleRefreshFrame); }

void MovieManager::stepForward() { mImpl->post(&Impl::handleStepForward); }

void MovieManager::deliverCurrentFrame() { mImpl->post(&Impl::handleDrawFrame); }

// Stops a running play and does not resume it.
void MovieManager::refresh() { mImpl->post(&Impl::handleRefreshSource); }

void MovieManager::wait() { mImpl->waitForCommands(); }

float MovieManager::getDuration() const { return mImpl->getDuration(); }
int MovieManager::getFrameCount() const { return mImpl->getFrameCount(); }
int MovieManager::getWidth() const { return mImpl->getWidth(); }
int MovieManager::getHeight() const { return mImpl->getHeight(); }
// The result is not clamped to the movie: with 100 frames in 4 seconds, 4.0 gives 101.
int MovieManager::timeToFrame(double seconds) const { return mImpl->timeToFrame(seconds); }
bool MovieManager::isPlaying() const { return mImpl->isPlaying(); }
double MovieManager::getSpeed() const { return mImpl->getSpeed(); }
std::string MovieManager::getFileName() const { return mImpl->getFileName(); }
std::string MovieManager::describe() const { return mImpl->describe(); }
std::string MovieManager::getFrameInfoText() const { return mImpl->getFrameInfoText(); }

std::unique_ptr<Movie> MovieManager::cloneMovie(const Movie& movie) {
  return Impl::copyMovie(movie);
}

}  // namespace marquelle::core::movie
