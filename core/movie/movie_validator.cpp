#include "core/movie/movie_validator.h"

#include <string>

#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/video_track.h"

namespace marquelle::core::movie {
namespace {

void reportRunFailure(const std::string& why) {
  static diagnostics::Logger* const logger = diagnostics::getLogger("core.movie");
  if (!logger->isActive(diagnostics::level::Error)) return;
  logger->beginReport(diagnostics::level::Error) << "movie validation failed: " << why;
  logger->endReport();
}

// An exact seek that throws has not reached its frame either.
bool reachesFrame(Movie& movie, int frame) {
  try {
    return movie.seekToFrame(frame, true);
  } catch (const exception::Exception&) {
    return false;
  }
}

// Reports come at the first frame and every 60 after it.
constexpr int kReportInterval = 60;

}  // namespace

MovieValidator::MovieValidator(Movie* movie, ProgressCallback callback)
    : mMovie(movie), mCallback(std::move(callback)) {}

MovieValidator::~MovieValidator() {
  // The join is an interruption point: an interruption of the destroying thread stays pending
  // for its next one instead of escaping the destructor.
  boost::this_thread::disable_interruption noInterruption;
  if (!mThread) return;
  cancel();
  mThread->join();
}

void MovieValidator::start(const sequence::Sequence& frames) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mThread) return;
  mCancelled = false;
  mFinished = false;
  mThread = std::make_unique<boost::thread>([this, frames] { run(frames); });
}

void MovieValidator::startAll() {
  const int count = mMovie->getVideoTrack().getFrameCount();
  start(count > 0 ? sequence::Sequence(0, count - 1) : sequence::Sequence());
}

void MovieValidator::cancel() {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mThread) mCancelled = true;
}

void MovieValidator::wait() {
  std::unique_lock<std::mutex> lock(mMutex);
  // Without a run there is no end to wait for.
  if (!mThread) return;
  mFinishedCondition.wait(lock, [this] { return mFinished; });
}

sequence::Sequence MovieValidator::getInvalidFrames() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mInvalidFrames;
}

void MovieValidator::run(sequence::Sequence frames) {
  const int total = frames.size();
  int done = 0;
  bool ended = false;  // the last report went out: a later throw must not send a second one
  try {
    const std::unique_ptr<Movie> movie = mMovie->clone();
    bool cancelled = false;
    while (done < total && !cancelled) {
      const int index = frames.valueAt(done);
      if (!reachesFrame(*movie, index + 1)) {
        std::lock_guard<std::mutex> lock(mMutex);
        mInvalidFrames.merge(index, index);
      }
      const int position = done++;
      if (position % kReportInterval == 0 && done < total)
        report(Progress::kValidating, done, total);
      cancelled = mCancelled;
    }
    // A cancelled run counts the frames it really validated.
    ended = true;
    report(cancelled ? Progress::kCancelled : Progress::kFinished, done, total);
  } catch (const std::exception& e) {
    if (ended) {
      reportRunFailure(e.what());
    } else {
      fail(e.what(), done, total);
    }
  } catch (...) {
    if (ended) {
      reportRunFailure("unknown error");
    } else {
      fail("unknown error", done, total);
    }
  }
  std::lock_guard<std::mutex> lock(mMutex);
  mFinished = true;
  mFinishedCondition.notify_all();
}

void MovieValidator::fail(const std::string& why, int done, int total) {
  reportRunFailure(why);
  // The owner is told too: without a last report it would wait for an end that never comes.
  try {
    report(Progress::kFailed, done, total, why);
  } catch (...) {
    reportRunFailure("the failure report could not be sent");
  }
}

void MovieValidator::report(int state, int done, int total, const std::string& message) {
  if (!mCallback) return;
  Progress progress;
  progress.mState = state;
  progress.mFramesDone = done;
  progress.mTotalFrames = total;
  progress.mInvalidFrames = getInvalidFrames();
  progress.mMessage = message;
  mCallback(progress);
}

std::ostream& operator<<(std::ostream& out, const MovieValidator::Progress& progress) {
  return out << "state " << progress.mState << ", " << progress.mFramesDone << " of "
             << progress.mTotalFrames << " frames, invalid: " << progress.mInvalidFrames
             << (progress.mMessage.empty() ? "" : ", ") << progress.mMessage;
}

}  // namespace marquelle::core::movie
