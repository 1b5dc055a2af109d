#include "core/movie/image_sequence_movie.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/exception/exception.h"
#include "core/movie/osg_image_conversion.h"
#include "core/utils/path_grammar.h"

namespace marquelle::core::movie {
namespace {

// The text after the last slash, backslash or colon; "." when the path ends in a separator.
std::string lastComponent(const std::string& path) {
  const std::string::size_type separator = path.find_last_of("/\\:");
  if (separator == std::string::npos) return path;
  if (separator + 1 == path.size()) return ".";
  return path.substr(separator + 1);
}

// The pattern names files inside the directory only: the side file is written where it points.
const std::string& checkedFileSpec(const std::string& fileSpec) {
  exception::throwUnless(fileSpec.find_first_of("/\\") == std::string::npos &&
                             fileSpec.find("..") == std::string::npos,
                         "invalid image sequence file pattern \"" + fileSpec + "\"");
  return fileSpec;
}

// A directory movie of a directory that is not there is refused before anything is listed.
const std::string& existingDirectory(const std::string& directory) {
  std::error_code ignored;
  exception::throwUnless(std::filesystem::is_directory(utils::genericPath(directory), ignored),
                         "image sequence movie directory \"" +
                             utils::fileName(utils::genericPath(directory)) + "\" does not exist");
  return directory;
}

}  // namespace

ImageSequenceMovie::ImageSequenceMovie(const std::vector<std::string>& fileNames)
    : mTrack(*this, fileNames) {
  exception::throwUnless(fileNames.size() >= 2, "There must be at least 2 images in the movie");
  mDisplayName = lastComponent(fileNames.front()) + " ... " + lastComponent(fileNames.back());
}

ImageSequenceMovie::ImageSequenceMovie(const std::string& directory, const std::string& fileSpec)
    : ImageSequenceMovie(openDirectory(directory, fileSpec)) {}

ImageSequenceMovie::ImageSequenceMovie(const DirectorySource& source)
    : mTrack(*this, source.mDirectory, source.mFileSpec, source.mDescriptor),
      mFileSpec(source.mFileSpec),
      mDisplayName(lastComponent(source.mDirectory)) {}

ImageSequenceMovie::ImageSequenceMovie(const DirectorySource& source,
                                       const ImageSequenceTrack::FirstImage& first)
    : mTrack(*this, source.mDirectory, source.mFileSpec, source.mDescriptor, first),
      mFileSpec(source.mFileSpec),
      mDisplayName(lastComponent(source.mDirectory)) {}

ImageSequenceMovie::ImageSequenceMovie(const std::vector<std::string>& fileNames,
                                       const ImageSequenceTrack::FirstImage& first)
    : mTrack(*this, fileNames, first) {
  exception::throwUnless(fileNames.size() >= 2, "There must be at least 2 images in the movie");
  mDisplayName = lastComponent(fileNames.front()) + " ... " + lastComponent(fileNames.back());
}

ImageSequenceMovie::DirectorySource ImageSequenceMovie::openDirectory(const std::string& directory,
                                                                      const std::string& fileSpec) {
  // The pattern is checked before the side file it names is read.
  DirectorySource source{existingDirectory(directory), checkedFileSpec(fileSpec), {}};
  VideoDescriptor& descriptor = source.mDescriptor;
  readVideoDescriptor(sideFilePath(directory, fileSpec), descriptor);
  // Every time and frame number is derived from these two; a side file cannot make them unusable.
  const VideoDescriptor defaults;
  if (!(descriptor.mFrameRate > 0.0 && std::isfinite(descriptor.mFrameRate)))
    descriptor.mFrameRate = defaults.mFrameRate;
  if (!(descriptor.mPixelAspectRatio > 0.0 && std::isfinite(descriptor.mPixelAspectRatio)))
    descriptor.mPixelAspectRatio = defaults.mPixelAspectRatio;
  // The stored size stands for the images when none can be read, and sizes the grey frame shown
  // then: a size no image could have is ignored, and the first readable image gives the size.
  if (!isImageSizeAllowed(descriptor.mFrameWidth, descriptor.mFrameHeight, 3)) {
    descriptor.mFrameWidth = defaults.mFrameWidth;
    descriptor.mFrameHeight = defaults.mFrameHeight;
  }
  return source;
}

std::string ImageSequenceMovie::sideFilePath(const std::string& directory,
                                             const std::string& fileSpec) {
  return utils::appendPath(directory, fileSpec + ".xml");
}

std::unique_ptr<Movie> ImageSequenceMovie::clone() const {
  // The clone lists the files and reads the side file again, and takes the frame size from this
  // movie's first image rather than read it again (see ImageSequenceTrack::FirstImage).
  const ImageSequenceTrack::FirstImage first = mTrack.getFirstImage();
  if (!mFileSpec.empty()) {
    return std::unique_ptr<Movie>(
        new ImageSequenceMovie(openDirectory(mTrack.getDirectory(), mFileSpec), first));
  }
  return std::unique_ptr<Movie>(new ImageSequenceMovie(mTrack.getFileNames(), first));
}

void ImageSequenceMovie::refresh() { mTrack.refresh(); }

std::string ImageSequenceMovie::getFileName() const { return mTrack.getDirectory(); }

std::string ImageSequenceMovie::getDirectory() const { return mTrack.getDirectory(); }

std::vector<std::string> ImageSequenceMovie::getFileNames() const { return mTrack.getFileNames(); }

double ImageSequenceMovie::getDuration() { return mTrack.getDuration(); }

bool ImageSequenceMovie::seekToTime(double seconds, bool /*flushTracks*/) {
  return mTrack.seekToTime(seconds, false);
}

bool ImageSequenceMovie::seekToFrame(int frame, bool exact) {
  if (!mTrack.seekToFrame(frame, false)) return false;
  // An exact seek reaches the frame only when its file reads: the validation of a clip counts on
  // it to find the files that are no pictures.
  return mTrack.getNextFrame() != 0 && (!exact || mTrack.isCurrentFrameReadable());
}

bool ImageSequenceMovie::decodeNextFrame() { return mTrack.getNextFrame() != 0; }

std::string ImageSequenceMovie::describe() {
  return "image sequence movie: " + std::to_string(mTrack.getFrameCount()) + " images";
}

VideoDescriptor ImageSequenceMovie::getVideoDescriptor() const {
  return mTrack.getVideoDescriptor();
}

bool ImageSequenceMovie::setVideoDescriptor(const VideoDescriptor& descriptor) {
  mTrack.setVideoDescriptor(descriptor);
  if (mFileSpec.empty()) return false;
  // The track's copy holds the frame size of the first image.
  return writeVideoDescriptor(sideFilePath(mTrack.getDirectory(), mFileSpec),
                              mTrack.getVideoDescriptor());
}

double ImageSequenceMovie::getKeyframeInterval() {
  return 1.0 / mTrack.getVideoDescriptor().mFrameRate;
}

}  // namespace marquelle::core::movie
