#pragma once

// An open movie file or image sequence: the one way every part of the engine reads footage.
//
// Movies are made by the factories or by clone and held by their single user; a movie and its
// track are used by one thread at a time, and another thread reads the same source through its
// own clone. A file-backed movie runs a packet-reader thread of its own between startReading and
// stopReading.

#include <memory>
#include <string>
#include <vector>

#include "core/movie/video_descriptor.h"

namespace marquelle::core::movie {

class VideoTrack;

class Movie {
 public:
  virtual ~Movie() = default;

  // An independent movie on the same source, positioned before its first frame.
  virtual std::unique_ptr<Movie> clone() const = 0;
  // Re-scans the source: an image sequence lists its files again.
  virtual void refresh() = 0;
  // The name from which the movie opens again: the file's path or the sequence's directory.
  virtual std::string getFileName() const = 0;
  virtual std::string getDirectory() const = 0;
  // The numbered-file pattern of an image sequence; empty for a movie file.
  virtual std::string getFileSpec() const = 0;
  // The image files of an image sequence; empty for a movie file.
  virtual std::vector<std::string> getFileNames() const = 0;
  virtual std::string getDisplayName() const = 0;
  virtual double getDuration() = 0;  // seconds
  virtual VideoTrack& getVideoTrack() = 0;
  virtual const VideoTrack& getVideoTrack() const = 0;
  // Positions so that decoding restarts at the keyframe at or before the time.
  virtual bool seekToTime(double seconds, bool flushTracks) = 0;
  // Positions at the frame and decodes it; true when the current frame is then that frame.
  virtual bool seekToFrame(int frame, bool exact) = 0;
  virtual bool advanceToFrame(int frame) = 0;
  // Reaches the frame the cheapest way; true when the current frame is then that frame.
  virtual bool gotoFrame(int frame) = 0;
  virtual int getKeyframeSpacing() = 0;
  // Makes the next frame current; false at the end or on failure.
  virtual bool decodeNextFrame() = 0;
  virtual bool isImageSequence() const = 0;
  virtual std::string describe() = 0;
  virtual VideoDescriptor getVideoDescriptor() const = 0;
  // Stores the properties with the source; false where the source cannot hold them.
  virtual bool setVideoDescriptor(const VideoDescriptor& descriptor) = 0;
  virtual double getKeyframeInterval() = 0;  // seconds
  virtual void startReading() = 0;
  virtual void stopReading() = 0;
  virtual bool isReading() = 0;
  // Discards the packets read ahead and resets the decoder.
  virtual void flush() = 0;
  // Lets another thread use the movie from now on.
  virtual void disableThreadCheck() = 0;
};

}  // namespace marquelle::core::movie
