#pragma once

// An FFmpeg container with the tracks made for its streams: the common base of the input movie
// and the output movie. The movie owns its tracks; the stream map points into the track lists,
// one entry per stream of the container (null where no track was made).
//
// Used by one thread at a time, its owner; only the track packet queues are shared with the
// packet-reader thread (see MovieTrack). interruptAllTracks and flushAllTracks may run while the
// reader reads.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/ffmpeg/movie_track.h"
#include "core/ffmpeg/video_parameters.h"

extern "C" {
struct AVFormatContext;
}

namespace marquelle::core::ffmpeg {

class Movie {
 public:
  using VideoTrackList = std::vector<std::unique_ptr<VideoTrack>>;
  using AudioTrackList = std::vector<std::unique_ptr<AudioTrack>>;
  using TextTrackList = std::vector<std::unique_ptr<TextTrack>>;

  Movie() = default;
  explicit Movie(const std::string& fileName) : mFileName(fileName) {}
  virtual ~Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  virtual VideoTrackList& getVideoTracks() { return mVideoTrackList; }
  virtual const VideoTrackList& getVideoTracks() const { return mVideoTrackList; }
  virtual AudioTrackList& getAudioTracks() { return mAudioTrackList; }
  virtual const AudioTrackList& getAudioTracks() const { return mAudioTrackList; }
  virtual TextTrackList& getTextTracks() { return mTextTrackList; }
  virtual const TextTrackList& getTextTracks() const { return mTextTrackList; }
  // The container, its stream and track counts, then one line per track.
  virtual std::ostream& describe(std::ostream& stream);

  std::string getFileName() const { return mFileName; }
  AVFormatContext* getFormatContext() const { return mFormatContext; }
  double getDuration() const;  // seconds
  int getBitRate() const;
  int getStreamCount() const { return static_cast<int>(mStreamTracks.size()); }
  double getStartTime() const;  // seconds; 0 when unset
  std::vector<int> getSupportedPixelFormats() const;
  VideoParameters getVideoParameters() const;
  // Microseconds since 1970 from the container's creation-time tag; 0 without one.
  std::int64_t getCreationTime() const;

  // Throws "Invalid track index -1" for a negative index; null past the last stream.
  MovieTrack* getTrackForStream(int streamIndex) const;
  // Every track in stream order.
  void doAllTracks(const std::function<void(MovieTrack&)>& function);
  void reopenAllCodecs();
  void flushAllTracks();
  void seekAllTracks(double seconds);
  void interruptAllTracks();
  void endAllTracks();

 protected:
  // Deletes the tracks and empties the stream map.
  void deleteTracks();

  std::string mFileName;
  VideoTrackList mVideoTrackList;
  AudioTrackList mAudioTrackList;
  TextTrackList mTextTrackList;
  std::vector<MovieTrack*> mStreamTracks;
  AVFormatContext* mFormatContext = nullptr;
};

}  // namespace marquelle::core::ffmpeg
