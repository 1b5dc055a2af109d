/*
 * Copies the entries of FFmpeg's demuxer and muxer registries into FormatDescription values that
 * own their strings. Both listing functions walk a registry to its end and pass the extension
 * lists through splitExtensions. The movie file list is built from the complete muxer list by
 * filtering on the name and sorting.
 */
#include "core/ffmpeg/format_description.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/ffmpeg/library_guard.h"
#include "core/utils/string_utils.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace marquelle::core::ffmpeg {
namespace {

const LibraryGuard formatDescriptionLibraryGuard;

// FFmpeg leaves absent texts null, and building a std::string from null is undefined.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

bool mentionsAudio(const std::string& longName) {
  std::string lower(longName);
  // The character is taken as unsigned because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("audio") != std::string::npos;
}

}  // namespace

std::ostream& operator<<(std::ostream& stream, const FormatDescription& format) {
  stream << format.name << ": " << format.longName << ":";
  for (const auto& extension : format.extensions) stream << ' ' << extension;
  return stream;
}

std::vector<std::string> splitExtensions(const char* list) {
  if (!list) return {};
  // The set both sorts and removes repeats, so "b,a,b" becomes a, b. Empty pieces, as between two
  // adjacent commas, are dropped.
  std::set<std::string> sorted;
  for (const auto& piece : utils::split(list, ","))
    if (!piece.empty()) sorted.insert(piece);
  return {sorted.begin(), sorted.end()};
}

std::vector<FormatDescription> getInputFormats() {
  std::vector<FormatDescription> formats;
  // The iteration state belongs to FFmpeg and must start as null; a null format marks the end.
  void* state = nullptr;
  while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
    const std::string longName = text(format->long_name);
    // The test is on the long name alone, so a video container whose long name contains the word
    // is left out as well.
    if (mentionsAudio(longName)) continue;
    formats.push_back({text(format->name), longName, splitExtensions(format->extensions)});
  }
  return formats;
}

std::vector<FormatDescription> getOutputFormats() {
  std::vector<FormatDescription> formats;
  void* state = nullptr;
  while (const AVOutputFormat* format = av_muxer_iterate(&state))
    formats.push_back(
        {text(format->name), text(format->long_name), splitExtensions(format->extensions)});
  return formats;
}

std::vector<FormatDescription> getMovieFileFormats() {
  // Names must match exactly. One that the FFmpeg build does not offer is simply missing from the
  // result.
  static const std::set<std::string> movieFormats = {"avi", "dvd",  "ffm", "gxf", "mov",
                                                     "mp4", "mpeg", "nut", "vob", "m4v"};
  std::vector<FormatDescription> formats = getOutputFormats();
  formats.erase(
      std::remove_if(formats.begin(), formats.end(),
                     [](const FormatDescription& f) { return !movieFormats.count(f.name); }),
      formats.end());
  std::stable_sort(
      formats.begin(), formats.end(),
      [](const FormatDescription& a, const FormatDescription& b) { return a.name < b.name; });
  return formats;
}

}  // namespace marquelle::core::ffmpeg
