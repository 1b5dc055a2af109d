#include "core/movie/movie_validator.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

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

// Whether no frame of a movie file after the one at the position (which failed) can be reached.
// A header may state far more frames than the file holds (a container duration of hours over a
// clip of seconds), and each of them would be sought and decoded in vain. The last frame of the
// sequence is sought once: the seek decodes from the key frame before it on to the end of what
// decodes there, and when that ends before the failing frame, so does every seek between them.
bool restUnreachable(Movie& movie, const sequence::Sequence& frames, int position) {
  const int last = frames.size() - 1;
  const int failed = frames.valueAt(position) + 1;
  if (movie.isImageSequence() || position >= last) return false;
  // The frame number read afterwards is that of this seek, not of the one before.
  movie.flush();
  if (reachesFrame(movie, frames.valueAt(last) + 1)) return false;
  const int reached = movie.getVideoTrack().getFrameNumber();
  return reached > 0 && reached < failed;
}

// Reports come at the first frame and every 60 after it.
constexpr int kReportInterval = 60;

// The most threads that validate the frames of image files, the run's own among them.
constexpr unsigned kMostReaders = 8;

// Frames of image files stand alone, so helpers validate the frames ahead of the run on clones of
// their own; the run takes each frame's result in order (or validates the frame itself when no
// helper has it), so that its reports, its invalid frames and a cancel read as on one thread.
// Helpers stay at most kAhead frames per helper beyond the frame the run takes.
class ReadAhead {
 public:
  ReadAhead(std::vector<std::unique_ptr<Movie>> clones, const sequence::Sequence& frames)
      : mFrames(frames), mResults(static_cast<std::size_t>(frames.size())) {
    mAhead = kAhead * static_cast<int>(clones.size());
    for (auto& clone : clones) {
      mThreads.emplace_back([this, movie = std::shared_ptr<Movie>(std::move(clone))] {
        help(*movie);
      });
    }
  }
  ~ReadAhead() {
    boost::this_thread::disable_interruption noInterruption;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mStopped = true;
    }
    mChanged.notify_all();
    for (boost::thread& thread : mThreads) thread.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Whether the frame at the position was reached; rethrows what its read threw.
  bool reached(int position, Movie& own) {
    std::unique_lock<std::mutex> lock(mMutex);
    mTaken = position;
    mChanged.notify_all();
    Result& result = mResults[static_cast<std::size_t>(position)];
    if (mNext == position) {
      // No helper has it: validated here.
      ++mNext;
      lock.unlock();
      return reachesFrame(own, mFrames.valueAt(position) + 1);
    }
    mChanged.wait(lock, [&result] { return result.mDone; });
    if (result.mError) std::rethrow_exception(result.mError);
    return result.mReached;
  }

 private:
  static constexpr int kAhead = 2;

  struct Result {
    bool mDone = false;
    bool mReached = false;
    std::exception_ptr mError;
  };

  void help(Movie& movie) {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
      mChanged.wait(lock, [this] {
        return mStopped ||
               (mNext < static_cast<int>(mResults.size()) && mNext < mTaken + 1 + mAhead);
      });
      if (mStopped) return;
      const int position = mNext++;
      lock.unlock();
      Result result;
      try {
        result.mReached = reachesFrame(movie, mFrames.valueAt(position) + 1);
      } catch (...) {
        result.mError = std::current_exception();
      }
      result.mDone = true;
      lock.lock();
      mResults[static_cast<std::size_t>(position)] = std::move(result);
      mChanged.notify_all();
    }
  }

  const sequence::Sequence& mFrames;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<Result> mResults;  // by position; guarded by mMutex
  int mNext = 0;                 // the first position no thread has taken; guarded by mMutex
  int mTaken = 0;                // the position the run takes now; guarded by mMutex
  int mAhead = 0;
  bool mStopped = false;  // guarded by mMutex
  std::vector<boost::thread> mThreads;
};

// Helpers for a run over the frames of image files, one clone each.
std::vector<std::unique_ptr<Movie>> helperClones(const Movie& movie, int frames) {
  std::vector<std::unique_ptr<Movie>> clones;
  if (!movie.isImageSequence() || movie.getFileNames().empty()) return clones;
  const unsigned readers =
      std::min({kMostReaders, std::max(1u, boost::thread::hardware_concurrency()),
                static_cast<unsigned>(std::max(1, frames))});
  for (unsigned k = 1; k < readers; ++k) clones.push_back(movie.clone());
  return clones;
}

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
  mFinishedCondition.wait(lock, [this] { return mFinished.load(); });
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
    std::unique_ptr<ReadAhead> readAhead;
    if (std::vector<std::unique_ptr<Movie>> clones = helperClones(*movie, total); !clones.empty())
      readAhead = std::make_unique<ReadAhead>(std::move(clones), frames);
    bool cancelled = false;
    bool lastReached = true;
    while (done < total && !cancelled) {
      const int index = frames.valueAt(done);
      const bool reached =
          readAhead ? readAhead->reached(done, *movie) : reachesFrame(*movie, index + 1);
      if (!reached) {
        // The first failure of a run may be where the file ends: then the rest fails with it.
        sequence::Sequence failing(index, index);
        if (lastReached && restUnreachable(*movie, frames, done)) {
          failing = frames;
          if (done > 0) failing.removeIndexes(0, done - 1);
          done = total - 1;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        for (const sequence::Sequence::Range& range : failing.rangeList())
          mInvalidFrames.merge(range.mStart, range.mEnd);
      }
      lastReached = reached;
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
