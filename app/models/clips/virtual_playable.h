#pragma once

// VirtualPlayable: the player of a virtual clip. A timer at the move's frame rate moves it on,
// but only once the pictures of the next frames have been rendered (the clip asks the node for
// them, prepareUpcomingFrames); past the last frame a playing player stops and goes back to
// frame 0.
//
// Owned by its clip; GUI thread (the timer fires there). Its frame guards its row for the frame
// loaders. The interval is fixed when the player is made: (int)(1000 / frames per second) ms,
// 40 ms when the move has no positive frame rate (whose duration, times and rows are then 0).

#include <QTimer>

#include "app/models/clips/playable.h"
#include "app/models/clips/virtual_frame.h"

namespace marquelle::app::models {

class VirtualClip;

class VirtualPlayable : public Playable {
  Q_OBJECT

 public:
  explicit VirtualPlayable(VirtualClip& clip);
  ~VirtualPlayable() override;

  void initialise() override {}
  // Start and stop the timer, announcing playing(true), playing(false).
  void play() override;
  void stop() override;
  // One tick (playNext).
  void stepForward() override;
  // One row on, without a signal; false at the last row.
  bool advance() override;
  void beginScrub() override { mScrubbing = true; }
  void endScrub() override { mScrubbing = false; }
  bool isScrubbing() override { return mScrubbing; }
  // Frame count / frames per second.
  double getDuration() override;
  int getFrameCount() override;
  // The row whose frame shows at the time: 0 before the start, the last row from the end on.
  int getFrameIndexAt(double seconds) override;
  // The start of the row's frame.
  double getFrameTime(int index) override;
  bool isPlaying() override;
  // Makes the row current, whatever it is, and announces it.
  void seek(int index, bool exact, bool wait) override;
  Frame* getFrame() override { return &mFrame; }
  int getCurrentIndex() override;
  VideoClipModel* getClip() override;

  int getInterval() const { return mTimer.interval(); }

 public slots:
  // A tick: when the next frames are rendered, one row on (frameChanged); at the end, when
  // playing, stop and go back to row 0.
  void playNext();

 private:
  // The move's frame rate, 0 when it has none that is positive.
  double getFps();

  VirtualClip& mClip;
  VirtualFrame mFrame;
  QTimer mTimer;
  bool mScrubbing = false;
};

}  // namespace marquelle::app::models
