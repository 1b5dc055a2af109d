#pragma once

// The container formats of the FFmpeg build, listed at run time. Every call walks FFmpeg's format
// registry anew; callers that need a list often keep their own copy.

#include <ostream>
#include <string>
#include <vector>

namespace marquelle::core::ffmpeg {

struct FormatDescription {
  std::string name;                     // FFmpeg's short name
  std::string longName;                 // FFmpeg's long name; empty when the format has none
  std::vector<std::string> extensions;  // sorted ascending, without duplicates
};

std::ostream& operator<<(std::ostream& stream, const FormatDescription& format);

// Every demuxer in FFmpeg's order, except those whose long name mentions "audio" in any case.
std::vector<FormatDescription> getInputFormats();
// Every muxer in FFmpeg's order.
std::vector<FormatDescription> getOutputFormats();
// The muxers offered for movie files (avi, dvd, ffm, gxf, mov, mp4, mpeg, nut, vob, m4v), sorted
// by name.
std::vector<FormatDescription> getMovieFileFormats();

// A comma-separated list of extensions, sorted ascending without duplicates; empty for null.
std::vector<std::string> splitExtensions(const char* list);

}  // namespace marquelle::core::ffmpeg
