#pragma once

// MoviePlayer: the player of a stored clip. It does not decode itself: a
// core::movie::MovieManager, made over the clip's movie and the ranges of its frame sequence,
// decodes on its command and player threads and hands every frame back through the canvas
// (draw), where the player copies the picture into its current frame and announces it. Frames
// that the image registry holds under the movie's location and frame number are shown from there
// at once, without the manager; the next transport operation first puts the manager back on the
// frame shown (resynchronising).
//
// Indices are clip rows; frame numbers are the movie's, from 1 (row i shows frame number
// sequence value at i + 1).
//
// Ownership and threads: owned by its clip (VideoClip::getPlayable) and used on the GUI thread,
// except draw, which the manager's threads call. The picture crosses threads inside the frame,
// under its lock; the current index, the awaited index and the last reported playing state are
// atomic. frameChanged and playing are emitted on the manager's threads by draw (receivers on the
// GUI thread get them queued) and on the GUI thread by seek, advance and endScrub; stop posts
// playing(false) to the GUI thread when no draw has announced the stop yet. play, stop,
// stepForward, initialise and resynchronising wait for the manager; no lock is held meanwhile.
// The destructor stops the manager and lets it go before anything it draws into.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "app/models/clips/frame.h"
#include "app/models/clips/playable.h"
#include "core/movie/movie_manager.h"
#include "core/sequence/sequence.h"

namespace marquelle::app::models {

class VideoClip;

class MoviePlayer : public Playable, public core::movie::MovieManager::Canvas {
  Q_OBJECT

 public:
  // The current frame of a movie player: written by the manager's threads, read by the GUI
  // thread, every access under its recursive lock (clone takes it around all it reads). Not to
  // be confused with the stored clip's MovieFrame (movie_frame.h).
  class MovieFrame : public Frame {
   public:
    void getFrameData(osg::ref_ptr<osg::Image>& image, double& pixelAspectRatio,
                      int& frameNumber, double& time, bool& keyFrame) override;
    osg::ref_ptr<osg::Image> getImage() override;
    double getWidth() override;
    double getHeight() override;
    double getPixelAspectRatio() override;
    int getFrameNumber() override;
    double getTime() override;
    std::unique_ptr<Frame> clone() override;
    bool isKeyFrame() override;

    // Takes the picture and its values; the frame is valid from then on.
    void setPicture(const osg::ref_ptr<osg::Image>& image, int frameNumber, double time,
                    double pixelAspectRatio, bool keyFrame);
    // Whether a picture has arrived.
    bool isValid();
    // Drops the image (the player's destruction).
    void releaseImage();

   private:
    std::recursive_mutex mMutex;
    int mFrameNumber = 0;
    double mTime = 0.0;
    double mPixelAspectRatio = 1.0;
    osg::ref_ptr<osg::Image> mImage;
    bool mValid = false;
    bool mKeyFrame = false;
  };

  explicit MoviePlayer(VideoClip& clip);
  ~MoviePlayer() override;

  // Makes the player the manager's canvas and shows row 0 when the movie has frames.
  void initialise() override;
  void play() override;
  // Announces playing(false) once, from the event loop, when it ends a run no draw has reported
  // ended.
  void stop() override;
  void stepForward() override;
  // Shows the next row from the registry when it is there, else has the manager deliver its
  // frame again; always true (the movie player reports no end). From the last row it throws
  // core::exception::Exception (empty message).
  bool advance() override;
  void beginScrub() override;
  void endScrub() override;
  bool isScrubbing() override;
  double getDuration() override;
  int getFrameCount() override;
  // The row of the frame nearest the time; a frame that is no row throws
  // core::exception::Exception (empty message).
  int getFrameIndexAt(double seconds) override;
  // A row outside the frame sequence throws core::exception::Exception (empty message).
  double getFrameTime(int index) override;
  bool isPlaying() override;
  // A row the registry holds is shown at once; otherwise the manager is positioned there, and an
  // exact seek lets only the row's own picture announce itself while it waits.
  void seek(int index, bool exact, bool wait) override;
  // Null until a picture has arrived.
  Frame* getFrame() override;
  int getCurrentIndex() override { return mCurrentIndex; }
  VideoClipModel* getClip() override;

  // The clip's rows changed: the manager gets their ranges, and a frame shown that is no longer
  // at the current row is sought again (the last row when the current one has gone).
  void updateFrameSequence(const core::sequence::Sequence& sequence);
  // The clip's source changed: the manager looks at it again (without waiting).
  void reloadMovie();

  // The manager's threads: a frame number above 0 with its pixels, or 0 and below without.
  void draw(int frame, double frameTime, int width, int height, const unsigned char* rgb,
            double pixelAspectRatio) override;

 private:
  bool showCachedFrame(int index);
  void resynchronise();
  void seekTo(int index, bool exact, bool deliver, bool wait);
  // The row of the frame number in the player's copy of the frame sequence, which draw reads on
  // the manager's threads.
  std::optional<int> rowOfFrame(int frameNumber);
  // Only emit, from draw on the manager's threads: Qt copies the argument into a queued call
  // for the GUI thread's receivers under a lock of its own that ThreadSanitizer cannot see, so
  // the tests' suppressions name these two (qt_queued_calls.supp); not inlined, so that each
  // keeps its frame.
  [[gnu::noinline]] void announceFrameDrawn(int index);
  [[gnu::noinline]] void announcePlaying(bool playingNow);

  VideoClip& mClip;
  std::unique_ptr<core::movie::MovieManager> mManager;
  MovieFrame mFrame;
  bool mScrubbing = false;
  std::atomic<bool> mLastPlaying{false};
  std::atomic<int> mAwaitedIndex{-1};
  std::atomic<int> mCurrentIndex{-1};
  bool mShowingCachedFrame = false;
  // Held by draw throughout; once closed, draw does nothing.
  std::mutex mDrawMutex;
  bool mClosed = false;  // guarded by mDrawMutex
  std::mutex mSequenceMutex;
  core::sequence::Sequence mSequence;  // guarded by mSequenceMutex
};

}  // namespace marquelle::app::models
