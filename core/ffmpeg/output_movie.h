#pragma once

// Writes a movie file with one video stream through libavformat and libavcodec: the container
// format follows from the file name, the encoder from the format. Pictures are handed over in the
// configured source pixel format, converted to the encoder's format, encoded and written; the
// file is finished (the encoder drained to its end, the trailer written) when the object is
// destroyed.
//
// Constructed means open: the file exists and its header is written. Call writeFrame once per
// frame in display order, then destroy the object. Used by one thread, the writer's; only the
// opening of the encoder is serialised with the decoders. As a Movie it has an empty file name,
// no tracks and an empty stream map; its container is the base's.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "core/ffmpeg/movie.h"
#include "core/ffmpeg/picture.h"
#include "core/ffmpeg/video_parameters.h"

extern "C" {
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
}

namespace marquelle::core::ffmpeg {

class Converter;

class OutputMovie : public Movie {
 public:
  struct Configuration : VideoParameters {
    // VideoParameters' toString, then " MAXBF: " and " PFHINT: " with their values.
    std::string toString() const;

    int mMaxBFrames = 1;
    // Carried and printed; the encoder takes its first listed pixel format.
    int mPixelFormatHint = -1;
  };

  // Opens the movie; throws core::exception::Exception (see the messages in the source) and then
  // leaves neither an object nor a partly written file behind.
  OutputMovie(const std::string& path, const Configuration& configuration);
  ~OutputMovie() override;
  OutputMovie(const OutputMovie&) = delete;
  OutputMovie& operator=(const OutputMovie&) = delete;

  // The encoder's pixel format; -1 without a container or stream.
  virtual int getPixelFormat() const;
  // Converts, encodes and writes one picture. Null starts draining the encoder and writes one
  // delayed packet; no picture can follow it.
  virtual void writeFrame(const Picture* picture);
  // writeFrame calls so far, including those without a picture.
  virtual int getFrameCount() const { return mFrameCount; }

  // The time stamp of the frame index in ticks of stream 0's time base.
  std::int64_t frameToPts(int frameIndex) const;

  const std::string& getPath() const { return mPath; }
  const Configuration& getConfiguration() const { return mConfiguration; }
  int getLastPacketSize() const { return mLastPacketSize; }
  std::int64_t getBytesWritten() const { return mBytesWritten; }

 private:
  void open();
  void addVideoStream();
  void configureCodec(const AVCodec& encoder);
  // Tells the encoder, once, that no picture follows.
  void startDraining();
  void encodeFrame(const Picture& converted);
  // Writes the packets the encoder has ready: all of them, or at most one.
  void receivePackets(bool all);
  void writePacket();
  // Drains the encoder and writes the trailer; reports, never throws.
  void finish();
  void release();

  std::string mPath;
  Configuration mConfiguration;
  AVStream* mStream = nullptr;
  AVCodecContext* mCodecContext = nullptr;
  AVFrame* mFrame = nullptr;
  AVPacket* mPacket = nullptr;
  bool mFileOpened = false;
  bool mHeaderWritten = false;
  bool mDraining = false;
  int mLastPacketSize = 0;
  std::int64_t mBytesWritten = 0;
  int mFrameCount = 0;
  // The next picture's time stamp: one tick of the encoder's time base per picture it took, so
  // that a picture refused on its way to the file leaves no gap or repeat in the stamps.
  std::int64_t mNextPts = 0;
  int mGopPosition = 0;
  std::unique_ptr<Converter> mConverter;
};

std::ostream& operator<<(std::ostream& out, const OutputMovie::Configuration& configuration);

// The encoder's fixed quality for a quality of 0.0 (worst) to 1.0 (best): 32767 down to 1.
int globalQualityOf(double quality);

}  // namespace marquelle::core::ffmpeg
