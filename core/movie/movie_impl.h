#pragma once

// A movie file opened through FFmpeg. It owns the input container, the packet reader with its
// thread and the video track of the first video stream. It reads and decodes on the caller's
// thread (synchronous mode), or lets its reader thread fill the track's packet queue while the
// player takes frames with the track's getNextFrame (reading mode, between startReading and
// stopReading); every seek and synchronous decode is refused while reading. Reading mode is what
// startReading and stopReading set: it lasts after the reader thread has reached the end of the
// file and ended, since the packets it queued are still the player's to take.
//
// Exact frame access: gotoFrame decodes forward up to 30 frames without seeking (up to the next
// frame for intra-only streams, such as Motion JPEG, which seek to any other), and to any frame
// further on that a seek would reach from the keyframe the present frame is reached from, as the
// container's index tells; otherwise it seeks to the keyframe before the frame (one frame earlier
// for streams with bidirectional pictures) and decodes forward.
//
// Made by the movie factories; used by one thread at a time, except clone, which any thread may
// call.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ffmpeg/input_movie.h"
#include "core/ffmpeg/sample_reader.h"
#include "core/ffmpeg/sample_reader_thread.h"
#include "core/movie/movie.h"
#include "core/movie/video_track_impl.h"

namespace marquelle::core::movie {

class MovieImpl : public Movie {
 public:
  // Takes over a movie that has at least one video track, and positions before its first frame.
  explicit MovieImpl(std::unique_ptr<ffmpeg::InputMovie> movie);
  // The same for another opening of a calibrated movie's file, which takes that movie's
  // calibration instead of measuring again (clone).
  MovieImpl(std::unique_ptr<ffmpeg::InputMovie> movie,
            const VideoTrackImpl::Calibration& calibration);
  ~MovieImpl() override;
  MovieImpl(const MovieImpl&) = delete;
  MovieImpl& operator=(const MovieImpl&) = delete;

  std::unique_ptr<Movie> clone() const override;
  void refresh() override {}
  std::string getFileName() const override;
  std::string getDirectory() const override;
  std::string getFileSpec() const override { return std::string(); }
  std::vector<std::string> getFileNames() const override { return {}; }
  std::string getDisplayName() const override;
  double getDuration() override;
  VideoTrack& getVideoTrack() override { return *mVideoTrack; }
  const VideoTrack& getVideoTrack() const override { return *mVideoTrack; }
  bool seekToTime(double seconds, bool flushTracks) override;
  bool seekToFrame(int frame, bool exact) override;
  bool advanceToFrame(int frame) override;
  bool gotoFrame(int frame) override;
  int getKeyframeSpacing() override { return 30; }
  bool decodeNextFrame() override;
  bool isImageSequence() const override { return false; }
  std::string describe() override;
  VideoDescriptor getVideoDescriptor() const override;
  bool setVideoDescriptor(const VideoDescriptor&) override { return false; }
  double getKeyframeInterval() override;
  void startReading() override;
  void stopReading() override;
  bool isReading() override;
  void flush() override;
  void disableThreadCheck() override {}

  // Seeks made by the container since the movie opened, so that tests can tell a forward decode
  // from a seek.
  int getSeekCount() const { return mSeekCount; }

 private:
  void refuseWhileReading();
  // Whether a seek to the frame would start from the keyframe that one to the present frame
  // starts from (false where the container indexes no keyframes).
  bool reachedFromSameKeyframe(int current, int frame) const;
  bool readFrame();

  std::unique_ptr<ffmpeg::InputMovie> mInputMovie;
  ffmpeg::SampleReader mReader;
  ffmpeg::SampleReaderThread mReaderThread;
  std::unique_ptr<VideoTrackImpl> mVideoTrack;
  // Settled at construction and never changed, so that clone may read it from any thread.
  VideoTrackImpl::Calibration mCalibration;
  mutable std::mutex mCloneMutex;
  int mSeekCount = 0;
  // Between startReading and stopReading; read by a player thread while its owner waits.
  std::atomic<bool> mReading{false};
};

}  // namespace marquelle::core::movie
