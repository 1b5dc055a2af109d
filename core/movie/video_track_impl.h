#pragma once

// The video track of a movie file opened through FFmpeg: decodes the packets of the movie's first
// video stream and hands the current picture out as packed 8-bit RGB or planar float RGB, each
// converted on demand, once per frame. At open it measures the frame count of streams whose
// container does not state it, and whether the stream has bidirectional pictures (which make
// seeks start one frame earlier).
//
// Owned by its MovieImpl and used by the thread that uses the movie. getNextFrame waits for the
// movie's reader thread to queue packets; interrupt, from any thread, ends such a wait.

#include <cstdint>
#include <memory>
#include <string>

#include "core/ffmpeg/converter.h"
#include "core/ffmpeg/decompressor.h"
#include "core/ffmpeg/movie_track.h"
#include "core/image/image.h"
#include "core/movie/track_impl.h"
#include "core/movie/video_track.h"

namespace marquelle::core::movie {

class VideoTrackImpl : public VideoTrack, public TrackImpl {
 public:
  VideoTrackImpl(Movie& movie, ffmpeg::VideoTrack& track);
  VideoTrackImpl(const VideoTrackImpl&) = delete;
  VideoTrackImpl& operator=(const VideoTrackImpl&) = delete;

  // What calibrate found: the timing it measured (when the container left it open), whether the
  // stream carries time stamps, the first picture's time stamp and the decode delay. A clone of
  // the movie reads the same file and takes these instead of decoding a dozen frames to find
  // them again.
  struct Calibration {
    bool mTimingMeasured = false;
    int mFrameCount = 0;
    double mDuration = 0.0;
    double mFrameRate = 0.0;
    bool mHasTimestamps = true;
    std::int64_t mStartPts = 0;
    int mDecodeDelay = 0;
  };

  // Measures what the container leaves open and leaves the movie at its start; run once by the
  // movie right after construction, unless the movie adopts the calibration of another of the
  // same file instead.
  void calibrate();
  void adoptCalibration(const Calibration& calibration);
  // What calibrate or adoptCalibration settled.
  Calibration getCalibration() const;
  // Decodes from the packets already queued, taking at most one more from the queue: true when
  // a frame resulted. The movie's synchronous reading calls it.
  bool decodeQueued();
  // The decoder has given the last frame of the stream.
  bool isDrained() const { return mDecompressor.isDrained(); }
  ffmpeg::VideoTrack& getFfmpegTrack() { return mFfmpegTrack; }

  void resetDecoder() override;
  int getFrameCount() override;
  int getNextFrame() override;
  void interrupt() override;
  int getFrameNumber() override;
  double getFrameTime() override;
  double getTimeOfFrame(int frame) override;
  double getSeekTimeOfFrame(int frame) override;
  int getFrameAtTime(double seconds) override;
  int getWidth() const override;
  int getHeight() const override;
  double getPixelAspectRatio() const override;
  double getFrameRate() const override;
  int getBitRate() const override;
  int getPixelFormat() const override;
  double getQuality() const override;
  FrameInfo getFrameInfo() override;
  bool seekToFrame(int frame, bool flushTracks) override;
  bool seekToTime(double seconds, bool flushTracks) override;
  const unsigned char* getRgbData() override;
  float* getRedPlane() override;
  float* getGreenPlane() override;
  float* getBluePlane() override;
  FrameView getFrameView() override;
  void copyFramePlanesTo(image::Image<float, 3>& picture) override;
  PlanesWriter writeFramePlanes() override;
  HeldPlanes holdFramePlanes() override;
  FrameView getSquarePixelFrameView() override;
  std::string describe() override;
  int getDecodeDelay() override { return mDecodeDelay; }
  bool isQueueEmpty() override;

 private:
  void measureFrameCount();
  void detectBidirectionalFrames();
  // A new current frame: the float planes and the square-pixel copy are out of date.
  void frameChanged();
  // The float planes of the current frame, converted when out of date.
  const image::ImageView<float, 3>& planes();
  // The planar RGB picture of the current frame converted into float planes of its size.
  void convertPlanes(const image::ImageView<float, 3>& view);
  void showFailure();
  // The packed RGB picture of the current frame, converted when out of date.
  const std::uint8_t* rgb();
  // The planar RGB picture (green, blue, red) of the current frame, converted when out of date;
  // the float planes are made from it, so that a frame asked for as planes alone is never
  // interleaved.
  const ffmpeg::Picture& planarRgb();

  ffmpeg::VideoTrack& mFfmpegTrack;
  ffmpeg::Decompressor mDecompressor;
  ffmpeg::Converter mConverter;
  image::Image<float, 3> mFrameImage;
  std::unique_ptr<image::Image<float, 3>> mSquarePixelImage;
  bool mRgbConverted = false;
  bool mPlanarConverted = false;
  bool mImageConverted = false;
  int mDecodeDelay = 0;
  bool mTimingMeasured = false;
};

}  // namespace marquelle::core::movie
