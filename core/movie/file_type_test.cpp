/*
 * Checks how file names map to image types and what the type lists hold. typeOf walks the readable
 * types in table order and gives the first match, and namesOf reduces a list to its names so that
 * a whole table compares in one expectation. The image tables are compared entry by entry, order
 * included. The movie lists depend on the FFmpeg build, so they are probed for sorting, a few
 * known names and relative size.
 */
#include "core/movie/file_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace marquelle::core::movie {
namespace {

using Strings = std::vector<std::string>;

// The name of the image type that accepts the file, or "" when none does.
std::string typeOf(const std::string& fileName) {
  // The loop keeps the returned list alive until it ends, and the name is copied into the result.
  for (const auto& type : getSupportedImageTypes())
    if (type.matches(fileName)) return type.name;
  return "";
}

std::vector<std::string> namesOf(const std::vector<FileType>& types) {
  Strings names;
  for (const auto& t : types) names.push_back(t.name);
  return names;
}

TEST(FileType, MatchesByTheExtensionOfTheLastComponent) {
  // The extension is what follows the last dot of the last component: "frame.png.bak" yields bak
  // and "dir.png\\name" yields none, so both give "", while ".png" counts as an extension without
  // a stem.
  struct Case {
    const char* fileName;
    const char* type;
  } cases[] = {
      {"shot.0001.TIF", "tiff"},
      {"a/b/frame.tiff", "tiff"},
      {"IMG_0042.JPG", "jpeg"},
      {"x.jpeg", "jpeg"},
      {"c:\\clips\\take.Png", "png"},
      {"scan.pgm", "pnm"},
      {"layer.inta", "rgb"},
      {".png", "png"},
      {"x.", ""},
      {"x", ""},
      {"", ""},
      {".", ""},
      {"noextension/dir.png/name", ""},
      {"dir.png\\name", ""},
      {"clip.jp2", ""},
      {"clip.jpc", ""},
      {"notes.txt", ""},
      {"frame.png.bak", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.type, typeOf(c.fileName)) << c.fileName;
}

TEST(FileType, ConstructsFromCStringsAndDescribesItself) {
  const char* extensions[] = {"bmp", nullptr};
  FileType bitmap("bmp", "Windows bitmap", extensions);
  EXPECT_EQ("bmp: Windows bitmap: bmp ", bitmap.describe());
  std::ostringstream out;
  out << bitmap;
  EXPECT_EQ(bitmap.describe(), out.str());

  FileType empty(nullptr, nullptr, nullptr);
  EXPECT_EQ("", empty.name);
  EXPECT_EQ("", empty.description);
  EXPECT_TRUE(empty.extensions.empty());
  EXPECT_FALSE(empty.matches("a.bmp"));
  // With every field empty, the two separators are what remains.
  EXPECT_EQ(": : ", FileType().describe());
}

TEST(ImageTypes, TablesAndTheirFilters) {
  EXPECT_EQ(
      (Strings{"bmp", "dds", "gif", "hdr", "jpeg", "pic", "png", "pnm", "rgb", "tga", "tiff"}),
      namesOf(getSupportedImageTypes()));
  EXPECT_EQ((Strings{"bmp", "dds", "hdr", "jpeg", "png", "pnm", "rgb", "tiff"}),
            namesOf(getWritableImageTypes()));
  EXPECT_EQ((Strings{"bmp", "dds", "hdr", "jpeg", "jpg", "png", "pnm", "ppm", "pgm", "pbm", "rgb",
                     "sgi", "rgba", "int", "inta", "bw", "tiff", "tif"}),
            getSupportedImageExtensions());
  // Six of the 18 writable extensions drop out, which leaves 12, and each writable type keeps at
  // least one.
  EXPECT_EQ((Strings{"bmp", "dds", "hdr", "jpeg", "jpg", "png", "pnm", "rgb", "sgi", "int", "tiff",
                     "tif"}),
            getImageFileFilters());
}

TEST(ImageTypes, DescriptionsNameTheFormatNotItsVendor) {
  Strings descriptions;
  for (const auto& type : getSupportedImageTypes()) descriptions.push_back(type.description);
  EXPECT_EQ((Strings{"BMP image", "DDS image", "GIF image", "High Dynamic Range image",
                     "Jpeg image", "PIC image", "Portable Network Graphics", "PNM image",
                     "RGB image", "TGA image", "TIFF image"}),
            descriptions);
}

TEST(MovieTypes, ComeFromFfmpegsFormatLists) {
  const auto movies = getSupportedMovieTypes();
  const Strings names = namesOf(movies);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  const auto mp4 = std::find(names.begin(), names.end(), "mp4");
  // Stops the test here when mp4 is missing, as the offset below would then index past the end of
  // movies. The names run parallel to movies, so a position in one fits the other.
  ASSERT_NE(names.end(), mp4);
  const FileType& type = movies[mp4 - names.begin()];
  EXPECT_FALSE(type.description.empty());
  EXPECT_TRUE(type.matches("holiday.MP4"));
  EXPECT_FALSE(type.matches("holiday.avi"));

  const Strings inputs = namesOf(getMovieInputTypes());
  EXPECT_NE(inputs.end(), std::find(inputs.begin(), inputs.end(), "mpeg"));
  const Strings outputs = namesOf(getMovieOutputTypes());
  EXPECT_NE(outputs.end(), std::find(outputs.begin(), outputs.end(), "mpegts"));
  // The offered movie types must be fewer than the formats FFmpeg can write.
  EXPECT_GT(outputs.size(), names.size());
}

}  // namespace
}  // namespace marquelle::core::movie
