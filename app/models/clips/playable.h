#pragma once

// Playable: the transport of a clip (play, stop, step, seek, scrub) and its current frame, as
// the views drive and watch it. A clip owns its one player (VideoClipModel::getPlayable): a
// MoviePlayer for a stored clip, a VirtualPlayable for a virtual clip. Indices are clip rows.
//
// Threads: called on the GUI thread. The signals may come from a player's own threads (the movie
// player's decoders), so receivers on the GUI thread get them queued.

#include <QObject>

namespace marquelle::app::models {

class Frame;
class VideoClipModel;

class Playable : public QObject {
  Q_OBJECT

 public:
  ~Playable() override;

  // Once, by the clip right after it made the player: prepares the first frame.
  virtual void initialise() = 0;
  virtual void play() = 0;
  virtual void stop() = 0;
  virtual void stepForward() = 0;
  // Moves the current frame one on without signalling when it can; false at the end.
  virtual bool advance() = 0;
  virtual void beginScrub() = 0;
  virtual void endScrub() = 0;
  virtual bool isScrubbing() = 0;
  virtual double getDuration() = 0;  // seconds
  virtual int getFrameCount() = 0;
  virtual int getFrameIndexAt(double seconds) = 0;
  // The start of the row's frame, in seconds.
  virtual double getFrameTime(int index) = 0;
  virtual bool isPlaying() = 0;
  // Makes the row current; frameChanged follows once its picture is there. exact asks for that
  // very frame (a scrub may show a near one); wait returns only when it is positioned.
  virtual void seek(int index, bool exact, bool wait) = 0;
  // The current frame; a movie player has none before its first picture.
  virtual Frame* getFrame() = 0;
  virtual int getCurrentIndex() = 0;
  virtual VideoClipModel* getClip() = 0;

 signals:
  void playing(bool playing);
  void frameChanged(int index);

 protected:
  Playable() = default;
};

// The clip's player; null without a clip, or when the clip cannot play (a clip whose movie is not
// open answers getPlayable with an exception), so that callers that follow a player whenever
// there is one skip it then.
Playable* findPlayable(VideoClipModel* clip);

}  // namespace marquelle::app::models
