#pragma once

// MovieValidator: visits every frame of a frame sequence of a movie on a thread of its own, finds
// the frames that cannot be positioned on exactly and reports its progress and the failing
// frames. Frame sequences hold 0-based frame indexes: index i is the movie's frame number i + 1.
//
// A movie file whose frames after some point do not decode at all (its header states more than
// the file holds) has them all found invalid at the first of them, by one seek of the sequence's
// last frame, instead of one seek each.
//
// Every run that was started ends with one last report: finished, cancelled, or failed when the
// run could not go on (the movie cannot be cloned, a frame read threw something other than the
// program's exception), so an owner waiting for the end always sees it.
//
// The owner (the GUI thread) calls start, cancel, wait and getInvalidFrames; the validation
// thread works on its own clone of the movie, so the owner may keep using its movie meanwhile.
// For image files, whose frames stand alone, helper threads validate the frames ahead of it on
// clones of their own, and it takes their results in frame order: the reports, the invalid
// frames and a cancel are those of a run on one thread.
// The progress callback runs on the validation thread with no lock held. A validator runs once;
// the owner makes a new one for the next validation. Destruction cancels a run still going and
// waits for its thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/thread.hpp>

#include "core/sequence/sequence.h"

namespace marquelle::core::movie {

class Movie;

class MovieValidator {
 public:
  struct Progress {
    static constexpr int kValidating = 2;  // an interim report
    static constexpr int kFinished = 3;    // every frame was validated
    static constexpr int kCancelled = 4;
    static constexpr int kFailed = 6;  // the run could not go on (mMessage says why)

    int mState = 0;
    int mFramesDone = 0;
    int mTotalFrames = 0;
    sequence::Sequence mInvalidFrames;  // the failing frame indexes
    std::string mMessage;               // empty unless kFailed

    bool operator==(const Progress& other) const {
      return mState == other.mState && mFramesDone == other.mFramesDone &&
             mTotalFrames == other.mTotalFrames && mInvalidFrames == other.mInvalidFrames &&
             mMessage == other.mMessage;
    }
  };
  using ProgressCallback = std::function<void(const Progress&)>;

  // The movie is only cloned, and must outlive the validator's run; the callback may be empty.
  MovieValidator(Movie* movie, ProgressCallback callback);
  ~MovieValidator();
  MovieValidator(const MovieValidator&) = delete;
  MovieValidator& operator=(const MovieValidator&) = delete;

  // Starts validating the frame indexes; changes nothing once a run was started.
  void start(const sequence::Sequence& frames);
  // Every frame of the movie.
  void startAll();
  // The run stops after the frame it is validating.
  void cancel();
  // Returns when the run has finished; at once when it has, or when none was started.
  void wait();
  sequence::Sequence getInvalidFrames() const;

 private:
  void run(sequence::Sequence frames);
  // Logs the reason and sends the last report, failed.
  void fail(const std::string& why, int done, int total);
  void report(int state, int done, int total, const std::string& message = std::string());

  Movie* const mMovie;
  mutable std::mutex mMutex;
  std::unique_ptr<boost::thread> mThread;
  sequence::Sequence mInvalidFrames;  // guarded by mMutex
  const ProgressCallback mCallback;
  // Set by the owner, read by the run between frames; atomic, as the run reads it between its own
  // uses of the mutex.
  std::atomic<bool> mCancelled{false};
  boost::condition_variable_any mFinishedCondition;
  // Written under mMutex before the condition is notified; atomic as well, since ThreadSanitizer
  // does not always see the mutex order of the condition's waiter in the optimised build.
  std::atomic<bool> mFinished{false};
};

// "state 3, 61 of 61 frames, invalid: 1, 3".
std::ostream& operator<<(std::ostream& out, const MovieValidator::Progress& progress);

}  // namespace marquelle::core::movie
