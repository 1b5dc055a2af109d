#pragma once

// The one implementation of VideoPlayer (see video_player.h for the threads that use it).
//
// The state mutex guards the flags, the speed, the current frame and the pacing clock. The range
// list and the track are used without a lock by the caller and the player thread in turn: the
// caller changes them only while the player thread idles, and the player thread takes them up
// only after a wake-up under the mutex. The player thread waits on the wake-up condition; stop
// waits on the acknowledgement condition until the thread idles again or has ended, so a player
// thread that fails meanwhile cannot leave stop waiting for ever.

#include <memory>
#include <mutex>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/thread.hpp>

#include "core/movie/video_player.h"
#include "core/utils/clock_time.h"

namespace marquelle::core::movie {

class VideoTrack;

class VideoPlayerImpl : public VideoPlayer {
 public:
  VideoPlayerImpl(Movie& movie, Callback callback);
  // Stops playing and joins the player thread; the movie stays.
  ~VideoPlayerImpl() override;

  void playAll() override;
  void play(const Ranges& ranges) override;
  const Ranges& getRanges() const override { return mRanges; }
  void setSpeed(double speed) override;
  double getSpeed() const override;
  void stop() override;
  bool isPlaying() const override;
  bool isFinished() const override;
  void rewind() override;
  bool seek(int frame, bool flag, bool deliver) override;
  bool decodeTo(int frame, bool deliverEach) override;

 private:
  // The player thread's body: runs the player and logs what ends it.
  void threadMain();
  // Plays whenever asked until the player is destroyed.
  void run();
  // Idles until asked to play (true) or to end (false), acknowledging stops meanwhile.
  bool waitForPlay();
  // Plays the ranges from the resume point; true when they were played to their end.
  bool playRanges();
  // Whether the running play must end: stopped, finished or ending.
  bool playEnded() const;
  // Whether a stop or the destruction waits for the player thread.
  bool abortRequested() const;
  // Waits up to the seconds unless the play ends first; false when it ended.
  bool paceWait(double seconds);
  void deliverCurrentFrame();
  // Delivers the track's current frame, with pacing after the previous one when asked; false
  // when the play ended during the wait and nothing was delivered.
  bool deliverFrame(bool pace);
  bool stepTo(int frame, bool deliver);
  void setLastFrameTime(double seconds, bool clearFinished);
  bool threadAlive() const { return mThread && mThreadRunning; }

  Movie& mMovie;
  VideoTrack& mTrack;
  const Callback mCallback;

  mutable std::mutex mStateMutex;
  boost::condition_variable_any mWakeCondition;
  boost::condition_variable_any mAcknowledgeCondition;
  std::unique_ptr<boost::thread> mThread;
  // Guarded by the state mutex.
  bool mThreadRunning = false;  // the player thread has not ended
  bool mThreadIdle = false;     // the player thread waits for a play
  bool mStopHandshake = false;  // stop waits for the player thread to idle
  bool mStopped = false;
  bool mFinished = false;
  bool mExit = false;
  bool mSkipWait = false;
  double mSpeed = 1.0;
  double mLastFrameTime = 0.0;
  utils::ClockTime mLastDelivery;
  int mCurrentFrame = -1;

  Ranges mRanges;
};

}  // namespace marquelle::core::movie
