#pragma once

// A movie file opened for reading through FFmpeg: its container format recognised from the
// file's first bytes, its stream information read, and one track made for every stream that the
// configuration asks for and whose decoder opens. The movie is positioned before its first packet;
// a SampleReader reads packets into the track queues and repositions the container.
//
// Only local files are read: a name is never taken for a network address or another protocol,
// and formats that open further inputs named in the file (playlists, concatenation lists,
// session descriptions) are refused, so a file cannot make FFmpeg read anything but itself.
//
// Opening holds the FFmpeg library mutex; afterwards the movie is used by one thread at a time
// (see Movie).

#include <string>
#include <vector>

#include "core/ffmpeg/movie.h"
#include "core/ffmpeg/track_settings.h"

extern "C" {
struct AVInputFormat;
}

namespace marquelle::core::ffmpeg {

class InputMovie : public Movie {
 public:
  // Which tracks to make: record k configures the (k+1)-th stream of its kind.
  struct Configuration {
    // Ten enabled, optional video records with 20 MiB queues; no audio or text tracks.
    static Configuration getDefault();
    // Required video records (20 MiB), optional audio (2 MiB) and text (209715 bytes) records.
    static Configuration create(int videoCount, int audioCount, int textCount);

    std::vector<TrackSettings> mVideoTracks;
    std::vector<TrackSettings> mAudioTracks;
    std::vector<TrackSettings> mTextTracks;
  };

  // Throws core::exception::Exception "Failed to open movie file \"name\": ..." when the file
  // does not exist, holds no format FFmpeg knows or a format that reads other inputs, and
  // FfmpegError when FFmpeg cannot open it or read its stream information.
  explicit InputMovie(const std::string& fileName);
  InputMovie(const std::string& fileName, const Configuration& configuration);
  // A second, independent movie on the same file with the same configuration.
  InputMovie(const InputMovie& other);
  InputMovie& operator=(const InputMovie&) = delete;
  ~InputMovie() override;

  // Reads up to the first video packet and repositions to time 0; false without a video track.
  bool rewind();

  const Configuration& getConfiguration() const { return mConfiguration; }
  const AVInputFormat* getInputFormat() const { return mInputFormat; }

  // The demuxers that open further inputs named in the files they read.
  static const std::vector<std::string>& getRefusedFormats();

 private:
  void checkExists() const;
  void open();
  void probe();
  void makeTracks();
  void close();

  std::string mPath;
  Configuration mConfiguration;
  const AVInputFormat* mInputFormat = nullptr;
};

}  // namespace marquelle::core::ffmpeg
