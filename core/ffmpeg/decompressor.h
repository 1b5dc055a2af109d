#pragma once

// Decodes the packets of one video track into pictures, deinterlaces interlaced pictures and
// numbers each picture with its 1-based frame number, found from its time stamp (or by counting,
// for streams without time stamps). Frame times count from the first picture this decompressor
// ever decoded, so they stay relative to the movie's first frame across seeks.
//
// Used only by the thread that owns the track; the track's packet queue is the only shared
// object. Owned by the video track of a file-backed movie.

#include <cstdint>
#include <string>

extern "C" {
struct AVFrame;
}

namespace marquelle::core::ffmpeg {

class MovieTrack;
class Packet;

class Decompressor {
 public:
  // Picture types, numbered as FFmpeg numbers them.
  enum FrameType : int {
    NoFrameType = -1,
    IntraFrame = 1,
    PredictedFrame = 2,
    BidirectionalFrame = 3,
    SpriteFrame = 4,  // sprite with global motion compensation
    SwitchingIntraFrame = 5,
    SwitchingPredictedFrame = 6,
    BiFrame = 7,
  };

  explicit Decompressor(MovieTrack& track);
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Forgets the current frame number; frame times keep their origin. Decoding then starts at
  // the next keyframe packet.
  void reset();
  // Produces the next picture, taking packets from the queue as needed (waiting while it is
  // empty). False at the end of the stream, or with stopped set when the wait was interrupted.
  // Throws "Decode failure from codec \"name\"" when the decoder refuses a packet.
  bool decodeNext(bool& stopped, int* frameNumber = nullptr, double* frameTime = nullptr);
  // The same, but takes at most one packet from the queue, so it never waits on a queue that
  // holds a packet.
  bool decodeAvailable(bool& stopped, int* frameNumber = nullptr, double* frameTime = nullptr);
  // The decoder has given its last picture: the end-of-stream packet was met and drained.
  bool isDrained() const { return mDrained; }

  int getFrameNumber() const { return mFrameNumber; }
  double getFrameTime() const { return mFrameTime; }
  std::int64_t getPts() const { return mPts; }
  std::int64_t getDts() const { return mDts; }
  // The time stamp of the last picture, in stream ticks; FFmpeg's no-value marker when it had
  // none.
  std::int64_t getTimestamp() const { return mTimestamp; }
  std::int64_t getStartPts() const { return mStartPts; }
  // The first picture's time stamp as another decoder of the same stream found it.
  void setStartPts(std::int64_t pts) { mStartPts = pts; }
  // The decode time stamp of the last packet taken from the queue.
  std::int64_t getLastPacketDts() const { return mLastPacketDts; }
  const AVFrame* getPicture() const { return mPicture; }
  MovieTrack& getTrack() const { return mTrack; }
  bool isKeyFrame() const;
  FrameType getFrameType() const;
  int getRepeatCount() const;
  bool isInterlaced() const;
  bool isTopFieldFirst() const;

  // "Intra", "Predicted", ... for 1 to 7; any other value as its decimal number.
  static std::string getFrameTypeName(int type);

 private:
  enum class Received { Picture, NeedPacket, End };
  Received receive();
  // Hands one packet (the end-of-stream packet starts the drain) to the decoder.
  void send(const Packet& packet, bool endOfStream);
  // Takes one packet and sends it; false when none came.
  bool takePacket(bool& stopped);
  void numberPicture();

  MovieTrack& mTrack;
  int mFrameNumber = -1;
  double mFrameTime = -1.0;
  std::int64_t mPts = -1;
  std::int64_t mDts = -1;
  std::int64_t mStartPts;
  std::int64_t mTimestamp;
  std::int64_t mLastPacketDts;
  bool mDrained = false;
  // Set by reset (after every seek): packets are dropped up to the next keyframe.
  bool mAwaitKeyFrame = false;
  int mPacketsSkipped = 0;
  AVFrame* mPicture;
};

// Blends the lines of an interlaced 8-bit planar picture in place, so that its two fields no
// longer comb; other formats are left as they are. The picture must be writable.
void deinterlace(AVFrame& picture);

}  // namespace marquelle::core::ffmpeg
