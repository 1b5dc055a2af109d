#include "core/movie/video_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace marquelle::core::movie {

std::ostream& operator<<(std::ostream& stream, const VideoDescriptor& d) {
  return stream << "VideoDescriptor(frame rate " << d.mFrameRate << ", start " << d.mStartTime
                << ", " << d.mFrameWidth << "x" << d.mFrameHeight << ", pixel aspect "
                << d.mPixelAspectRatio << ", frame aspect " << d.mFrameAspectRatio << ", bit rate "
                << d.mBitRate << ", gop " << d.mGroupOfPicturesSize << ", pixel format "
                << d.mPixelFormat << ", quality " << d.mQuality << ")";
}

double VideoDescriptor::parseDouble(const std::string& text) {
  const char* begin = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  exception::throwUnless(end != begin && end && *end == '\0',
                         "unreadable number in video descriptor");
  return value;
}

void readVideoDescriptor(const std::string& path, VideoDescriptor& descriptor) {
  std::ifstream in(path);
  if (!in.good()) return;
  try {
    boost::archive::xml_iarchive archive(in);
    archive >> boost::serialization::make_nvp("VideoDescriptor", descriptor);
  } catch (const std::exception&) {
    // A damaged side file is no reason to refuse the images: what was read before stays.
  }
}

bool writeVideoDescriptor(const std::string& path, const VideoDescriptor& descriptor) {
  // A name of its own per process and call, created exclusively; the mode follows the umask like
  // that of any other file the program writes.
  static std::atomic<unsigned> counter{0};
  const std::string temporary =
      path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  close(fd);
  bool written = false;
  try {
    std::ofstream out(temporary, std::ios::trunc);
    if (out.good()) {
      {
        boost::archive::xml_oarchive archive(out);
        archive << boost::serialization::make_nvp("VideoDescriptor", descriptor);
      }
      out.close();
      written = !out.fail();
    }
  } catch (const std::exception&) {
    written = false;
  }
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

}  // namespace marquelle::core::movie
