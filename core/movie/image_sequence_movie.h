#pragma once

// A movie made of numbered image files: every image of a directory that matches a numbered-file
// pattern (a directory movie), or an explicit list of image files (a list movie). Image files
// carry no frame rate, so a directory movie keeps its video properties in an XML side file beside
// its images, named after the pattern with ".xml" appended.
//
// Used by one thread at a time; the track enforces it until disableThreadCheck. The side file is
// read and written on the calling thread.

#include <memory>
#include <string>
#include <vector>

#include "core/movie/image_sequence_track.h"
#include "core/movie/movie.h"

namespace marquelle::core::movie {

class ImageSequenceMovie : public Movie {
 public:
  // A list movie; throws "There must be at least 2 images in the movie" for fewer names.
  explicit ImageSequenceMovie(const std::vector<std::string>& fileNames);
  // A directory movie; reads the side file. A pattern holding a path separator or ".." is refused.
  ImageSequenceMovie(const std::string& directory, const std::string& fileSpec);

  // The side file of a directory sequence.
  static std::string sideFilePath(const std::string& directory, const std::string& fileSpec);

  std::unique_ptr<Movie> clone() const override;
  void refresh() override;
  std::string getFileName() const override;
  std::string getDirectory() const override;
  std::string getFileSpec() const override { return mFileSpec; }
  std::vector<std::string> getFileNames() const override;
  std::string getDisplayName() const override { return mDisplayName; }
  double getDuration() override;
  VideoTrack& getVideoTrack() override { return mTrack; }
  const VideoTrack& getVideoTrack() const override { return mTrack; }
  bool seekToTime(double seconds, bool flushTracks) override;
  bool seekToFrame(int frame, bool exact) override;
  // Both reach a frame whose file does not read, which shows the placeholder.
  bool advanceToFrame(int frame) override { return seekToFrame(frame, false); }
  bool gotoFrame(int frame) override { return seekToFrame(frame, false); }
  int getKeyframeSpacing() override { return 1; }
  bool decodeNextFrame() override;
  bool isImageSequence() const override { return true; }
  std::string describe() override;
  VideoDescriptor getVideoDescriptor() const override;
  // Stores the descriptor in the track and, for a directory movie, writes the side file; false
  // when the side file could not be written, and always for a list movie, which has none.
  bool setVideoDescriptor(const VideoDescriptor& descriptor) override;
  double getKeyframeInterval() override;
  void startReading() override {}
  void stopReading() override {}
  bool isReading() override { return false; }
  void flush() override {}
  void disableThreadCheck() override { mTrack.disableThreadCheck(); }

 private:
  // A directory movie's directory and pattern, checked, and the video properties of its side file.
  struct DirectorySource {
    std::string mDirectory;
    std::string mFileSpec;
    VideoDescriptor mDescriptor;
  };
  static DirectorySource openDirectory(const std::string& directory, const std::string& fileSpec);
  explicit ImageSequenceMovie(const DirectorySource& source);
  // Clones: with the source's first image.
  ImageSequenceMovie(const DirectorySource& source, const ImageSequenceTrack::FirstImage& first);
  ImageSequenceMovie(const std::vector<std::string>& fileNames,
                     const ImageSequenceTrack::FirstImage& first);

  // Mutable so that clone, a const operation, can list the track's files under its lock.
  mutable ImageSequenceTrack mTrack;
  std::string mFileSpec;
  std::string mDisplayName;
};

}  // namespace marquelle::core::movie
