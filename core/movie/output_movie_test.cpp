/*
 * Checks the writer of rendered frames in its two forms: a non-empty file spec fills a directory
 * with numbered images, an empty one encodes a single movie file. Small helpers build pictures as
 * float planes or as 8-bit osg images; the tests write them into a temporary directory and read
 * them back through the osg plug-ins, the program's own readers or ffmpeg. The pictures differ
 * from top to bottom or carry a frame index, so that a flipped, sheared, lost or reordered frame
 * shows as a wrong value. Tests that read a movie file back first let its writer go out of scope.
 */
#include "core/movie/output_movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <osg/GL>
#include <osgDB/ReadFile>
#include <set>

#include "core/image/image.h"
#include "core/movie/movie_factory.h"
#include "core/movie/osg_image_conversion.h"
#include "core/movie/video_track.h"
#include "core/utils/sequence_pattern.h"
#include "testing/exception_expectations.h"
#include "testing/child_process.h"
#include "testing/file_size_limit.h"
#include "testing/frame_indices.h"
#include "testing/image_files.h"
#include "testing/indexed_movies.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::movie {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;
using FloatImage = image::Image<float, 3>;

// Bare names in a set, because directory iteration has no fixed order. Subdirectories are listed
// too, and a directory that does not exist throws.
std::set<std::string> filesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The file's pixels as packed RGB, top row first, as the sequence reader delivers them.
std::vector<unsigned char> readTopFirst(const std::string& path, int& width, int& height) {
  // A file that cannot be read or converted gives an empty vector and leaves width and height as
  // they were, so callers must check the size before they index the pixels.
  osg::ref_ptr<osg::Image> read = osgDB::readImageFile(path);
  if (!read) return {};
  ConvertedImage converted;
  std::string why;
  if (!convertImage(*read, converted, why)) return {};
  width = converted.rgb->s();
  height = converted.rgb->t();
  const unsigned char* data = converted.rgb->data();
  // Copied as one block, which holds only while the converted rows have no padding between them.
  // The cast makes the product a std::size_t, not an int.
  return std::vector<unsigned char>(data, data + static_cast<std::size_t>(width) * height * 3);
}

// Every pixel of the top row red-ish, of the bottom row blue-ish, a ramp across x.
FloatImage orientedImage(int width, int height) {
  FloatImage image(width, height);
  const auto& view = image.view();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Runs from 0 to (width - 1) / width and so stays below 1: at width 16 the last column holds
      // 15/16.
      const float ramp = static_cast<float>(x) / width;
      view.at(x, y) =
          image::Pixel<float, 3>{y == 0 ? 1.0f : 0.0f, ramp, y == height - 1 ? 1.0f : 0.0f};
    }
  }
  return image;
}

// Gives the same visible picture for either origin: topRed in the top row, bottomRed in the bottom
// row and 7 between them, with the column number in green. A row that lands one place off
// therefore shows.
osg::ref_ptr<osg::Image> rgbImage(int width, int height, osg::Image::Origin origin,
                                  unsigned char topRed, unsigned char bottomRed) {
  osg::ref_ptr<osg::Image> image = makeRgbImage(width, height, 0);
  // This only labels the data and moves no rows, so the loop below has to place each row according
  // to the origin.
  image->setOrigin(origin);
  for (int row = 0; row < height; ++row) {
    // Data row 0 is the top of the picture for TOP_LEFT, the bottom for BOTTOM_LEFT.
    const bool top = origin == osg::Image::TOP_LEFT ? row == 0 : row == height - 1;
    // With 8 rows, BOTTOM_LEFT puts topRed in data row 7 and bottomRed in data row 0; TOP_LEFT has
    // them the other way round.
    const bool bottom = origin == osg::Image::TOP_LEFT ? row == height - 1 : row == 0;
    for (int x = 0; x < width; ++x) {
      unsigned char* pixel = image->data(x, row);
      pixel[0] = top ? topRed : (bottom ? bottomRed : 7);
      pixel[1] = static_cast<unsigned char>(x);
    }
  }
  return image;
}

// Other tests here lean on these defaults: several pass only a size and expect image files named
// after "frame-%d.tif".
TEST(OutputMovieConfiguration, DefaultsAndSize) {
  const OutputMovie::Configuration defaults;
  EXPECT_EQ(20.0, defaults.mFrameRate);
  EXPECT_EQ(0, defaults.mFrameWidth);
  EXPECT_EQ(0, defaults.mFrameHeight);
  EXPECT_EQ(40000, defaults.mBitRate);
  EXPECT_EQ(0, defaults.mGroupOfPicturesSize);
  EXPECT_EQ(1, defaults.mMaxBFrames);
  EXPECT_EQ("frame-%d.tif", defaults.mFileSpec);
  const OutputMovie::Configuration sized(640, 480);
  EXPECT_EQ(640, sized.mFrameWidth);
  EXPECT_EQ(480, sized.mFrameHeight);
}

// One missing or negative dimension is enough for a refusal, in the image form and in the movie
// form alike.
TEST(OutputMovie, RefusesAConfigurationWithoutFrameSize) {
  TemporaryDirectory dir;
  for (const auto& [width, height, spec] :
       {std::tuple{0, 480, "frame-%d.tif"}, std::tuple{640, 0, "frame-%d.tif"},
        std::tuple{-1, 480, ""}, std::tuple{640, 0, ""}}) {
    OutputMovie::Configuration configuration(width, height);
    configuration.mFileSpec = spec;
    // The first character of the spec is zero only for an empty one, so movie cases get a file
    // name with an extension and image cases a directory name.
    const std::string name = dir.file(*spec ? "out" : "clip.avi");
    testing::expectThrowsMessage([&] { OutputMovie movie(name, configuration); },
                                 "frame width and height not specified in output movie config");
    // The size has to be checked before anything is created on disk.
    EXPECT_FALSE(fs::exists(name)) << name;
  }
}

// 16385 x 16384 is 268451840 pixels, just 16384 more than 2^28. Its 805355520 bytes of RGB would
// still fit in 32 bits, yet it is refused as well.
TEST(OutputMovie, RefusesAFrameSizeTooLargeToHold) {
  TemporaryDirectory dir;
  // 65536 x 65537 RGB is 12 GB, which osg's 32-bit count would wrap to 192 KB.
  for (const auto& [width, height, spec] :
       {std::tuple{65536, 65537, "frame-%d.tif"}, std::tuple{16385, 16384, "frame-%d.tif"},
        std::tuple{65536, 65537, ""}}) {
    OutputMovie::Configuration configuration(width, height);
    configuration.mFileSpec = spec;
    const std::string name = dir.file(*spec ? "out" : "clip.avi");
    testing::expectThrowsMessage([&] { OutputMovie movie(name, configuration); },
                                 "output frame of " + std::to_string(width) + " x " +
                                     std::to_string(height) +
                                     " pixels too large for output movie \"" + name + "\"");
    EXPECT_FALSE(fs::exists(name)) << name;
  }
}

// A positive frame number goes into the name as it is; zero or a negative one is replaced by the
// count of frames, this one included. Numbered frames advance the count too: 0, 5, 0 gives 1, then
// 5, then 3, because the last is the third frame written.
TEST(OutputMovie, NamesImageFilesByFrameNumberOrByCount) {
  struct Case {
    std::string spec;
    std::vector<int> frameNumbers;
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"frame-%d.tif", {0, 0}, {"frame-1.tif", "frame-2.tif"}},
      {"frame-%d.tif", {17}, {"frame-17.tif"}},
      {"frame-%d.tif", {0, 5, 0}, {"frame-1.tif", "frame-5.tif", "frame-3.tif"}},
      {"frame-%04d.png", {0}, {"frame-0001.png"}},
      {"f%03d.bmp", {-4, 250}, {"f001.bmp", "f250.bmp"}},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that files of an earlier one cannot enter the comparison.
    TemporaryDirectory dir;
    OutputMovie::Configuration configuration(8, 6);
    configuration.mFileSpec = c.spec;
    const std::string directory = dir.file("out");
    OutputMovie movie(directory, configuration);
    EXPECT_EQ(directory, movie.getFileName());
    EXPECT_EQ(c.spec, movie.getFileSpec());
    const FloatImage frame(8, 6);
    for (int number : c.frameNumbers) movie.writeImageView(frame.view(), number);
    EXPECT_EQ(c.files, filesIn(directory)) << c.spec;
    EXPECT_EQ(static_cast<int>(c.frameNumbers.size()), movie.getFramesWritten());
  }
}

// Only the paths are asked for, and no frame is written. A directory given with a trailing slash
// must not end up with two.
TEST(OutputMovie, JoinsDirectoryAndNameWithOneSeparator) {
  OutputMovie::Configuration configuration(4, 4);
  TemporaryDirectory dir;
  OutputMovie plain(dir.file("a"), configuration);
  EXPECT_EQ(dir.file("a") + "/frame-17.tif", plain.imageFilePath(17));
  OutputMovie slashed(dir.file("b") + "/", configuration);
  EXPECT_EQ(dir.file("b") + "/frame-2.tif", slashed.imageFilePath(2));
}

TEST(OutputMovie, CreatesEveryMissingLevelOfItsDirectory) {
  TemporaryDirectory dir;
  OutputMovie::Configuration configuration(4, 4);
  configuration.mFileSpec = "frame-%d.png";
  for (const char* name : {"new", "missing/child", "a/b/c/d"}) {
    SCOPED_TRACE(name);
    OutputMovie movie(dir.file(name), configuration);
    // Checked before the first frame: it is the constructor that makes the directories.
    EXPECT_TRUE(fs::is_directory(dir.file(name)));
    // The temporary image lives to the end of the full expression, so its view stays valid
    // throughout the call.
    movie.writeImageView(FloatImage(4, 4).view(), 1);
    EXPECT_TRUE(fs::is_regular_file(dir.file(name) + "/frame-1.png"));
  }
  // An existing directory is simply used.
  OutputMovie again(dir.file("new"), configuration);
}

TEST(OutputMovie, ADirectoryThatCannotBeMadeIsNamed) {
  TemporaryDirectory dir;
  OutputMovie::Configuration configuration(4, 4);
  const std::string file = dir.write("plain-file", "x");
  // The name itself, or a level above it, is a file.
  for (const std::string& name : {file, file + "/child", file + "/child/grandchild"}) {
    SCOPED_TRACE(name);
    // Only the start of the message is fixed. The system's reason follows it and varies, so the
    // test looks for this text at position 0 and does not compare the whole message.
    const std::string named = "failed to create output clip directory \"" + name + "\"";
    try {
      OutputMovie movie(name, configuration);
      ADD_FAILURE() << "no exception";
    } catch (const exception::Exception& e) {
      // Then the system's reason.
      EXPECT_EQ(0u, e.getMessage().find(named + ": ")) << e.getMessage();
    }
  }
  // The file that stood in the way must still be there, neither removed nor replaced by a
  // directory.
  EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(OutputMovie, ReportsTheFileThatNoPluginWrites) {
  TemporaryDirectory dir;
  OutputMovie::Configuration configuration(4, 4);
  configuration.mFileSpec = "frame-%d.nosuchformat";
  // The constructor accepts the unknown extension; the error comes only when a frame is written.
  OutputMovie movie(dir.file("out"), configuration);
  const FloatImage frame(4, 4);
  testing::expectThrowsMessage(
      [&] { movie.writeImageView(frame.view(), 0); },
      "failed to write image file \"" + dir.file("out") + "/frame-1.nosuchformat\"");
  // The failed frame is counted: the next one gets the next number.
  EXPECT_EQ(1, movie.getFramesWritten());
  // An osg image fails and counts in the same way as a float view: number 0 now yields 2, since
  // the failed frame before it took 1.
  testing::expectThrowsMessage(
      [&] { movie.writeFrame(makeRgbImage(4, 4, 9).get(), 0); },
      "failed to write image file \"" + dir.file("out") + "/frame-2.nosuchformat\"");
  EXPECT_EQ(2, movie.getFramesWritten());
}

// Tests run as root, whom permissions do not stop: a file-size limit stands for a full disk.
TEST(OutputMovie, AFullDiskFailsTheWriteAndLeavesNoShortFile) {
  TemporaryDirectory dir;
  for (const char* spec : {"frame-%d.tif", "frame-%d.png", "frame-%d.jpg"}) {
    SCOPED_TRACE(spec);
    OutputMovie::Configuration configuration(64, 64);
    configuration.mFileSpec = spec;
    OutputMovie movie(dir.file("out"), configuration);
    // Both writes below pass frame number 1, so they aim at this same path whatever the count has
    // reached.
    const std::string path = dir.file("out") + "/" + utils::formatString(spec, 1);
    // Noise, which no format packs into a few hundred bytes.
    osg::ref_ptr<osg::Image> noise = makeRgbImage(64, 64, 0);
    // A fixed seed gives the same noise on each run. The generator relies on unsigned arithmetic
    // wrapping round, and its bytes come from bit 16 upwards because the low bits of such a
    // generator repeat after short periods.
    unsigned state = 12345;
    for (unsigned char* byte = noise->data(); byte != noise->data() + 64 * 64 * 3; ++byte) {
      state = state * 1103515245u + 12345u;
      *byte = static_cast<unsigned char>(state >> 16);
    }
    // Below the size of one frame's file, with SIGXFSZ at its default disposition as in the
    // program, in a child process: the write fails and the process goes on.
    const testing::ChildOutcome child = testing::runInChild([&] {
      // The raw pixels take 64 x 64 x 3 = 12288 bytes, far above this limit of 1000.
      const testing::FileSizeLimit limit(1000, testing::FileSizeLimit::Signal::AtDefault);
      // The outcome leaves the child as text, either the message of the exception or a fixed
      // phrase, and the parent compares it.
      try {
        movie.writeFrame(noise.get(), 1);
      } catch (const exception::Exception& e) {
        return std::string(e.what());
      }
      return std::string("nothing thrown");
    });
    // By default SIGXFSZ ends a process, so a write that let the signal through would show here as
    // another ending.
    EXPECT_EQ("exited 0", child.ending);
    EXPECT_EQ("failed to write image file \"" + path + "\"", child.text);
    // What was written before the limit struck must be gone, or a reader of the directory would
    // take a cut-off file for a frame.
    EXPECT_FALSE(fs::exists(path));
    // With room again the same frame is written whole and reads back.
    movie.writeFrame(noise.get(), 1);
    const osg::ref_ptr<osg::Image> read = osgDB::readImageFile(path);
    ASSERT_TRUE(read.valid());
    EXPECT_EQ(64, read->s());
  }
}

TEST(OutputMovie, ConvertsFloatsToRoundedClampedBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const std::pair<float, int> cases[] = {
      {1.0f, 255},    {0.5f, 128},     {0.0f, 0},    {0.25f, 64}, {1.0f / 255, 1}, {0.998f, 254},
      {0.999f, 255},  {-0.5f, 0},      {1.5f, 255},  {-1e30f, 0}, {1e30f, 255},    {nan, 0},
      {-infinity, 0}, {infinity, 255}, {0.0019f, 0}, {0.002f, 1},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(expected, toByte(value)) << value;
}

// Values that the file then holds exactly, out-of-range ones among them.
TEST(OutputMovie, WritesViewValuesIntoTheFile) {
  TemporaryDirectory dir;
  OutputMovie::Configuration configuration(4, 1);
  configuration.mFileSpec = "v%d.png";
  OutputMovie movie(dir.file("out"), configuration);
  FloatImage frame(4, 1);
  const float values[4][3] = {{1.0f, 0.5f, 0.0f},
                              {-3.0f, 7.0f, 0.25f},
                              {0.1f, 0.2f, 0.3f},
                              {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.999f}};
  for (int x = 0; x < 4; ++x) {
    frame.view().at(x, 0) = image::Pixel<float, 3>{values[x][0], values[x][1], values[x][2]};
  }
  movie.writeImageView(frame.view(), 3);
  int width = 0, height = 0;
  const auto bytes = readTopFirst(dir.file("out/v3.png"), width, height);
  // If the file could not be read, width is still 0 and the test stops here.
  ASSERT_EQ(4, width);
  ASSERT_EQ(1, height);
  // Three bytes for each of the four pixels. The second, {-3, 7, 0.25}, is clamped to 0 and 255
  // and rounded to 64; in the third, 0.1 x 255 = 25.5 becomes 26.
  const std::vector<unsigned char> expected = {255, 128, 0, 0, 255, 64, 26, 51, 77, 0, 255, 255};
  EXPECT_EQ(expected, bytes);
}

TEST(OutputMovie, ATiffFrameOfNoiseTakesItsPixelsAndReadsBackAsWrittenHereAndThroughFfmpeg) {
  // Noise, as a rendered photograph is to a run-length coder: a frame takes its pixels and a
  // header, not more, and the file reads back byte for byte through the plug-in and through
  // ffmpeg, as other programs read the clip's frames. Values beyond 0 … 1 are clamped (NaN to
  // 0), and rows of a width that is no multiple of the runs the conversion takes come out whole.
  constexpr int kWidth = 300;
  constexpr int kHeight = 128;
  TemporaryDirectory dir;
  OutputMovie::Configuration configuration(kWidth, kHeight);
  configuration.mFileSpec = "n%d.tif";
  OutputMovie movie(dir.file("out"), configuration);
  FloatImage frame(kWidth, kHeight);
  std::vector<unsigned char> expected;
  unsigned state = 777;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        state = state * 1103515245u + 12345u;
        // Spreads 0 … 65535 over -0.25 … 1.25, so about a sixth of the values lie below 0 and
        // another sixth above 1.
        float value = static_cast<float>((state >> 16) & 0xffff) / 43690.0f - 0.25f;
        // Now and then what a render can leave: NaN, infinities, minus zero.
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -0.0f};
        // Replaces about one value in 61, with other bits of the state choosing which of the four
        // it becomes.
        if ((state >> 8) % 61 == 0) value = odd[(state >> 4) % 4];
        // The view keeps one plane per channel, while the expected bytes are interleaved RGB. Both
        // run from the top row down, so the loop order must stay y, x, channel.
        frame.view().plane(c)[y * kWidth + x] = value;
        // The expectation comes from toByte one value at a time, so the conversion of whole rows
        // has to agree with it exactly.
        expected.push_back(toByte(value));
      }
    }
  }
  movie.writeImageViewFile(frame.view(), 1);
  const std::string path = dir.file("out/n1.tif");
  // The pixels are 300 x 128 x 3 = 115200 bytes, which leaves 512 for the header and tags.
  EXPECT_LE(fs::file_size(path), expected.size() + 512u);
  int width = 0, height = 0;
  EXPECT_EQ(expected, readTopFirst(path, width, height));
  const std::string raw = dir.file("n1.rgb");
  // Raw rgb24 output has no header and no row padding, so it can be compared with the expected
  // bytes directly.
  ASSERT_TRUE(testing::runFfmpeg({"-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", raw}));
  std::ifstream file(raw, std::ios::binary);
  // The extra parentheses round the first argument keep this from being parsed as the declaration
  // of a function.
  const std::vector<unsigned char> decoded((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
  EXPECT_EQ(expected, decoded);
}

TEST(OutputMovie, KeepsTheTopRowOnTopForEveryFormat) {
  // Lossless formats only: a lossy one smears the one-row bands this checks.
  for (const std::string extension : {"png", "tif", "bmp"}) {
    TemporaryDirectory dir;
    OutputMovie::Configuration configuration(16, 8);
    configuration.mFileSpec = "o%d." + extension;
    OutputMovie movie(dir.file("out"), configuration);
    const FloatImage frame = orientedImage(16, 8);
    movie.writeImageView(frame.view(), 1);
    // The two origins get different red values, so a frame written under the other's number would
    // show as well.
    movie.writeFrame(rgbImage(16, 8, osg::Image::BOTTOM_LEFT, 200, 40).get(), 2);
    movie.writeFrame(rgbImage(16, 8, osg::Image::TOP_LEFT, 210, 30).get(), 3);

    int width = 0, height = 0;
    auto view = readTopFirst(dir.file("out/o1." + extension), width, height);
    ASSERT_EQ(16u * 8 * 3, view.size()) << extension;
    // Byte offset of the last of the 8 rows, 7 x 16 x 3 = 336.
    const std::size_t bottom = 7 * 16 * 3;
    EXPECT_EQ(255, view[0]) << extension;                          // top row red
    EXPECT_EQ(0, view[2]) << extension;                            // not blue
    EXPECT_EQ(0, view[bottom]) << extension;                       // bottom row not red
    EXPECT_EQ(255, view[bottom + 2]) << extension;                 // but blue
    // Green of the last pixel in the top row, at byte 46. The ramp holds 0.9375 there, which
    // becomes 239; a mirrored row would have 0.
    EXPECT_EQ(toByte(15.0f / 16), view[15 * 3 + 1]) << extension;  // ramp rightwards

    for (const auto& [number, top, low] : {std::tuple{2, 200, 40}, std::tuple{3, 210, 30}}) {
      const auto pixels =
          readTopFirst(dir.file("out/o" + std::to_string(number) + "." + extension), width, height);
      ASSERT_EQ(16u * 8 * 3, pixels.size()) << extension;
      EXPECT_EQ(top, pixels[0]) << extension << " frame " << number;
      EXPECT_EQ(low, pixels[bottom]) << extension << " frame " << number;
      // Green is the column number in these frames, hence 15 in the last column.
      EXPECT_EQ(15, pixels[15 * 3 + 1]) << extension << " frame " << number;
    }
  }
}

// A frame of the wrong size is refused before it is counted, unlike one whose file cannot be
// written, which uses up a number.
TEST(OutputMovie, RefusesFramesOfAnotherSize) {
  TemporaryDirectory dir;
  OutputMovie::Configuration configuration(8, 6);
  OutputMovie movie(dir.file("out"), configuration);
  const FloatImage small(8, 5);
  EXPECT_THROW(movie.writeImageView(small.view(), 1), exception::Exception);
  EXPECT_EQ(0, movie.getFramesWritten());
  // The directory exists, since the constructor made it, but the refused frame left nothing in it.
  EXPECT_TRUE(filesIn(dir.file("out")).empty());
}

// The free functions report an empty pointer as an exception, while destroyOutputMovie accepts one
// and leaves a held pointer null.
TEST(OutputMoviePointer, CreatesForwardsAndDestroys) {
  TemporaryDirectory dir;
  OutputMoviePtr movie;
  testing::expectThrowsMessage([&] { getFileName(movie); }, "no output movie");
  testing::expectThrowsMessage([&] { getFileSpec(movie); }, "no output movie");
  const FloatImage frame(4, 4);
  testing::expectThrowsMessage([&] { writeImageView(movie, frame.view(), 1); }, "no output movie");
  testing::expectThrowsMessage([&] { writeFrame(movie, makeRgbImage(4, 4, 0).get(), 1); },
                               "no output movie");

  OutputMovie::Configuration configuration(4, 4);
  configuration.mFileSpec = "p%d.png";
  createOutputMovie(movie, dir.file("out"), configuration);
  ASSERT_NE(nullptr, movie);
  EXPECT_EQ(dir.file("out"), getFileName(movie));
  EXPECT_EQ("p%d.png", getFileSpec(movie));
  writeImageView(movie, frame.view(), 0);
  writeFrame(movie, makeRgbImage(4, 4, 0).get(), 0);
  // Both frames came with number 0 and are named by count, across the two ways of writing. The
  // extra parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ((std::set<std::string>{"p1.png", "p2.png"}), filesIn(dir.file("out")));
  destroyOutputMovie(movie);
  EXPECT_EQ(nullptr, movie);
  destroyOutputMovie(movie);  // nothing held: nothing to do
}

// The index-carrying frame as float planes, top row first.
FloatImage indexedImage(int index, int width, int height) {
  const std::vector<std::uint8_t> rgb = testing::makeIndexedFrame(index, width, height);
  FloatImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Dividing by 255 loses nothing here: toByte scales back and rounds to the byte this came
      // from.
      image.view().at(x, y) =
          image::Pixel<float, 3>{pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f};
    }
  }
  return image;
}

// The index-carrying frame as an 8-bit image with the given origin.
osg::ref_ptr<osg::Image> indexedOsgImage(int index, int width, int height,
                                         osg::Image::Origin origin) {
  const std::vector<std::uint8_t> rgb = testing::makeIndexedFrame(index, width, height);
  osg::ref_ptr<osg::Image> image = makeRgbImage(width, height, 0);
  image->setOrigin(origin);
  for (int y = 0; y < height; ++y) {
    // The source runs from the top row down, so for BOTTOM_LEFT picture row 0 goes to data row
    // height - 1.
    const int row = origin == osg::Image::TOP_LEFT ? y : height - 1 - y;
    std::memcpy(image->data(0, row), &rgb[static_cast<std::size_t>(y) * width * 3], width * 3);
  }
  return image;
}

OutputMovie::Configuration movieConfiguration(int width, int height) {
  OutputMovie::Configuration configuration(width, height);
  // The empty file spec is what selects a single movie file instead of numbered images.
  configuration.mFileSpec.clear();
  configuration.mFrameRate = testing::kIndexedMovieFrameRate;
  // RenderedFramesComeBackInOrder expects key frames at multiples of this number, so the two must
  // change together.
  configuration.mGroupOfPicturesSize = 12;
  configuration.mMaxBFrames = 1;
  return configuration;
}

TEST(OutputMovieFile, RenderedFramesComeBackInOrder) {
  for (const std::string name : {"clip.avi", "clip.mp4"}) {
    TemporaryDirectory dir;
    const std::string path = dir.file(name);
    {
      // The block ends the writer's life before the file is read; no other call closes the movie.
      OutputMovie movie(path, movieConfiguration(320, 240));
      // Frame numbers play no part in a movie file: frames follow in call order.
      for (int index = 1; index <= 50; ++index) {
        // The numbers run down from 50 to 1, so a writer that went by them would return the frames
        // in reverse.
        movie.writeImageView(indexedImage(index, 320, 240).view(), 51 - index);
      }
      // The count belongs to numbered image files and stays 0 even after 50 encoded frames.
      EXPECT_EQ(0, movie.getFramesWritten());
    }
    // One file, no directory and no image files beside it.
    EXPECT_EQ((std::set<std::string>{name}), filesIn(dir.path()));
    EXPECT_EQ(testing::indicesOneTo(50), testing::decodedFrameIndices(path, 320, 240)) << name;
    const std::vector<bool> keys = testing::probeKeyFrames(path);
    // Has to stop the test on a mismatch, because the loop below indexes up to keys[47].
    ASSERT_EQ(50u, keys.size()) << name;
    // The list starts at 0, so frames 12, 24, 36 and 48 are entries 11, 23, 35 and 47.
    for (int frame = 12; frame <= 50; frame += 12) EXPECT_TRUE(keys[frame - 1]) << name << frame;
  }
}

// Bottom-up images are turned over and padded rows skipped on the way to the encoder: an upside
// down or sheared frame would carry no readable index.
TEST(OutputMovieFile, ImagesOfEitherOriginArriveUpright) {
  TemporaryDirectory dir;
  const std::string path = dir.file("images.avi");
  // 162 × 3 bytes is no multiple of 4: rows of a default-packed image would be padded.
  constexpr int kOddWidth = 162;
  {
    OutputMovie movie(path, movieConfiguration(kOddWidth, 120));
    for (int index = 1; index <= 6; ++index) {
      // Odd indices are stored bottom-up and even ones top-down, so the two origins alternate
      // within one movie.
      const auto origin = index % 2 ? osg::Image::BOTTOM_LEFT : osg::Image::TOP_LEFT;
      osg::ref_ptr<osg::Image> image = indexedOsgImage(index, kOddWidth, 120, origin);
      // Index 3 is bottom-up, which is also the origin of a new osg image, so the padded copy
      // needs no setOrigin.
      if (index == 3) {
        osg::ref_ptr<osg::Image> padded = new osg::Image;
        // Packing to 4 bytes rounds the row of 486 bytes up to 488.
        padded->allocateImage(kOddWidth, 120, 1, GL_RGB, GL_UNSIGNED_BYTE, 4);
        // Makes sure that the rows really are padded, without which this frame would test nothing
        // new.
        ASSERT_NE(padded->getRowStepInBytes(), kOddWidth * 3u);
        // The row steps of the two images differ, so a single copy of the whole block would shear
        // the picture.
        for (int row = 0; row < 120; ++row) {
          std::memcpy(padded->data(0, row), image->data(0, row), kOddWidth * 3);
        }
        image = padded;
      }
      movie.writeFrame(image.get(), 0);
    }
  }
  EXPECT_EQ(testing::indicesOneTo(6), testing::decodedFrameIndices(path, kOddWidth, 120));
}

// The indices of the frames that the program's own reader decodes, in order.
std::vector<int> indicesRead(Movie& movie) {
  std::vector<int> indices;
  VideoTrack& track = movie.getVideoTrack();
  // The limit of 1000 ends the loop should a reader never report the end; the movies here have at
  // most 50 frames.
  while (movie.decodeNextFrame() && indices.size() < 1000) {
    // Frame numbers start at 1: before the first index is stored the list is empty and the number
    // must be 1.
    EXPECT_EQ(static_cast<int>(indices.size()) + 1, track.getFrameNumber());
    indices.push_back(testing::readFrameIndex(track.getRedPlane(), track.getGreenPlane(),
                                              track.getBluePlane(), track.getWidth(),
                                              track.getHeight()));
  }
  return indices;
}

TEST(OutputMovie, WhatItWritesTheReadersReadBack) {
  TemporaryDirectory dir;
  for (const std::string name : {"clip.avi", "clip.mp4"}) {
    {
      OutputMovie movie(dir.file(name), movieConfiguration(320, 240));
      for (int index = 1; index <= 50; ++index) {
        // A movie file takes its frames in call order, so number 0 serves for all of them.
        movie.writeImageView(indexedImage(index, 320, 240).view(), 0);
      }
    }
    // The movie is opened only after the block above has destroyed its writer.
    auto movie = makeMovie(dir.file(name));
    EXPECT_EQ(50, movie->getVideoTrack().getFrameCount()) << name;
    EXPECT_EQ(testing::indicesOneTo(50), indicesRead(*movie)) << name;
  }
  OutputMovie::Configuration configuration(160, 120);
  configuration.mFileSpec = "frame-%04d.png";
  {
    OutputMovie images(dir.file("images"), configuration);
    for (int index = 1; index <= 5; ++index) {
      // Number 0 names the files by count, frame-0001.png to frame-0005.png, an unbroken run for
      // the sequence reader.
      images.writeImageView(indexedImage(index, 160, 120).view(), 0);
    }
  }
  auto sequence = makeImageSequenceMovie(dir.file("images"), "frame-%04d.png", nullptr);
  EXPECT_EQ(testing::indicesOneTo(5), indicesRead(*sequence));
}

// Covers a wrong height, a wrong width, a pixel format other than RGB and a null image. One movie
// takes all four calls, so a refusal must leave it able to answer the next.
TEST(OutputMovieFile, RefusesFramesItCannotEncode) {
  TemporaryDirectory dir;
  OutputMovie movie(dir.file("clip.avi"), movieConfiguration(64, 64));
  EXPECT_THROW(movie.writeImageView(FloatImage(64, 32).view(), 1), exception::Exception);
  EXPECT_THROW(movie.writeFrame(makeRgbImage(32, 64, 0).get(), 1), exception::Exception);
  osg::ref_ptr<osg::Image> grey = new osg::Image;
  // The size is right, so only the single-channel format can be the cause of the refusal.
  grey->allocateImage(64, 64, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1);
  EXPECT_THROW(movie.writeFrame(grey.get(), 1), exception::Exception);
  EXPECT_THROW(movie.writeFrame(nullptr, 1), exception::Exception);
}

// The output format is found from the file name while the movie is being constructed, so an
// unknown extension fails there and not at the first frame.
TEST(OutputMovieFile, OpeningErrorsPropagate) {
  TemporaryDirectory dir;
  const std::string path = dir.file("clip.nosuchformat");
  testing::expectThrowsMessage([&] { OutputMovie movie(path, movieConfiguration(64, 64)); },
                               "unable to determine output format for \"" + path + "\"");
}

}  // namespace
}  // namespace marquelle::core::movie
