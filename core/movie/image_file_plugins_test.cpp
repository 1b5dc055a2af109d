#include "core/movie/image_file_plugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <osg/GL>
#include <osg/Image>
#include <osg/Notify>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <zlib.h>

#include "core/diagnostics/handler.h"
#include "core/diagnostics/logger.h"
#include "core/diagnostics/logger_configuration.h"
#include "core/movie/image_file_mutex.h"
#include "core/movie/image_sequence_movie.h"
#include "core/movie/osg_image_conversion.h"
#include "core/movie/output_movie.h"
#include "core/movie/video_track.h"
#include "core/utils/sequence_pattern.h"
#include "testing/captured_log.h"
#include "testing/image_files.h"
#include "testing/nodal_clip.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::movie {
namespace {

using testing::TemporaryDirectory;

std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::in | std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The image as the scene-graph reader gives it, read the way every read was made before the
// plug-ins ran on several threads: one at a time, under the lock.
osg::ref_ptr<osg::Image> readUnderTheLock(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(imageFileMutex());
  return osgDB::readImageFile(path, osgDB::Registry::instance()->getOptions());
}

// Null images match each other; others match in shape, layout and every byte.
::testing::AssertionResult sameImage(const osg::Image* expected, const osg::Image* actual) {
  if (expected == nullptr || actual == nullptr) {
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (expected ? "no image read" : "an image read");
  }
  if (expected->s() != actual->s() || expected->t() != actual->t() ||
      expected->getPixelFormat() != actual->getPixelFormat() ||
      expected->getDataType() != actual->getDataType() ||
      expected->getOrigin() != actual->getOrigin() ||
      expected->getTotalSizeInBytes() != actual->getTotalSizeInBytes())
    return ::testing::AssertionFailure() << "shape or layout differs";
  if (std::memcmp(expected->data(), actual->data(), expected->getTotalSizeInBytes()) != 0)
    return ::testing::AssertionFailure() << "pixels differ";
  return ::testing::AssertionSuccess();
}

// width × height × channels values that differ from pixel to pixel and file to file.
std::vector<std::uint16_t> pattern(int width, int height, int channels, int bits, int seed) {
  std::vector<std::uint16_t> values;
  const int top = bits == 8 ? 255 : 65535;
  for (int i = 0; i < width * height * channels; ++i)
    values.push_back(static_cast<std::uint16_t>((i * 7919 + seed * 104729 + i * i) % (top + 1)));
  return values;
}

struct Kind {
  const char* mExtension;
  int mChannels;
  int mBits;
};

// Every kind of file the tests write through the plug-ins, a palette PNG that ffmpeg makes and
// a frame of the synthetic clip written by libpng: their paths in dir.
std::vector<std::string> writeEveryKind(const TemporaryDirectory& dir) {
  static const Kind kinds[] = {
      {"png", 1, 8}, {"png", 2, 8}, {"png", 3, 8}, {"png", 4, 8},  {"png", 1, 16},
      {"png", 2, 16}, {"png", 3, 16}, {"png", 4, 16}, {"tif", 1, 8}, {"tif", 3, 8},
      {"tif", 4, 8}, {"tif", 3, 16}, {"jpg", 1, 8},  {"jpg", 3, 8}};
  std::vector<std::string> paths;
  int seed = 0;
  for (const Kind& kind : kinds) {
    const std::string path = dir.file("kind" + std::to_string(seed) + "-" +
                                      std::to_string(kind.mChannels) + "x" +
                                      std::to_string(kind.mBits) + "." + kind.mExtension);
    EXPECT_TRUE(testing::writeImageFile(path, 37, 23, kind.mChannels, kind.mBits,
                                        pattern(37, 23, kind.mChannels, kind.mBits, seed)))
        << path;
    paths.push_back(path);
    ++seed;
  }
  const std::string palette = dir.file("palette.png");
  EXPECT_TRUE(testing::runFfmpeg({"-i", paths[2], "-pix_fmt", "pal8", palette}));
  paths.push_back(palette);
  const testing::NodalClipSpec spec =
      testing::makeSteadyClip(48, 32, 1, testing::NodalPose{}, 0.0, 0.0, 0.0);
  std::vector<std::string> clip = testing::writeClip(spec, dir.path().string(), "clip");
  paths.insert(paths.end(), clip.begin(), clip.end());
  return paths;
}

bool isPng(const std::string& path) { return path.size() > 4 && path.substr(path.size() - 4) == ".png"; }

TEST(ImageFilePlugins, ReadEveryKindOfFileAsTheSceneGraphReaderDoes) {
  TemporaryDirectory dir;
  for (const std::string& path : writeEveryKind(dir)) {
    SCOPED_TRACE(path);
    // The PNG files take the way that runs beside other reads.
    if (isPng(path)) {
      EXPECT_TRUE(plainPngFile(fileBytes(path)));
    }
    const osg::ref_ptr<osg::Image> expected = readUnderTheLock(path);
    ASSERT_TRUE(expected.valid());
    EXPECT_TRUE(sameImage(expected.get(), readImageFile(path).get()));
  }
  EXPECT_EQ(nullptr, readImageFile(dir.file("missing.png")));
  EXPECT_EQ(nullptr, readImageFile(dir.write("text.png", "not an image at all")));
  EXPECT_EQ(nullptr, readImageFile(dir.write("text.nosuchformat", "not an image at all")));
}

// Every kind of file read as RGB rows gives the picture the conversion makes of the plug-in's
// image, whether the rows go into fresh memory or into an RGB image of the file's size (which
// then is the image given); an image of another size or kind is left alone.
TEST(ImageFilePlugins, RgbRowsAreTheConversionsPictureInFreshOrGivenMemory) {
  TemporaryDirectory dir;
  int rgbRows = 0;
  for (const std::string& path : writeEveryKind(dir)) {
    SCOPED_TRACE(path);
    ConvertedImage expected;
    std::string why;
    const osg::ref_ptr<osg::Image> plain = readUnderTheLock(path);
    ASSERT_TRUE(plain.valid());
    ASSERT_TRUE(convertImage(*plain, expected, why)) << why;
    const std::size_t bytes = expected.rgb->getTotalSizeInBytes();
    const osg::ref_ptr<osg::Image> same = makeRgbImage(expected.rgb->s(), expected.rgb->t(), 7);
    const osg::ref_ptr<osg::Image> wider =
        makeRgbImage(expected.rgb->s() + 1, expected.rgb->t(), 7);
    for (osg::Image* into : {static_cast<osg::Image*>(nullptr), same.get(), wider.get()}) {
      SCOPED_TRACE(into == nullptr ? "fresh" : into == same.get() ? "same size" : "wider");
      const ReadImage read = readImageFileOrRgbRows(path, into);
      ASSERT_TRUE(read.mImage.valid());
      ConvertedImage converted;
      if (read.mRgbRows) {
        converted.rgb = read.mImage;
        ++rgbRows;
      } else {
        EXPECT_TRUE(sameImage(plain.get(), read.mImage.get()));
        ASSERT_TRUE(convertImage(*read.mImage, converted, why)) << why;
      }
      ASSERT_EQ(bytes, converted.rgb->getTotalSizeInBytes());
      EXPECT_EQ(0, std::memcmp(expected.rgb->data(), converted.rgb->data(), bytes));
      if (into == same.get() && read.mRgbRows) {
        EXPECT_EQ(same.get(), read.mImage.get());
      }
      if (into == wider.get()) {
        EXPECT_NE(wider.get(), read.mImage.get());
        const unsigned char* kept = wider->data();
        EXPECT_TRUE(std::all_of(kept, kept + wider->getTotalSizeInBytes(),
                                [](unsigned char b) { return b == 7; }));
      }
    }
  }
  // The 8-bit RGB PNG file, the clip's frame and the colour JPEG file take the way without the
  // plug-in.
  EXPECT_EQ(3 * 3, rgbRows);
  EXPECT_EQ(nullptr, readImageFileOrRgbRows(dir.file("missing.png"), nullptr).mImage);
}

// The JPEG file with an Exif block after its start that gives the orientation, its numbers in
// either byte order.
std::string withExifOrientation(const std::string& jpeg, int orientation, bool littleEndian) {
  auto number = [&](std::uint32_t value, int size) {
    std::string bytes;
    for (int k = 0; k < size; ++k) {
      const int shift = 8 * (littleEndian ? k : size - 1 - k);
      bytes.push_back(static_cast<char>(value >> shift));
    }
    return bytes;
  };
  // The directory: one entry, the orientation (tag 0x0112, a short), then no next directory.
  const std::string tiff = std::string(littleEndian ? "II" : "MM") + number(42, 2) +
                           number(8, 4) + number(1, 2) + number(0x0112, 2) + number(3, 2) +
                           number(1, 4) + number(static_cast<std::uint32_t>(orientation), 2) +
                           number(0, 2) + number(0, 4);
  const std::string block = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = block.size() + 2;
  return jpeg.substr(0, 2) + "\xff\xe1" + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xff) + block + jpeg.substr(2);
}

// The JPEG reader turns and mirrors a picture as its Exif orientation says, as the scene-graph
// reader does, grey and colour, as the plug-in's image and as RGB rows.
TEST(ImageFilePlugins, AJpegFileTurnsAsItsExifOrientationSaysAsTheSceneGraphReaderTurnsIt) {
  TemporaryDirectory dir;
  for (const int channels : {1, 3}) {
    const std::string source = dir.file("upright" + std::to_string(channels) + ".jpg");
    ASSERT_TRUE(testing::writeImageFile(source, 37, 23, channels, 8,
                                        pattern(37, 23, channels, 8, channels)));
    const std::string upright = fileBytes(source);
    for (int orientation = 1; orientation <= 8; ++orientation) {
      for (const bool little : {false, true}) {
        SCOPED_TRACE(std::to_string(channels) + " channels, orientation " +
                     std::to_string(orientation) + (little ? ", little-endian" : ", big-endian"));
        const std::string path =
            dir.write("turned.jpg", withExifOrientation(upright, orientation, little));
        const osg::ref_ptr<osg::Image> expected = readUnderTheLock(path);
        ASSERT_TRUE(expected.valid());
        EXPECT_EQ(orientation >= 5 ? 23 : 37, expected->s());
        EXPECT_TRUE(sameImage(expected.get(), readImageFile(path).get()));
        ConvertedImage rows;
        std::string why;
        ASSERT_TRUE(convertImage(*expected, rows, why)) << why;
        const ReadImage read = readImageFileOrRgbRows(path, nullptr);
        ASSERT_TRUE(read.mImage.valid());
        ConvertedImage converted;
        if (read.mRgbRows) {
          converted.rgb = read.mImage;
        } else {
          ASSERT_TRUE(convertImage(*read.mImage, converted, why)) << why;
        }
        EXPECT_EQ(channels == 3, read.mRgbRows);
        ASSERT_EQ(rows.rgb->getTotalSizeInBytes(), converted.rgb->getTotalSizeInBytes());
        EXPECT_EQ(0, std::memcmp(rows.rgb->data(), converted.rgb->data(),
                                 rows.rgb->getTotalSizeInBytes()));
      }
    }
  }
}

// Damaged JPEG files read as no image, whichever way they are read, and leave nothing allocated
// behind (the scene-graph reader kept the pixels of a file whose decode failed, and gave the
// part of a cut file that decoded with grey below it); the image sequence names each one.
TEST(ImageFilePlugins, DamagedJpegFilesReadAsNoImageAndLeaveNothingBehind) {
  const testing::CapturedLog logged("core.movie", diagnostics::level::Error);
  TemporaryDirectory dir;
  const std::string source = dir.file("good.jpg");
  ASSERT_TRUE(testing::runFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", "-q:v", "2", source}));
  const std::string good = fileBytes(source);
  // The picture's coded data follow the scan's header (the marker ff da and its length).
  const std::size_t header = good.find("\xff\xda");
  ASSERT_NE(std::string::npos, header);
  const std::size_t scan =
      header + 2 + (static_cast<unsigned char>(good[header + 2]) << 8) +
      static_cast<unsigned char>(good[header + 3]);
  ASSERT_LT(scan + 120, good.size());
  std::string marked = good;
  marked.replace(scan + 40, 16, 16, '\xff');
  const std::vector<std::string> damaged = {
      dir.write("marked.jpg", marked),                     // libjpeg fails half way
      dir.write("cut.jpg", good.substr(0, scan + 100)),    // ends in the picture's data
      dir.write("header.jpg", good.substr(0, header)),     // ends before the picture
  };
  for (const std::string& path : damaged) {
    SCOPED_TRACE(path);
    EXPECT_EQ(nullptr, readImageFile(path));
    EXPECT_EQ(nullptr, readImageFileOrRgbRows(path, nullptr).mImage);
    const osg::ref_ptr<osg::Image> into = makeRgbImage(64, 48, 7);
    EXPECT_EQ(nullptr, readImageFileOrRgbRows(path, into.get()).mImage);
  }
  std::vector<std::string> frames{source};
  frames.insert(frames.end(), damaged.begin(), damaged.end());
  ImageSequenceMovie sequence(frames);
  EXPECT_TRUE(sequence.seekToFrame(1, true));
  for (int frame = 2; frame <= 4; ++frame) EXPECT_FALSE(sequence.seekToFrame(frame, true));
  for (const std::string& path : damaged) {
    EXPECT_NE(std::string::npos, logged.text().find("cannot read image file \"" + path + "\""))
        << path;
  }
  // Bytes left over after the picture's data (libjpeg warns of them) leave the picture whole: it
  // reads as the scene-graph reader reads it.
  ASSERT_EQ("\xff\xd9", good.substr(good.size() - 2));
  const std::string padded =
      dir.write("padded.jpg", good.substr(0, good.size() - 2) + "\x12\x34\x56\xff\xd9");
  const osg::ref_ptr<osg::Image> expected = readUnderTheLock(padded);
  ASSERT_TRUE(expected.valid());
  EXPECT_TRUE(sameImage(expected.get(), readImageFile(padded).get()));
}

// A chunk of the type and data, with its length and checksum.
std::string chunk(const std::string& type, const std::string& data) {
  auto bigEndian = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const std::string checked = type + data;
  const auto crc = crc32_z(crc32_z(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(checked.data()),
                           checked.size());
  return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
         bigEndian(static_cast<std::uint32_t>(crc));
}

// The compressed data of a PNG file's one data chunk.
std::string imageData(const std::string& png) {
  const std::size_t at = png.find("IDAT");
  const std::uint32_t length = (std::uint32_t{static_cast<unsigned char>(png[at - 4])} << 24) |
                               (std::uint32_t{static_cast<unsigned char>(png[at - 3])} << 16) |
                               (std::uint32_t{static_cast<unsigned char>(png[at - 2])} << 8) |
                               std::uint32_t{static_cast<unsigned char>(png[at - 1])};
  return png.substr(at + 4, length);
}

// The file with its one data chunk holding data instead, its checksum made again: the chunks
// check out whatever the data are.
std::string withData(const std::string& png, const std::string& data) {
  const std::size_t at = png.find("IDAT") - 4;
  return png.substr(0, at) + chunk("IDAT", data) + png.substr(at + 12 + imageData(png).size());
}

std::string deflated(const std::string& bytes) {
  std::string out(compressBound(bytes.size()), '\0');
  uLongf size = out.size();
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  out.resize(size);
  return out;
}

// An 8-bit PNG file of the pixels (rows top first), row y filtered by filter (y + first) % 5,
// its compressed data split over three data chunks.
std::string filteredPng(int width, int height, int channels,
                        const std::vector<std::uint8_t>& pixels, int first) {
  const int colourTypes[] = {0, 0, 4, 2, 6};
  const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
  std::string raw;
  for (int y = 0; y < height; ++y) {
    const int filter = (y + first) % 5;
    raw.push_back(static_cast<char>(filter));
    const std::uint8_t* row = pixels.data() + y * rowBytes;
    const std::uint8_t* above = y > 0 ? row - rowBytes : nullptr;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int b = above ? above[i] : 0;
      const int c = above && i >= static_cast<std::size_t>(channels) ? above[i - channels] : 0;
      const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
      const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const int predicted[] = {0, a, b, (a + b) / 2, paeth};
      raw.push_back(static_cast<char>(row[i] - predicted[filter]));
    }
  }
  const std::string data = deflated(raw);
  auto bigEndian = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const std::string header = bigEndian(width) + bigEndian(height) + std::string(1, '\x08') +
                             std::string(1, static_cast<char>(colourTypes[channels])) +
                             std::string(3, '\0');
  const std::size_t third = data.size() / 3;
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
         chunk("IDAT", data.substr(0, third)) + chunk("IDAT", "") +
         chunk("IDAT", data.substr(third)) + chunk("IEND", "");
}

// Grey, grey and alpha, RGB and RGBA, with every row filter: the pixels as written, rows bottom
// first, and as the scene-graph reader gives them.
TEST(ImageFilePlugins, ReadEveryRowFilterAsTheSceneGraphReaderDoes) {
  TemporaryDirectory dir;
  for (int channels = 1; channels <= 4; ++channels) {
    SCOPED_TRACE(channels);
    constexpr int kWidth = 37;
    constexpr int kHeight = 23;
    std::vector<std::uint8_t> pixels;
    for (const std::uint16_t v : pattern(kWidth, kHeight, channels, 8, channels))
      pixels.push_back(static_cast<std::uint8_t>(v));
    // The first row filtered against nothing, and by Paeth's choice among its neighbours.
    for (const int first : {0, 4}) {
      SCOPED_TRACE(first);
      const std::string bytes = filteredPng(kWidth, kHeight, channels, pixels, first);
      ASSERT_TRUE(plainPngFile(bytes));
      const std::string path = dir.write(
          "filters" + std::to_string(channels) + "-" + std::to_string(first) + ".png", bytes);
      const osg::ref_ptr<osg::Image> read = readImageFile(path);
      ASSERT_TRUE(read.valid());
      EXPECT_TRUE(sameImage(readUnderTheLock(path).get(), read.get()));
      const std::size_t rowBytes = static_cast<std::size_t>(kWidth) * channels;
      ASSERT_EQ(rowBytes * kHeight, read->getTotalSizeInBytes());
      for (int y = 0; y < kHeight; ++y)
        EXPECT_EQ(0, std::memcmp(read->data(0, kHeight - 1 - y), pixels.data() + y * rowBytes,
                                 rowBytes))
            << "row " << y;
    }
  }
}

// Files libpng would warn about or refuse go the way under the lock, where the plug-in's
// messages cannot meet another's; they still read as the scene-graph reader reads them.
TEST(ImageFilePlugins, PlainPngFileRefusesWhatLibpngWouldWarnAboutOrRefuse) {
  TemporaryDirectory dir;
  const std::string source = dir.file("rgb.png");
  ASSERT_TRUE(testing::writeImageFile(source, 16, 8, 3, 8, pattern(16, 8, 3, 8, 1)));
  const std::string good = fileBytes(source);
  ASSERT_TRUE(plainPngFile(good));
  // After the signature and the 25 bytes of the header chunk.
  const std::size_t afterHeader = 8 + 25;
  const std::string head = good.substr(0, afterHeader);
  const std::string rest = good.substr(afterHeader);
  std::string flipped = good;
  flipped[afterHeader + 10] = static_cast<char>(flipped[afterHeader + 10] ^ 0x10);
  std::string header = good.substr(16, 13);
  header[12] = 7;
  const std::string interlaceSeven = good.substr(0, 8) + chunk("IHDR", header) + rest;
  const std::string greySource = dir.file("grey.png");
  ASSERT_TRUE(testing::writeImageFile(greySource, 16, 8, 1, 8, pattern(16, 8, 1, 8, 3)));
  const std::string grey = fileBytes(greySource);
  const std::string greyHead = grey.substr(0, afterHeader);
  const std::string greyRest = grey.substr(afterHeader);
  const std::string headerOf16BitPalette =
      good.substr(0, 8) + chunk("IHDR", std::string("\0\0\0\x10\0\0\0\x08\x10\x03\0\0\0", 13));
  struct Case {
    const char* mName;
    std::string mBytes;
    bool mPlain;
  };
  const Case cases[] = {
      {"an unknown ancillary chunk", head + chunk("quIt", "anything") + rest, true},
      {"the pixel size",
       head + chunk("pHYs", std::string("\0\0\x0b\x13\0\0\x0b\x13\x01", 9)) + rest, true},
      {"truncated", good.substr(0, good.size() - 5), false},
      {"no end chunk", good.substr(0, good.size() - 12), false},
      {"a flipped bit", flipped, false},
      {"the sRGB mark", head + chunk("sRGB", std::string(1, '\0')) + rest, true},
      {"a gamma", head + chunk("gAMA", std::string("\0\0\xb1\x8f", 4)) + rest, true},
      {"the sRGB mark and its gamma",
       head + chunk("sRGB", std::string(1, '\0')) + chunk("gAMA", std::string("\0\0\xb1\x8f", 4)) +
           rest,
       true},
      {"the sRGB mark and another gamma",
       head + chunk("sRGB", std::string(1, '\0')) + chunk("gAMA", std::string("\0\1\x86\xa0", 4)) +
           rest,
       false},
      {"a gamma out of range", head + chunk("gAMA", std::string("\0\0\0\x0f", 4)) + rest, false},
      {"a rendering intent libpng does not know", head + chunk("sRGB", "\x04") + rest, false},
      {"chromaticities", head + chunk("cHRM", std::string(32, '\1')) + rest, false},
      {"text", head + chunk("tEXt", std::string("Title\0x", 7)) + rest, false},
      {"an unknown critical chunk", head + chunk("QUIT", "") + rest, false},
      {"a second header", head + chunk("IHDR", good.substr(16, 13)) + rest, false},
      {"an interlace method libpng does not know", interlaceSeven, false},
      {"a palette in an RGB image", head + chunk("PLTE", std::string(768, '\x7f')) + rest, false},
      {"a 16-bit palette image", headerOf16BitPalette + rest, false},
      {"a pixel size of the wrong length", head + chunk("pHYs", std::string(8, '\1')) + rest,
       false},
      {"the signature only", good.substr(0, 8), false},
      {"nothing", "", false},
      // Decoded outside the plug-in: its gamma, its transparency and its failures.
      {"a gamma of one", head + chunk("gAMA", std::string("\0\1\x86\xa0", 4)) + rest, true},
      {"a gamma of one fifth", head + chunk("gAMA", std::string("\0\0\x4e\x20", 4)) + rest, true},
      {"a transparent colour", head + chunk("tRNS", std::string("\0\x10\0\x20\0\x30", 6)) + rest,
       true},
      {"compressed data that do not inflate",
       withData(good, std::string("\x78\x9c\xff\xff\xff\xff")), true},
      {"compressed data cut short",
       withData(good, imageData(good).substr(0, imageData(good).size() / 2)), true},
      {"too much compressed data",
       withData(good, deflated(std::string(8 * (1 + 16 * 3) + 100, '\0'))), true},
      {"bytes after the compressed data", withData(good, imageData(good) + "tail"), true},
      {"a wrong check of the compressed data",
       withData(good, imageData(good).substr(0, imageData(good).size() - 1) +
                          static_cast<char>(imageData(good).back() ^ 1)),
       true},
      {"a row filter the format does not know",
       withData(good, deflated(std::string(1, '\x05') + std::string(8 * (1 + 16 * 3) - 1, '\0'))),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    EXPECT_EQ(c.mPlain, plainPngFile(c.mBytes));
    const std::string path = dir.write(std::string("case-") + c.mName + ".png", c.mBytes);
    EXPECT_TRUE(sameImage(readUnderTheLock(path).get(), readImageFile(path).get()));
  }
}

// A grey image with a transparent grey value reads as grey and alpha, opaque but where the grey
// is the transparent one (the scene graph's reader labels such pictures plain grey, with two
// channels' worth of data behind them).
TEST(ImageFilePlugins, ATransparentGreyReadsAsGreyAndAlpha) {
  TemporaryDirectory dir;
  for (const int bits : {8, 16}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    const std::vector<std::uint16_t> values = pattern(16, 8, 1, bits, 5);
    const std::uint16_t transparent = values[3];
    const std::string source = dir.file("grey" + std::to_string(bits) + ".png");
    ASSERT_TRUE(testing::writeImageFile(source, 16, 8, 1, bits, values));
    const std::string grey = fileBytes(source);
    const std::size_t afterHeader = 8 + 25;
    std::string sample(2, '\0');
    sample[0] = static_cast<char>(bits == 16 ? transparent >> 8 : 0);
    sample[1] = static_cast<char>(bits == 16 ? transparent & 0xff : transparent);
    const std::string bytes =
        grey.substr(0, afterHeader) + chunk("tRNS", sample) + grey.substr(afterHeader);
    EXPECT_TRUE(plainPngFile(bytes));
    const osg::ref_ptr<osg::Image> image = readImageFile(dir.write("transparent.png", bytes));
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(static_cast<GLenum>(GL_LUMINANCE_ALPHA), image->getPixelFormat());
    ASSERT_EQ(static_cast<GLenum>(bits == 8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT),
              image->getDataType());
    ASSERT_EQ(16, image->s());
    ASSERT_EQ(8, image->t());
    const unsigned opaque = bits == 8 ? 255u : 65535u;
    int transparentPixels = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        // Rows bottom up, as the scene graph keeps them.
        const std::uint16_t value = values[static_cast<std::size_t>((7 - y) * 16 + x)];
        const unsigned char* pixel = image->data(x, y);
        unsigned greyRead = 0;
        unsigned alphaRead = 0;
        if (bits == 8) {
          greyRead = pixel[0];
          alphaRead = pixel[1];
        } else {
          std::uint16_t two[2];
          std::memcpy(two, pixel, sizeof two);
          greyRead = two[0];
          alphaRead = two[1];
        }
        ASSERT_EQ(value, greyRead) << x << ", " << y;
        ASSERT_EQ(value == transparent ? 0u : opaque, alphaRead) << x << ", " << y;
        if (value == transparent) ++transparentPixels;
      }
    EXPECT_GT(transparentPixels, 0);
  }
}

// A palette must name every index its depth can hold, so no pixel names a missing entry.
TEST(ImageFilePlugins, PlainPngFileWantsAWholePalette) {
  TemporaryDirectory dir;
  const std::string rgb = dir.file("rgb.png");
  ASSERT_TRUE(testing::writeImageFile(rgb, 16, 8, 3, 8, pattern(16, 8, 3, 8, 2)));
  const std::string palette = dir.file("palette.png");
  ASSERT_TRUE(testing::runFfmpeg({"-i", rgb, "-pix_fmt", "pal8", palette}));
  const std::string whole = fileBytes(palette);
  ASSERT_TRUE(plainPngFile(whole));
  const std::size_t at = whole.find("PLTE");
  ASSERT_NE(std::string::npos, at);
  // The palette cut to 255 entries, its checksum made again.
  const std::string shorter = whole.substr(0, at - 4) +
                              chunk("PLTE", whole.substr(at + 4, 255 * 3)) +
                              whole.substr(at + 4 + 768 + 4);
  EXPECT_FALSE(plainPngFile(shorter));
  const std::string path = dir.write("short.png", shorter);
  EXPECT_TRUE(sameImage(readUnderTheLock(path).get(), readImageFile(path).get()));
}

// A large RGB image encoded in bands on several threads (odd sizes, so bands differ in rows)
// reads back as the plug-in's own file of it does, and as the image was.
TEST(ImageFilePlugins, APngEncodedInBandsHoldsThePluginsPixels) {
  TemporaryDirectory dir;
  for (const int height : {131, 200, 643}) {
    SCOPED_TRACE(height);
    const int width = 301;
    osg::ref_ptr<osg::Image> image = makeRgbImage(width, height, 0);
    // Noise, flat stretches and ramps, so that every filter wins somewhere.
    std::uint32_t noise = static_cast<std::uint32_t>(height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width * 3; ++x) {
        noise = noise * 1664525u + 1013904223u;
        image->data(0, y)[x] =
            static_cast<unsigned char>(y % 7 == 0          ? 40
                                       : (x / 3) % 50 < 10 ? x / 3 + y
                                                           : (noise >> 24) % 32 + y % 200);
      }
    auto encode = [&](int threads) {
      std::ostringstream encoded(std::ios::out | std::ios::binary);
      EXPECT_EQ(ImageEncoding::Encoded,
                encodeImageFile(*image, dir.file("plate.png"), encoded, threads));
      return encoded.str();
    };
    const std::string alone = encode(1);
    const std::string banded = encode(8);
    EXPECT_NE(alone, banded);
    EXPECT_TRUE(plainPngFile(banded));
    const std::string plugins = dir.write("plugin" + std::to_string(height) + ".png", alone);
    const std::string bands = dir.write("bands" + std::to_string(height) + ".png", banded);
    const osg::ref_ptr<osg::Image> expected = readUnderTheLock(plugins);
    EXPECT_TRUE(sameImage(expected.get(), readUnderTheLock(bands).get()));
    EXPECT_TRUE(sameImage(expected.get(), readImageFile(bands).get()));
    ASSERT_TRUE(expected.valid());
    EXPECT_EQ(0, std::memcmp(image->data(), expected->data(), image->getTotalSizeInBytes()));
    // About the plug-in's size.
    EXPECT_LT(banded.size(), alone.size() * 11 / 10);
  }
}

// Counts what reaches the scene graph's messages, from any thread.
class CountedMessages : public osg::NotifyHandler {
 public:
  void notify(osg::NotifySeverity, const char* message) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mMessages += message;
  }
  std::string messages() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMessages;
  }

 private:
  std::mutex mMutex;
  std::string mMessages;
};

// A file made so that its chunks and checksums hold but its compressed data do not inflate is
// read beside other reads; libpng's failure ends each read with no image, the sequence reports
// the file in its own words, and nothing reaches the scene graph's shared message stream.
TEST(ImageFilePlugins, DamagedCompressedDataFailOnManyThreadsWithoutAMessage) {
  static std::ostringstream log;  // the logger keeps its handler past the test
  diagnostics::setLoggerLevel("core.movie", diagnostics::level::Error,
                              std::make_shared<diagnostics::StreamHandler>(log));
  TemporaryDirectory dir;
  const std::string source = dir.file("rgb.png");
  ASSERT_TRUE(testing::writeImageFile(source, 64, 48, 3, 8, pattern(64, 48, 3, 8, 4)));
  const std::string good = fileBytes(source);
  const std::string data = imageData(good);
  std::string wrongDistance = data;
  for (std::size_t k = 2; k < wrongDistance.size() - 4; k += 3) wrongDistance[k] = '\xff';
  const std::vector<std::string> damaged = {
      dir.write("block.png", withData(good, std::string("\x78\x9c\xff\xff\xff\xff"))),
      dir.write("cut.png", withData(good, data.substr(0, data.size() / 3))),
      dir.write("scrambled.png", withData(good, wrongDistance))};
  for (const std::string& path : damaged) {
    ASSERT_TRUE(plainPngFile(fileBytes(path))) << path;
    ASSERT_EQ(nullptr, readUnderTheLock(path)) << path;
  }
  const osg::ref_ptr<CountedMessages> messages = new CountedMessages;
  const osg::ref_ptr<osg::NotifyHandler> before = osg::getNotifyHandler();
  osg::setNotifyHandler(messages.get());
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  std::atomic<int> images{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ImageSequenceMovie sequence(damaged);
      for (int round = 0; round < kRounds; ++round) {
        for (const std::string& path : damaged)
          if (readImageFile(path)) ++images;
        sequence.seekToFrame(1 + round % 3, true);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  osg::setNotifyHandler(before.get());
  diagnostics::getLogger("core.movie")->setLevel(diagnostics::level::Nothing);
  EXPECT_EQ(0, images.load());
  EXPECT_EQ("", messages->messages());
  for (const std::string& path : damaged)
    EXPECT_NE(std::string::npos, log.str().find("cannot read image file \"" + path + "\"")) << path;
}

// The image sequence and the output movie on many threads at once, PNG, JPEG and TIFF files and
// damaged ones among them: every read gives what one thread reads alone, every damaged file fails
// as it does alone, and every written file holds its frame.
TEST(ImageFilePlugins, ReadAndWriteOnManyThreadsAsOnOne) {
  TemporaryDirectory dir;
  const std::vector<std::string> paths = writeEveryKind(dir);
  std::vector<std::string> sources = paths;
  const std::string good = fileBytes(paths[2]);
  sources.push_back(dir.write("damaged.png", good.substr(0, good.size() / 2)));
  std::string flipped = good;
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x55);
  sources.push_back(dir.write("flipped.png", flipped));
  const std::string jpeg = fileBytes(paths[13]);
  sources.push_back(dir.write("damaged.jpg", jpeg.substr(0, 40)));
  sources.push_back(dir.write("damaged.tif", "II*\0" + std::string(64, '\x55')));
  std::vector<osg::ref_ptr<osg::Image>> expected;
  for (const std::string& path : sources) expected.push_back(readUnderTheLock(path));
  // What the image sequence shows of each file, read on this thread alone.
  struct Shown {
    bool mRead = false;
    std::string mRgb;
  };
  auto show = [](Movie& sequence, int frame) {
    Shown shown;
    shown.mRead = sequence.seekToFrame(frame, true);
    VideoTrack& track = sequence.getVideoTrack();
    shown.mRgb.assign(reinterpret_cast<const char*>(track.getRgbData()),
                      3u * track.getWidth() * track.getHeight());
    return shown;
  };
  std::vector<Shown> shownAlone;
  {
    ImageSequenceMovie sequence(sources);
    for (int f = 1; f <= static_cast<int>(sources.size()); ++f)
      shownAlone.push_back(show(sequence, f));
  }

  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  const char* const specs[] = {"frame-%d.png", "frame-%d.jpg", "frame-%d.tif"};
  std::atomic<int> mismatches{0};
  std::atomic<int> wrongFrames{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread reads the files through an image sequence of its own and writes through an
      // output movie of its own.
      ImageSequenceMovie sequence(sources);
      OutputMovie::Configuration configuration(40, 30);
      configuration.mFileSpec = specs[t % 3];
      const std::string out = dir.file("out" + std::to_string(t));
      OutputMovie output(out, configuration);
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < sources.size(); ++k) {
          const std::size_t at = (k + static_cast<std::size_t>(t)) % sources.size();
          if (!sameImage(expected[at].get(), readImageFile(sources[at]).get())) ++mismatches;
        }
        for (int f = 1 + (round + t) % 2; f <= static_cast<int>(sources.size()); f += 2) {
          const Shown shown = show(sequence, f);
          const Shown& alone = shownAlone[static_cast<std::size_t>(f - 1)];
          // A file that fails shows a placeholder the size of the last image read.
          const bool readable = expected[static_cast<std::size_t>(f - 1)].valid();
          if (shown.mRead != alone.mRead || (readable && shown.mRgb != alone.mRgb)) ++mismatches;
        }
        const int number = round + 1;
        osg::ref_ptr<osg::Image> frame = makeRgbImage(40, 30, 0);
        std::memset(frame->data(), 20 * t + 10 * number, 40 * 30 * 3);
        output.writeFrame(frame.get(), number);
        const osg::ref_ptr<osg::Image> back =
            readImageFile(out + "/" + utils::formatString(configuration.mFileSpec, number));
        // JPEG keeps a flat grey within a step or two.
        const int want = 20 * t + 10 * number;
        if (!back || back->s() != 40 || std::abs(back->data()[77] - want) > 2) ++wrongFrames;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, mismatches.load());
  EXPECT_EQ(0, wrongFrames.load());
  // The damaged files stayed unread.
  for (std::size_t k = sources.size() - 4; k < sources.size(); ++k)
    EXPECT_EQ(nullptr, expected[k].get()) << sources[k];
}

}  // namespace
}  // namespace marquelle::core::movie
