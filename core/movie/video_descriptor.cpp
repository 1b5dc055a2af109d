#include "core/movie/video_descriptor.h"

#include <boost/archive/impl/basic_xml_grammar.hpp>
#include <boost/archive/xml_archive_exception.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/diagnostics/logger.h"
#include "core/utils/file_system.h"
#include "core/xml/parser.h"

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

namespace {

// Boost's XML input archive reads the archive's closing tag in its destructor, where a file
// that ends early makes the parse throw and so ends the program. This one reads that tag in
// finish(), where a failure is an exception like any other, and never in its destructor.
class SideFileArchive : public boost::archive::xml_iarchive {
 public:
  explicit SideFileArchive(std::istream& in)
      : boost::archive::xml_iarchive(in, boost::archive::no_header) {
    init();
  }

  void finish() {
    if (!gimpl->windup(get_is())) {
      throw boost::archive::xml_archive_exception(
          boost::archive::xml_archive_exception::xml_archive_parsing_error);
    }
  }
};

void reportDamagedSideFile(const std::string& path, const std::string& why) {
  static diagnostics::Logger* const logger = diagnostics::getLogger("core.movie");
  if (!logger->isActive(diagnostics::level::Warning)) return;
  logger->beginReport(diagnostics::level::Warning)
      << "damaged side file \"" << path << "\": " << why
      << "; the values before the damage are kept";
  logger->endReport();
}

}  // namespace

void readVideoDescriptor(const std::string& path, VideoDescriptor& descriptor) {
  std::ifstream in(path, std::ios::binary);
  if (!in.good()) return;
  // A side file holds a few hundred bytes; one far larger is not one.
  constexpr std::size_t kLargest = 1 << 20;
  std::string text(kLargest + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::string damage;
  if (text.size() > kLargest) {
    text.resize(kLargest);
    damage = "larger than " + std::to_string(kLargest) + " bytes";
  } else {
    // The archive checks neither the name of the outermost element's closing tag nor that of
    // its own: the XML parser finds a renamed or mangled one, and any other damage.
    xml::Parser(nullptr).parse(text, damage);
  }
  // Read as far as the file allows, damaged or not: what was read before the damage stays, as
  // a damaged side file is no reason to refuse the images.
  std::istringstream stream(text);
  try {
    SideFileArchive archive(stream);
    archive >> boost::serialization::make_nvp("VideoDescriptor", descriptor);
    archive.finish();
  } catch (const std::exception& error) {
    if (damage.empty()) damage = error.what();
  }
  if (!damage.empty()) reportDamagedSideFile(path, damage);
}

bool writeVideoDescriptor(const std::string& path, const VideoDescriptor& descriptor) {
  try {
    utils::replaceFile(path, [&descriptor](std::ostream& out) {
      boost::archive::xml_oarchive archive(out);
      archive << boost::serialization::make_nvp("VideoDescriptor", descriptor);
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace marquelle::core::movie
