#include "core/movie/video_player_impl.h"

#include <algorithm>
#include <string>

#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/video_track.h"
#include "core/threads/duration.h"

namespace marquelle::core::movie {
namespace {

diagnostics::Logger& playerLogger() {
  static diagnostics::Logger* const logger = diagnostics::getLogger("core.movie");
  return *logger;
}

// Nobody waits for the player thread's result, so what ends it is logged.
void reportThreadFailure(const std::string& message) {
  diagnostics::Logger& logger = playerLogger();
  if (!logger.isActive(diagnostics::level::Error)) return;
  logger.beginReport(diagnostics::level::Error) << message;
  logger.endReport();
}

void reportUndecodedFrame(int after, const std::string& why) {
  diagnostics::Logger& logger = playerLogger();
  if (!logger.isActive(diagnostics::level::Warning)) return;
  logger.beginReport(diagnostics::level::Warning)
      << "video player: a frame after frame " << after << " does not decode (" << why
      << "), passed by";
  logger.endReport();
}

}  // namespace

VideoPlayerImpl::VideoPlayerImpl(Movie& movie, Callback callback)
    : mMovie(movie),
      mTrack(movie.getVideoTrack()),
      mCallback(std::move(callback)),
      mLastDelivery(utils::getTimeMicroseconds()) {}

VideoPlayerImpl::~VideoPlayerImpl() {
  // The waits of stop and the join are interruption points: an interruption of the destroying
  // thread stays pending for its next one instead of escaping the destructor.
  boost::this_thread::disable_interruption noInterruption;
  if (!mThread) return;
  stop();
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mExit = true;
    mStopped = false;
  }
  mTrack.interrupt();
  mWakeCondition.notify_all();
  mThread->join();
}

void VideoPlayerImpl::playAll() {
  int current;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    current = mCurrentFrame;
  }
  play({{current >= 1 ? current : 1, mTrack.getFrameCount()}});
}

void VideoPlayerImpl::play(const Ranges& ranges) {
  // The player thread reads the ranges while it plays, so they change only while it idles.
  if (isPlaying()) stop();
  mRanges = ranges.empty() ? Ranges{{1, mTrack.getFrameCount()}} : ranges;
  std::unique_ptr<boost::thread> ended;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mFinished = false;
    mStopped = false;
    mSkipWait = true;  // the first frame of a play is shown at once
    if (threadAlive()) {
      mWakeCondition.notify_all();
      return;
    }
    ended = std::move(mThread);
  }
  // A thread that failed has ended already; joining it only reclaims it.
  if (ended) ended->join();
  std::lock_guard<std::mutex> lock(mStateMutex);
  mThreadRunning = true;
  mThreadIdle = false;
  mThread = std::make_unique<boost::thread>([this] { threadMain(); });
}

void VideoPlayerImpl::setSpeed(double speed) {
  std::lock_guard<std::mutex> lock(mStateMutex);
  mSpeed = speed;
}

double VideoPlayerImpl::getSpeed() const {
  std::lock_guard<std::mutex> lock(mStateMutex);
  return mSpeed;
}

void VideoPlayerImpl::stop() {
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    // A play that has just run out may still be delivering its end: wait for that too.
    if (mStopped && (!threadAlive() || mThreadIdle)) return;
    mStopped = true;
    if (!threadAlive()) return;
    mStopHandshake = true;
  }
  std::unique_lock<std::mutex> lock(mStateMutex);
  const auto acknowledged = [this] { return !mStopHandshake || !mThreadRunning; };
  while (!acknowledged()) {
    lock.unlock();
    // A thread blocked on the track's packets wakes up. An interrupt made just before it began
    // to wait is lost, so it is repeated until the thread answers.
    mTrack.interrupt();
    mWakeCondition.notify_all();
    lock.lock();
    mAcknowledgeCondition.timed_wait(lock, threads::secondsToDuration(0.05), acknowledged);
  }
  mStopHandshake = false;
}

bool VideoPlayerImpl::isPlaying() const {
  std::lock_guard<std::mutex> lock(mStateMutex);
  return threadAlive() && !mStopped && !mFinished;
}

bool VideoPlayerImpl::isFinished() const {
  std::lock_guard<std::mutex> lock(mStateMutex);
  return mFinished;
}

void VideoPlayerImpl::rewind() {
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mCurrentFrame = -1;
  }
  if (!mRanges.empty()) seek(mRanges.front().first, true, false);
}

bool VideoPlayerImpl::seek(int frame, bool /*flag*/, bool deliver) {
  const int current = mTrack.getFrameNumber();
  if (current > 0 && frame >= current && frame - current <= mMovie.getKeyframeSpacing()) {
    if (frame == current) {
      setLastFrameTime(mTrack.getFrameTime(), false);
      if (deliver) deliverCurrentFrame();
      return true;
    }
    return mMovie.isReading() ? decodeTo(frame, deliver) : stepTo(frame, deliver);
  }
  mMovie.stopReading();
  mMovie.flush();
  const bool ok = mMovie.seekToFrame(frame, true);
  if (ok) setLastFrameTime(mTrack.getFrameTime(), true);
  if (deliver) deliverCurrentFrame();
  mMovie.startReading();
  return ok;
}

bool VideoPlayerImpl::decodeTo(int frame, bool deliverEach) {
  int reached = mTrack.getFrameNumber();
  if (reached >= frame) return reached == frame;
  while (reached < frame) {
    try {
      reached = mTrack.getNextFrame();
    } catch (const exception::Exception& e) {
      // A picture the decoder refuses (a damaged one) is not the frame: the caller passes it
      // by, as a seek does, and the decoder goes on with the pictures after it.
      reportUndecodedFrame(mTrack.getFrameNumber(), e.what());
      return false;
    }
    if (reached <= 0) {
      // An empty queue means the track has run out; a stop must not wait for more packets.
      if (mTrack.isQueueEmpty() || abortRequested()) return false;
      continue;
    }
    if (deliverEach) deliverFrame(false);
  }
  return reached == frame;
}

bool VideoPlayerImpl::stepTo(int frame, bool deliver) {
  if (mTrack.getFrameNumber() >= frame) {
    if (deliver) deliverCurrentFrame();
    return true;
  }
  // Each frame decoded on the way is delivered once, the last one included.
  do {
    if (!mMovie.decodeNextFrame()) return false;
    setLastFrameTime(mTrack.getFrameTime(), true);
    if (deliver) deliverCurrentFrame();
  } while (mTrack.getFrameNumber() < frame);
  return true;
}

void VideoPlayerImpl::setLastFrameTime(double seconds, bool clearFinished) {
  std::lock_guard<std::mutex> lock(mStateMutex);
  mLastFrameTime = seconds;
  if (clearFinished) mFinished = false;
}

void VideoPlayerImpl::deliverCurrentFrame() {
  const int frame = mTrack.getFrameNumber();
  if (mCallback) mCallback(frame);
  std::lock_guard<std::mutex> lock(mStateMutex);
  mCurrentFrame = frame;
}

bool VideoPlayerImpl::deliverFrame(bool pace) {
  const double frameTime = mTrack.getFrameTime();
  if (pace) {
    double rest = 0.0;
    {
      std::lock_guard<std::mutex> lock(mStateMutex);
      if (!mSkipWait) {
        const double due = mSpeed > 0.0 ? (frameTime - mLastFrameTime) / mSpeed : 1.0;
        rest = due - utils::elapsedSeconds(utils::getTimeMicroseconds(), mLastDelivery);
      }
    }
    // A late frame is never waited for, and no frame is waited for longer than a second.
    if (rest > 1.0) rest = 1.0;
    if (rest > 0.0 && !paceWait(rest)) return false;
  }
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mSkipWait = false;
    mLastFrameTime = frameTime;
    mLastDelivery = utils::getTimeMicroseconds();
  }
  deliverCurrentFrame();
  return true;
}

bool VideoPlayerImpl::paceWait(double seconds) {
  // A wait on the wake-up condition rather than a sleep, so that stop need not sit out the
  // rest of a frame's interval.
  std::unique_lock<std::mutex> lock(mStateMutex);
  return !mWakeCondition.timed_wait(lock, threads::secondsToDuration(seconds),
                                    [this] { return mStopped || mFinished || mExit; });
}

bool VideoPlayerImpl::playEnded() const {
  std::lock_guard<std::mutex> lock(mStateMutex);
  return mStopped || mFinished || mExit;
}

bool VideoPlayerImpl::abortRequested() const {
  std::lock_guard<std::mutex> lock(mStateMutex);
  return mStopHandshake || mExit;
}

void VideoPlayerImpl::threadMain() {
  try {
    run();
  } catch (const exception::Exception& e) {
    reportThreadFailure(std::string("exception in VideoPlayer thread ") + e.what());
  } catch (...) {
    reportThreadFailure("unknown error in VideoPlayer thread");
  }
  // The next play starts a new thread; a stop waiting for this one returns.
  std::lock_guard<std::mutex> lock(mStateMutex);
  mThreadRunning = false;
  mThreadIdle = false;
  mAcknowledgeCondition.notify_all();
}

void VideoPlayerImpl::run() {
  while (waitForPlay()) {
    const bool ranOut = playRanges();
    bool deliverEnd = false;
    {
      std::lock_guard<std::mutex> lock(mStateMutex);
      if (ranOut && !mStopped && !mFinished && !mExit) {
        mFinished = true;
        mStopped = true;
        mCurrentFrame = -1;
        deliverEnd = true;
      }
    }
    if (deliverEnd && mCallback) mCallback(-1);
  }
}

bool VideoPlayerImpl::waitForPlay() {
  std::unique_lock<std::mutex> lock(mStateMutex);
  for (;;) {
    if (mExit) return false;
    if (mStopHandshake) {
      mStopHandshake = false;
      mAcknowledgeCondition.notify_all();
    }
    if (!mStopped && !mFinished) {
      mThreadIdle = false;
      return true;
    }
    mThreadIdle = true;
    mWakeCondition.wait(lock);
  }
}

bool VideoPlayerImpl::playRanges() {
  int current;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    current = mCurrentFrame;
  }
  std::size_t start = 0;
  bool resume = false;
  if (current >= 1) {
    while (start < mRanges.size() && mRanges[start].last < current) ++start;
    resume = true;
  }
  for (std::size_t i = start; i < mRanges.size(); ++i) {
    if (playEnded()) return false;
    const Range& range = mRanges[i];
    // A current frame between two ranges resumes at the next range's start, not outside it.
    int next = resume && i == start ? std::max(current, range.first) : range.first;
    seek(next, true, false);
    while (next <= range.last && !playEnded()) {
      if (!decodeTo(next, false)) {
        ++next;  // a frame that the track skips over is passed by
        continue;
      }
      if (!deliverFrame(true)) return false;
      next = mTrack.getFrameNumber() + 1;
    }
  }
  return !playEnded();
}

}  // namespace marquelle::core::movie
