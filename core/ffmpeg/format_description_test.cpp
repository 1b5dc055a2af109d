/*
 * Checks the format lists against the FFmpeg build that the tests run with, so most expectations
 * name a few well-known formats or a property that each entry must have, not whole lists.
 * Splitting and printing are checked on fixed input.
 */
#include "core/ffmpeg/format_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace marquelle::core::ffmpeg {
namespace {

using Strings = std::vector<std::string>;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The pointer leads into the given vector, so the list must be kept in a variable for as long as
// the result is used. Null means that no entry has exactly this name.
const FormatDescription* find(const std::vector<FormatDescription>& formats,
                              const std::string& name) {
  for (const auto& f : formats)
    if (f.name == name) return &f;
  return nullptr;
}

TEST(SplitExtensions, SortsAndDropsRepeats) {
  EXPECT_EQ((Strings{"mpeg", "mpg"}), splitExtensions("mpg,mpeg"));
  // Covers order and repetition in one input: the second b disappears and a moves to the front.
  EXPECT_EQ((Strings{"a", "b"}), splitExtensions("b,a,b"));
  EXPECT_EQ((Strings{"mp4"}), splitExtensions("mp4"));
  EXPECT_EQ(Strings{}, splitExtensions(nullptr));
  EXPECT_EQ(Strings{}, splitExtensions(""));
}

TEST(FormatLists, InputFormatsLeaveOutAudioFormats) {
  const auto formats = getInputFormats();
  // An empty list would pass the loop below without checking anything.
  ASSERT_FALSE(formats.empty());
  for (const auto& f : formats)
    EXPECT_EQ(std::string::npos, lower(f.longName).find("audio")) << f.longName;
  // A demuxer that serves several formats carries all their names in one string, and find compares
  // the whole of it.
  EXPECT_NE(nullptr, find(formats, "mov,mp4,m4a,3gp,3g2,mj2"));
  // The rule leaves out AVI too, whose long name spells out "Audio Video Interleaved".
  EXPECT_EQ(nullptr, find(formats, "avi"));
  EXPECT_NE(nullptr, find(formats, "image2"));
  // "WAV / WAVE (Waveform Audio)" names audio with a capital letter.
  EXPECT_EQ(nullptr, find(formats, "wav"));
}

TEST(FormatLists, OutputFormatsCarryTheirSortedExtensions) {
  const auto formats = getOutputFormats();
  const FormatDescription* mpeg = find(formats, "mpeg");
  // Stops the test here when the muxer is missing, before the pointer is used.
  ASSERT_NE(nullptr, mpeg);
  EXPECT_EQ((Strings{"mpeg", "mpg"}), mpeg->extensions);
  EXPECT_FALSE(mpeg->longName.empty());
  EXPECT_NE(nullptr, find(formats, "mpegts"));
  for (const auto& f : formats)
    EXPECT_TRUE(std::is_sorted(f.extensions.begin(), f.extensions.end())) << f.name;
}

TEST(FormatLists, MovieFileFormatsAreTheChosenMuxersByName) {
  const auto formats = getMovieFileFormats();
  const std::set<std::string> chosen = {"avi", "dvd",  "ffm", "gxf", "mov",
                                        "mp4", "mpeg", "nut", "vob", "m4v"};
  // Ten names are chosen but eight suffice, which leaves room for a build without some of the
  // muxers. The six that must be present are named below.
  ASSERT_GE(formats.size(), 8u);
  for (const auto& f : formats) EXPECT_TRUE(chosen.count(f.name)) << f.name;
  EXPECT_TRUE(std::is_sorted(
      formats.begin(), formats.end(),
      [](const FormatDescription& a, const FormatDescription& b) { return a.name < b.name; }));
  for (const char* name : {"avi", "m4v", "mov", "mp4", "mpeg", "nut"})
    EXPECT_NE(nullptr, find(formats, name)) << name;
  // This muxer is in the full output list, as the test above shows, so its absence here comes from
  // the filter.
  EXPECT_EQ(nullptr, find(formats, "mpegts"));
  EXPECT_EQ((Strings{"avi"}), find(formats, "avi")->extensions);
}

TEST(FormatLists, PrintsNameLongNameAndExtensions) {
  std::ostringstream out;
  out << FormatDescription{"mpeg", "MPEG-1 Systems / MPEG program stream", {"mpeg", "mpg"}};
  // Each extension brings its own leading space, so the line ends without a trailing one.
  EXPECT_EQ("mpeg: MPEG-1 Systems / MPEG program stream: mpeg mpg", out.str());
}

}  // namespace
}  // namespace marquelle::core::ffmpeg
