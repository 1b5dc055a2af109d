#pragma once

// Reads the packets of an input movie and queues each on the track of its stream, and
// repositions the container. Runs on the movie's owner thread, or in the packet-reader thread
// while the owner takes packets out of the queues (see MovieTrack).

#include <cstdint>

extern "C" {
struct AVPacket;
struct AVStream;
}

namespace marquelle::core::ffmpeg {

class InputMovie;

class SampleReader {
 public:
  explicit SampleReader(InputMovie& movie);
  ~SampleReader();
  SampleReader(const SampleReader&) = delete;
  SampleReader& operator=(const SampleReader&) = delete;

  InputMovie& getMovie() const { return mMovie; }

  // Reads one packet and queues it on its track. False at the end of the file or on a read error
  // (every track then gets the end-of-stream packet), and when the track refused the packet
  // (dropped on a full queue, interrupted wait).
  bool readNext();
  // Queues a packet read elsewhere; true only when the stream has a track that refused it.
  bool dispatchPacket(AVPacket& packet);
  // Repositions the container at the keyframe at or before the time (seconds from the start of
  // the stream, or of the container for stream index -1), after flushing every track; the
  // tracks' seek hooks run when notifyTracks is set. False when FFmpeg could not seek.
  bool seek(int streamIndex, double seconds, bool notifyTracks);
  // The container's index entry of the keyframe at or before the time of the stream, where a
  // seek to that time starts to read: two times with the same entry are reached from the same
  // keyframe. -1 where the container indexes no keyframe there, or the stream has no time
  // stamps.
  int keyframeEntryAt(int streamIndex, double seconds) const;
  void endOfStream();
  void interruptTracks();

 private:
  // The stream's time stamp that a seek to the time (seconds from the stream's start) asks for.
  static std::int64_t seekTimestamp(const AVStream& stream, double seconds);
  // 1 queued, 0 no track for the stream, -1 refused.
  int queuePacket(AVPacket& packet);

  InputMovie& mMovie;
  AVPacket* mPacket;
};

}  // namespace marquelle::core::ffmpeg
