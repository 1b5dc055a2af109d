#pragma once

// One stream of an open input container with its decoder and a bounded queue of compressed
// packets. The packet reader queues each packet on the track of its stream; the owner of the
// movie takes them out in order and decodes them. The track also settles the stream's timing
// (frame count, frame rate, duration) when the container states only part of it, and maps
// between frame numbers (from 1) and times (seconds from the first frame).
//
// Threads: the reader thread only enqueues; the movie's owner takes packets, flushes and uses
// everything else. The queue operations, interrupt and getQueueLength/queueHoldsNoData may run on
// either thread. Tracks are made and owned by their InputMovie.

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

#include "core/ffmpeg/packet.h"
#include "core/ffmpeg/track_settings.h"
#include "core/threads/message_queue.h"

extern "C" {
struct AVCodecContext;
struct AVFormatContext;
struct AVStream;
}

namespace marquelle::core::ffmpeg {

class InputMovie;

// Serialises the opening of every decoder and encoder of the process. Taken after the library
// mutex, never before it.
std::mutex& getCodecMutex();

class MovieTrack {
 public:
  using Queue = core::threads::MessageQueue<Packet>;

  // Loads the codec (a required track throws when it cannot) and settles the timing, falling
  // back on the container's duration when one is given.
  MovieTrack(InputMovie* movie, AVFormatContext* container, AVStream* stream,
             const TrackSettings& settings);
  virtual ~MovieTrack();
  MovieTrack(const MovieTrack&) = delete;
  MovieTrack& operator=(const MovieTrack&) = delete;

  // Queues the end-of-stream packet, even on a full queue.
  virtual void pushEndOfStream();
  // Discards every queued packet and resets the decoder's buffers.
  virtual void flush();
  // Wakes the threads waiting to take or to queue a packet at this moment, as interrupted.
  virtual void interrupt();
  // Called on every track after the container was repositioned.
  virtual void seek(double seconds);
  virtual std::ostream& describe(std::ostream& stream);

  // Closes and opens the decoder again.
  void reopenCodec();

  // True when the packet was queued. dropWhenFull: a full queue refuses the packet at once;
  // force: it is queued beyond the capacity; otherwise the call waits for room.
  bool enqueue(const Packet& packet, bool dropWhenFull, bool force);
  // Takes the oldest packet, waiting while the queue is empty. True for a packet with content;
  // false for the end-of-stream packet (stopped false) or when the wait was interrupted (stopped
  // true). firstAfterFlush: no packet was taken since construction or the last flush.
  bool getNextPacket(Packet& packet, bool& stopped, bool& firstAfterFlush);
  int getQueueLength() const;
  bool queueHoldsNoData() const;
  void interruptConsumer();
  void interruptProducer();

  InputMovie* getMovie() const { return mMovie; }
  AVStream* getStream() const { return mStream; }
  AVCodecContext* getCodecContext() const { return mCodecContext; }
  const TrackSettings& getSettings() const { return mSettings; }
  Queue& getQueue() { return mQueue; }
  int getStreamIndex() const;
  bool hasCodec() const;
  std::string getCodecName() const;
  std::string getCodecLongName() const;
  std::string getCodecDescription() const;
  int getWidth() const;
  int getHeight() const;
  int getPixelFormat() const;
  int getGopSize() const;
  // Whether every picture of the stream's codec decodes on its own (Motion JPEG, PNG, ...).
  bool isIntraOnly() const;
  int getCodecDelay() const;
  int getTicksPerFrame() const;
  std::int64_t getBitRate() const;
  double getPixelAspectRatio() const;
  double getQuality() const;
  double getTimeBase() const;
  double getFrameRate() const;
  double getDuration() const;
  double ticksToSeconds(std::int64_t ticks) const;
  double getStartTime() const { return 0.0; }
  bool isTimingValid() const { return mTimingValid; }
  bool isFrameCountFromStream() const { return mFrameCountSource == 1; }
  // Throws when the timing is undetermined.
  int getFrameCount() const;
  void setFrameRate(double rate);
  void setDuration(double seconds);
  void setTiming(int frameCount, double seconds);
  // Whether the stream's packets carry time stamps; streams without (raw elementary streams)
  // are positioned by decoding from their start.
  bool hasTimestamps() const { return mHasTimestamps; }
  void setHasTimestamps(bool has) { mHasTimestamps = has; }
  void flushCodecBuffers();

  double getTimeOfFrame(int frame) const;
  double getTimeOfFrame(int frame, double fraction) const;
  double getLateTimeOfFrame(int frame) const;
  double getEarlyTimeOfFrame(int frame) const;
  int getFrameAtTime(double seconds) const;

 protected:
  // The description shared by every kind.
  std::ostream& describeBase(std::ostream& stream);

 private:
  void loadCodec();
  void closeCodec();
  void computeTiming(AVFormatContext* container);

  TrackSettings mSettings;
  InputMovie* mMovie;
  AVStream* mStream;
  AVCodecContext* mCodecContext = nullptr;
  Queue mQueue;
  bool mFlushed = true;
  int mFrameCountSource = 2;
  bool mTimingValid = false;
  bool mHasTimestamps = true;
};

class VideoTrack : public MovieTrack {
 public:
  using MovieTrack::MovieTrack;
  std::ostream& describe(std::ostream& stream) override;
};

class AudioTrack : public MovieTrack {
 public:
  using MovieTrack::MovieTrack;
  std::ostream& describe(std::ostream& stream) override;
};

class TextTrack : public MovieTrack {
 public:
  using MovieTrack::MovieTrack;
  std::ostream& describe(std::ostream& stream) override;
};

}  // namespace marquelle::core::ffmpeg
