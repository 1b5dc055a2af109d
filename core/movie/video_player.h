#pragma once

// VideoPlayer: plays a movie's frames on a thread of its own, in real time and within a list of
// frame ranges, and hands every frame it reaches to a callback; it never draws. Seeks, refreshes
// and steps run on the caller's thread through the same object. Frame numbers are 1-based, as in
// VideoTrack.
//
// Thread safety: one caller thread (the movie manager's command thread) drives the player; the
// player thread only plays. The callback runs on the player thread while playing and on the
// caller's thread during seeks. The caller positions the movie (seek, decodeTo, rewind) and
// changes the ranges only while the player is not playing. stop returns once the player thread
// has acknowledged, so no frame of the stopped run is delivered after it. The movie is not
// owned and must outlive the player.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/sequence/sequence.h"

namespace marquelle::core::movie {

class Movie;

class VideoPlayer {
 public:
  // Frames first to last, both included.
  struct Range {
    int first = 0;
    int last = 0;

    bool contains(int frame) const { return first <= frame && frame <= last; }
    // When the frame is not last: next is the frame plus 1, and the answer true.
    bool next(int frame, int& nextFrame) const;
    bool operator==(const Range& other) const {
      return first == other.first && last == other.last;
    }
  };
  using Ranges = std::vector<Range>;
  // Receives each delivered frame number, and -1 at the natural end of playing.
  using Callback = std::function<void(int)>;

  // A player of the movie; the callback may be empty.
  static std::unique_ptr<VideoPlayer> create(Movie& movie, Callback callback);

  // The frame that follows the frame within the ranges: the next one of the first range holding
  // it, else the first of the range after that. False when the frame is the last of the last
  // range or lies in no range.
  static bool findNextFrame(const Ranges& ranges, int frame, int& nextFrame);
  // The frames of all ranges together.
  static int countFrames(const Ranges& ranges);
  // "[first, last] " for each range.
  static std::string formatRanges(const Ranges& ranges);
  // One range per run of the sequence, both ends shifted by the offset.
  static Ranges rangesFromSequence(const sequence::Sequence& sequence, int offset);

  VideoPlayer() = default;
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;
  virtual ~VideoPlayer() = default;

  // Plays from the current frame (frame 1 when there is none) to the last frame of the movie.
  virtual void playAll() = 0;
  // Plays the ranges; an empty list plays the whole movie. A stopped player resumes from its
  // current frame, a finished one starts again at the first range.
  virtual void play(const Ranges& ranges) = 0;
  virtual const Ranges& getRanges() const = 0;
  // The speed factor; 0 or less plays one frame a second.
  virtual void setSpeed(double speed) = 0;
  virtual double getSpeed() const = 0;
  virtual void stop() = 0;
  virtual bool isPlaying() const = 0;
  // The ranges were played to their end.
  virtual bool isFinished() const = 0;
  // Forgets the current frame and positions, without delivery, on the first frame played.
  virtual void rewind() = 0;
  // Positions the movie on the frame, handing it to the callback when deliver is set. The flag is
  // carried for the callers and not consulted. False when the movie cannot position there.
  virtual bool seek(int frame, bool flag, bool deliver) = 0;
  // Decodes forward to the frame, delivering each frame on the way when asked; false when the
  // track runs out before it, or a picture on the way does not decode (playing passes that one
  // by and goes on with the next frame, as a seek past it would).
  virtual bool decodeTo(int frame, bool deliverEach) = 0;
};

std::ostream& operator<<(std::ostream& out, const VideoPlayer::Range& range);

}  // namespace marquelle::core::movie
