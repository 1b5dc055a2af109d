#pragma once

// The video properties of a movie: frame rate, frame size, aspect ratios and coding figures.
// A plain value, copied freely between threads. Image sequences keep it in a side file beside
// their images, written through its serialize function.

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/version.hpp>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

#include "core/exception/exception.h"

namespace marquelle::core::movie {

struct VideoDescriptor {
  double mFrameRate = 25.0;  // frames per second
  double mStartTime = 0.0;   // seconds
  int mFrameWidth = 0;       // pixels
  int mFrameHeight = 0;
  double mPixelAspectRatio = 1.0;  // width of a pixel over its height
  double mFrameAspectRatio = std::numeric_limits<double>::quiet_NaN();
  int mBitRate = 40000;          // bits per second
  int mGroupOfPicturesSize = 0;  // frames from one keyframe to the next; 0 when unknown
  int mPixelFormat = 0;          // FFmpeg pixel format of the coded frames
  double mQuality = 1.0;         // 1.0 best

  // Each member goes through a copy, so that a value the archive cannot read leaves the member
  // as it was instead of the stream's failure value. Doubles are read as text, so that what the
  // archive writes for a value that is not a number ("nan") reads back too.
  template <class Archive, class T>
  static void transfer(Archive& archive, const char* name, T& member) {
    if constexpr (std::is_same_v<T, double> && Archive::is_loading::value) {
      std::string text;
      archive& boost::serialization::make_nvp(name, text);
      member = parseDouble(text);
    } else {
      T value = member;
      archive& boost::serialization::make_nvp(name, value);
      member = value;
    }
  }
  // The number a whole text spells (also "nan" and "inf"); throws Exception otherwise.
  static double parseDouble(const std::string& text);

  template <class Archive>
  void serialize(Archive& archive, const unsigned int version) {
    exception::throwUnless(version == 1,
                           "incorrect serialization class version movie::VideoConfiguration");
    transfer(archive, "mFrameRate", mFrameRate);
    transfer(archive, "mStartTime", mStartTime);
    transfer(archive, "mFrameWidth", mFrameWidth);
    transfer(archive, "mFrameHeight", mFrameHeight);
    transfer(archive, "mPixelAspectRatio", mPixelAspectRatio);
    transfer(archive, "mFrameAspectRatio", mFrameAspectRatio);
    transfer(archive, "mBitRate", mBitRate);
    transfer(archive, "mGroupOfPicturesSize", mGroupOfPicturesSize);
    transfer(archive, "mPixelFormat", mPixelFormat);
    transfer(archive, "mQuality", mQuality);
  }
};

std::ostream& operator<<(std::ostream& stream, const VideoDescriptor& descriptor);

// Reads the descriptor from an XML side file into the given one. A file that cannot be opened
// leaves it unchanged; a damaged file (malformed or cut short anywhere, the archive's closing
// tag included), a wrong class version or a value that cannot be read ends the reading there,
// keeping what was read before, and is logged as a warning of "core.movie" naming the file.
// Never throws for the file's content.
void readVideoDescriptor(const std::string& path, VideoDescriptor& descriptor);

// Writes the descriptor as an XML side file: to a temporary file beside it, then renamed over
// the path, so that a failure never leaves a partial file. False when it could not be written.
bool writeVideoDescriptor(const std::string& path, const VideoDescriptor& descriptor);

}  // namespace marquelle::core::movie

BOOST_CLASS_VERSION(marquelle::core::movie::VideoDescriptor, 1)
