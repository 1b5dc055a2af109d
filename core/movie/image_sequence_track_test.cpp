/*
 * Checks the reading of image sequences against pictures written to temporary directories with
 * known pixel values. The functions that select files are called directly, while the track is
 * reached through an ImageSequenceMovie and used as a plain VideoTrack. The usual path is to write
 * the files, open the movie, call getNextFrame and then compare the packed bytes or the float
 * planes with what was written. Frame numbers count from 1 by position in the file list, whatever
 * number a file name carries, and 0 stands for no frame. Directories are declared ahead of the
 * movie that reads them, so they outlive it.
 */
#include "core/movie/image_sequence_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "core/diagnostics/handler.h"
#include "core/diagnostics/logger.h"
#include "core/diagnostics/logger_configuration.h"
#include "core/movie/image_sequence_movie.h"
#include "testing/exception_expectations.h"
#include "testing/image_files.h"
#include "testing/random.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::movie {
namespace {

using Strings = std::vector<std::string>;
using testing::TemporaryDirectory;
using testing::writeImageFile;

// A w × h RGB image whose red channel carries the frame index, green the column and blue the row.
void writeIndexedFrame(const std::string& path, int index, int width = 4, int height = 3) {
  std::vector<std::uint16_t> values;
  // Samples go in row by row from the top, three to a pixel, so channel c of pixel (x, y) lands at
  // (y * width + x) * 3 + c, the same index the tests use on the packed bytes.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      values.push_back(static_cast<std::uint16_t>(index % 256));
      // Ten levels per column keep neighbours well apart: column 5 gives 50. The product passes
      // 255 from column 26 on, so the tests that compare green or blue use small frames.
      values.push_back(static_cast<std::uint16_t>(x * 10));
      values.push_back(static_cast<std::uint16_t>(y * 10));
    }
  // A failed ASSERT leaves only this function, not the test that called it, and needs a void
  // return type.
  ASSERT_TRUE(writeImageFile(path, width, height, 3, 8, values)) << path;
}

// The frame index carried in the current frame's red plane.
int frameIndexOf(VideoTrack& track) {
  // The plane holds index / 255 as a float, and multiplying back may land just under the whole
  // number. Rounding recovers the index where a plain cast could give one less. Only the top left
  // pixel is looked at.
  return static_cast<int>(std::lround(track.getRedPlane()[0] * 255.0f));
}

// A directory of frames name%04d.png numbered first .. first + count - 1.
struct Sequence {
  // The red channel gets the position in the sequence, not the number in the name: Sequence(3,
  // 100) writes f0100.png to f0102.png with red 1, 2 and 3. frameIndexOf can therefore be compared
  // directly with what getNextFrame returns.
  explicit Sequence(int count, int first = 1) {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%04d.png", first + i);
      writeIndexedFrame(dir.file(name), i + 1);
    }
  }
  TemporaryDirectory dir;
  std::string directory() const { return dir.path().string(); }
};

TEST(SelectImageFiles, KeepsNumberedImagesOncePerNumberInTheGivenOrder) {
  const auto types = getSupportedImageTypes();
  // a0010.jpg falls out because a0010.png already holds number 10, and b0011.txt because no image
  // type accepts it.
  EXPECT_EQ((Strings{"a0009.png", "a0010.png"}),
            selectImageFiles({"a0009.png", "a0010.png", "a0010.jpg", "b0011.txt"}, types, 1, -1));
  // Only the last path component counts, so the 7 in "x7/" is no frame number. The result keeps 3
  // ahead of 1, which shows that nothing is sorted here, and the upper-case extension is accepted.
  EXPECT_EQ((Strings{"x/b3.tif", "c:/y/a1.JPG"}),
            selectImageFiles({"x/b3.tif", "c:/y/a1.JPG", "plain.png", "x7/"}, types, 1, -1));
  // Both bounds are inclusive: 5 and 6 stay, 4 and 7 go.
  EXPECT_EQ((Strings{"s5.png", "s6.png"}),
            selectImageFiles({"s4.png", "s5.png", "s6.png", "s7.png"}, types, 5, 6));
  EXPECT_EQ((Strings{"s0.png"}), selectImageFiles({"s0.png"}, types, 0, -1));
  // A number beyond an int is no frame number, not a failure.
  EXPECT_EQ((Strings{"ok1.png"}),
            selectImageFiles({"big99999999999.png", "ok1.png"}, types, 1, -1));
  EXPECT_EQ(Strings{}, selectImageFiles({"a1.png"}, {}, 1, -1));
}

TEST(FindImageSequenceFiles, OrdersByFrameNumberWhateverTheDirectoryOrder) {
  TemporaryDirectory dir;
  std::vector<int> numbers;
  for (int n = 100; n < 200; ++n) numbers.push_back(n);
  // The files are created in random order, so that a listing which follows creation order does not
  // come out ascending by luck.
  std::shuffle(numbers.begin(), numbers.end(), testing::rng());
  for (int n : numbers)
    writeIndexedFrame(dir.file("img" + std::to_string(n) + ".png"), n - 99, 1, 1);
  // Two decoys: the first has a matching stem and number but the wrong extension, the second is a
  // numbered image whose stem does not fit the pattern.
  dir.write("img150.txt", "x");
  dir.write("other7.png", "x");

  const Strings found = findImageSequenceFiles(dir.path().string(), "img%d.png", 1, -1);
  ASSERT_EQ(100u, found.size());
  for (int i = 0; i < 100; ++i) EXPECT_EQ("img" + std::to_string(100 + i) + ".png", found[i]);
  // The bounds are the numbers in the file names, not positions in the list.
  EXPECT_EQ((Strings{"img120.png", "img121.png"}),
            findImageSequenceFiles(dir.path().string(), "img%d.png", 120, 121));

  ImageSequenceMovie movie(dir.path().string(), "img%d.png");
  VideoTrack& track = movie.getVideoTrack();
  ASSERT_EQ(100, track.getFrameCount());
  EXPECT_EQ(1, track.getNextFrame());
  EXPECT_EQ(1, frameIndexOf(track));  // img100.png
  // Seeking goes by position: frame 100 is img199.png, whose red is 199 - 99 = 100.
  EXPECT_TRUE(track.seekToFrame(100, false));
  EXPECT_EQ(100, track.getNextFrame());
  EXPECT_EQ(100, frameIndexOf(track));  // img199.png

  // Without a pattern, any numbered image counts. Just the size is compared, as the order is
  // whatever the directory gives.
  Strings listed = findImageFiles(dir.path().string());
  EXPECT_EQ(101u, listed.size());  // the hundred frames and other7.png
  // A directory that does not exist yields an empty list, not an exception.
  EXPECT_EQ(Strings{}, findImageFiles(dir.file("missing")));
}

TEST(ImageSequenceTrack, ReadsFramesInOrderAndStartsAgainAfterTheEnd) {
  Sequence seq(3, 100);
  ImageSequenceMovie movie(seq.directory(), "f%04d.png");
  VideoTrack& track = movie.getVideoTrack();
  EXPECT_EQ(3, track.getFrameCount());
  // The size is known before any getNextFrame, because the track takes it from the first image
  // that reads.
  EXPECT_EQ(4, track.getWidth());
  EXPECT_EQ(3, track.getHeight());
  EXPECT_EQ(0, track.getFrameNumber());
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(n, track.getNextFrame());
    EXPECT_EQ(n, track.getFrameNumber());
    EXPECT_EQ(n, frameIndexOf(track));
    EXPECT_TRUE(track.getFrameInfo().mKeyframe);
  }
  // Past the end: mid grey, number 0, and the next read is frame 1 again.
  EXPECT_EQ(0, track.getNextFrame());
  // The placeholder must fill the whole of all three planes, not just their first pixel.
  const auto view = track.getFrameView();
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < view.width() * view.height(); ++i)
      ASSERT_FLOAT_EQ(127.0f / 255.0f, view.getPlane(p)[i]);
  EXPECT_EQ(1, track.getNextFrame());
  EXPECT_EQ(1, frameIndexOf(track));
}

TEST(ImageSequenceTrack, SeeksOnlyRecordATarget) {
  Sequence seq(8);
  ImageSequenceMovie movie(seq.directory(), "f%04d.png");
  VideoTrack& track = movie.getVideoTrack();
  ASSERT_EQ(8, track.getFrameCount());
  EXPECT_EQ(1, track.getNextFrame());
  // Outside the frames: refused, position kept.
  EXPECT_FALSE(track.seekToFrame(0, false));
  EXPECT_FALSE(track.seekToFrame(9, false));
  EXPECT_FALSE(track.seekToFrame(-3, true));
  // The three refused seeks must leave no target behind, otherwise the next read would not be
  // frame 2.
  EXPECT_EQ(1, track.getFrameNumber());
  EXPECT_EQ(2, track.getNextFrame());

  // After a seek the next read delivers the target itself, not the frame after it.
  EXPECT_TRUE(track.seekToFrame(5, false));
  EXPECT_EQ(5, track.getNextFrame());
  EXPECT_EQ(5, frameIndexOf(track));

  // Asking for the frame number in between carries out the pending seek. The track then stands on
  // frame 5, and the next read moves on to 6, unlike the case above where the read itself consumed
  // the target.
  EXPECT_TRUE(track.seekToFrame(5, false));
  EXPECT_EQ(5, track.getFrameNumber());
  EXPECT_EQ(6, track.getNextFrame());
  EXPECT_EQ(6, frameIndexOf(track));

  EXPECT_TRUE(track.seekToFrame(3, false));
  // getFrameInfo carries out the seek as well. Frame 3 begins after two frames, at 2 / 25 = 0.08
  // seconds.
  const FrameInfo info = track.getFrameInfo();
  EXPECT_EQ(3, info.mFrameNumber);
  EXPECT_DOUBLE_EQ(2.0 / 25.0, info.mFrameTime);
  EXPECT_EQ(4, track.getNextFrame());
}

TEST(ImageSequenceTrack, TimesFollowTheFrameRate) {
  Sequence seq(2);
  ImageSequenceMovie movie(seq.directory(), "f%04d.png");
  VideoTrack& track = movie.getVideoTrack();
  // No descriptor is given here, so 25 frames a second is the rate the track falls back on, and
  // the times below rest on it.
  EXPECT_EQ(25.0, track.getFrameRate());
  EXPECT_EQ(1, track.getFrameAtTime(0.0));
  // 0.999 * 25 = 24.975, cut to 24 whole frames passed, which makes it frame 25. The result is not
  // limited to the two frames that exist.
  EXPECT_EQ(25, track.getFrameAtTime(0.999));
  EXPECT_EQ(26, track.getFrameAtTime(1.0));
  EXPECT_DOUBLE_EQ(0.0, track.getTimeOfFrame(1));
  EXPECT_DOUBLE_EQ(0.4, track.getTimeOfFrame(11));
  EXPECT_DOUBLE_EQ(0.4, track.getSeekTimeOfFrame(11));
  EXPECT_DOUBLE_EQ(0.0, track.getSeekTimeOfFrame(1));
  EXPECT_DOUBLE_EQ(2.0 / 25.0, track.getDuration());
  EXPECT_DOUBLE_EQ(0.0, track.getStartTime());
  EXPECT_EQ(0, track.getDecodeDelay());
  EXPECT_TRUE(track.isQueueEmpty());
  EXPECT_EQ(0, track.getTrackIndex());
  EXPECT_EQ(&movie, &track.getMovie());
  // Times that no frame number can hold do not overflow.
  EXPECT_GT(track.getFrameAtTime(1e300), 0);
  EXPECT_FALSE(track.seekToTime(1e300, false));
  // Comparisons of order with NaN are false, so a range check written as "too small or too large"
  // would let it pass. It has to be refused like any time outside the movie.
  EXPECT_FALSE(track.seekToTime(std::nan(""), false));
}

TEST(ImageSequenceTrack, PixelsComeTopRowFirstAsFractionsOf255) {
  TemporaryDirectory dir;
  // Rows: top (10,20,30) (40,50,60) (70,80,90); bottom (100,110,120) (130,140,150) (160,170,180).
  std::vector<std::uint16_t> values;
  for (int i = 1; i <= 18; ++i) values.push_back(static_cast<std::uint16_t>(i * 10));
  ASSERT_TRUE(writeImageFile(dir.file("p1.png"), 3, 2, 3, 8, values));
  ASSERT_TRUE(writeImageFile(dir.file("p2.png"), 3, 2, 3, 8, values));
  ImageSequenceMovie movie(Strings{dir.file("p1.png"), dir.file("p2.png")});
  VideoTrack& track = movie.getVideoTrack();
  ASSERT_EQ(1, track.getNextFrame());
  const unsigned char* rgb = track.getRgbData();
  // A row takes 9 bytes, no multiple of four, so padding at the end of rows would shift the second
  // row and show up here.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(values[i], rgb[i]) << i;
  const auto view = track.getFrameView();
  ASSERT_EQ(3, view.width());
  ASSERT_EQ(2, view.height());
  EXPECT_EQ(3, view.stride());
  EXPECT_EQ(2, view.maxX());
  EXPECT_EQ(1, view.maxY());
  // From interleaved to planar: for x = 2, y = 1 and red, the sample is values[15] = 160 and is
  // expected at index 5 of plane 0.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int p = 0; p < 3; ++p)
        EXPECT_FLOAT_EQ(values[(y * 3 + x) * 3 + p] / 255.0f, view.getPlane(p)[y * 3 + x])
            << x << "," << y;
  // Pointers are compared, not pixels: the view, the single planes and the square-pixel view must
  // all refer to the same memory.
  EXPECT_EQ(view.getPlane(0), track.getRedPlane());
  EXPECT_EQ(view.getPlane(1), track.getGreenPlane());
  EXPECT_EQ(view.getPlane(2), track.getBluePlane());
  EXPECT_EQ(view.getPlane(0), track.getSquarePixelFrameView().getPlane(0));
}

// Every byte value of every channel becomes exactly its quotient by 255, as analyses and renders
// have always read it.
TEST(ImageSequenceTrack, EveryByteIsExactlyItsFractionOf255) {
  TemporaryDirectory dir;
  std::vector<std::uint16_t> values;
  // Each channel runs through all 256 values in its own order; the third does so because 7 and 256
  // share no factor. A mix-up of channels would therefore show.
  for (int v = 0; v < 256; ++v) {
    values.push_back(static_cast<std::uint16_t>(v));
    values.push_back(static_cast<std::uint16_t>(255 - v));
    values.push_back(static_cast<std::uint16_t>(v * 7 % 256));
  }
  ASSERT_TRUE(writeImageFile(dir.file("bytes1.png"), 256, 1, 3, 8, values));
  ASSERT_TRUE(writeImageFile(dir.file("bytes2.png"), 256, 1, 3, 8, values));
  ImageSequenceMovie movie(Strings{dir.file("bytes1.png"), dir.file("bytes2.png")});
  VideoTrack& track = movie.getVideoTrack();
  ASSERT_EQ(1, track.getNextFrame());
  const auto view = track.getFrameView();
  ASSERT_EQ(256, view.width());
  // The comparison is exact on purpose. Multiplying by a rounded 1 / 255 can differ from the
  // division in the last bit, which EXPECT_FLOAT_EQ would tolerate.
  for (int x = 0; x < 256; ++x)
    for (int p = 0; p < 3; ++p)
      EXPECT_EQ(static_cast<float>(values[x * 3 + p]) / 255.0f, view.getPlane(p)[x]) << x;
}

// The same pictures made by ffmpeg from raw pixels, top row first, so that the orientation and the
// byte order of deep channels do not rest on the plug-ins' own writer.
TEST(ImageSequenceTrack, ReadsImagesMadeByFfmpeg) {
  TemporaryDirectory dir;
  std::string rgb;
  for (int i = 1; i <= 18; ++i) rgb += static_cast<char>(i * 10);
  dir.write("rgb.raw", rgb);
  // 16-bit grey, little-endian: top row 1000, 2000; bottom row 30000, 65535.
  const std::uint16_t grey[] = {1000, 2000, 30000, 65535};
  // The array is written as it lies in memory, so the gray16le given to ffmpeg below is right on a
  // little-endian host.
  dir.write("grey.raw", std::string(reinterpret_cast<const char*>(grey), sizeof grey));
  ASSERT_TRUE(testing::runFfmpeg({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "3x2", "-i",
                                  dir.file("rgb.raw"), dir.file("c1.png")}));
  // PNG stores 16-bit samples high byte first. Were the bytes read the wrong way round, 1000
  // (0x03E8) would come out as 59395 (0xE803).
  ASSERT_TRUE(
      testing::runFfmpeg({"-f", "rawvideo", "-pix_fmt", "gray16le", "-s", "2x2", "-i",
                          dir.file("grey.raw"), "-pix_fmt", "gray16be", dir.file("g1.png")}));
  std::filesystem::copy_file(dir.file("c1.png"), dir.file("c2.png"));
  std::filesystem::copy_file(dir.file("g1.png"), dir.file("g2.png"));
  ImageSequenceMovie colour(dir.path().string(), "c%d.png");
  ASSERT_EQ(1, colour.getVideoTrack().getNextFrame());
  const auto view = colour.getVideoTrack().getFrameView();
  for (int i = 0; i < 6; ++i)
    for (int p = 0; p < 3; ++p)
      EXPECT_FLOAT_EQ((i * 3 + p + 1) * 10 / 255.0f, view.getPlane(p)[i]) << i;

  ImageSequenceMovie deep(dir.path().string(), "g%d.png");
  ASSERT_EQ(1, deep.getVideoTrack().getNextFrame());
  const auto greyView = deep.getVideoTrack().getFrameView();
  // The tolerance is finer than one 16-bit step (about 1.5e-5), so a detour through 8 bits fails:
  // 1000 / 65535 is 0.01526, while the nearest byte gives 4 / 255 = 0.01569.
  for (int i = 0; i < 4; ++i)
    for (int p = 0; p < 3; ++p) EXPECT_NEAR(grey[i] / 65535.0f, greyView.getPlane(p)[i], 1e-6) << i;
}

// One conversion to check: the pixel has as many entries as there are channels, each in the range
// of its bit depth, and the expected values are fractions of full scale.
struct PixelCase {
  const char* name;
  int channels;
  int bits;
  std::vector<std::uint16_t> pixel;  // one pixel as written
  float expected[3];                 // as read, in the float planes
};

TEST(ImageSequenceTrack, ConvertsGreyAlphaAndDeepImages) {
  // Colour is multiplied by alpha and rounded at the depth of the file: 200 * 128 / 255 = 100.4
  // becomes 100, and 65535 at alpha 32768 becomes 32768. Opaque alpha changes nothing, and grey is
  // repeated in all three planes.
  const PixelCase cases[] = {
      {"rgba", 4, 8, {200, 100, 50, 128}, {100 / 255.f, 50 / 255.f, 25 / 255.f}},
      {"opaque-rgba", 4, 8, {200, 100, 50, 255}, {200 / 255.f, 100 / 255.f, 50 / 255.f}},
      {"grey", 1, 8, {51}, {51 / 255.f, 51 / 255.f, 51 / 255.f}},
      {"grey-alpha", 2, 8, {200, 128}, {100 / 255.f, 100 / 255.f, 100 / 255.f}},
      {"rgb16", 3, 16, {65535, 32768, 1}, {1.0f, 32768 / 65535.f, 1 / 65535.f}},
      {"grey16", 1, 16, {1000}, {1000 / 65535.f, 1000 / 65535.f, 1000 / 65535.f}},
      {"rgba16", 4, 16, {65535, 65535, 0, 32768}, {32768 / 65535.f, 32768 / 65535.f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, as all of them use the same file names and the pattern
    // would match them all.
    TemporaryDirectory dir;
    std::vector<std::uint16_t> values;
    for (int i = 0; i < 4; ++i) values.insert(values.end(), c.pixel.begin(), c.pixel.end());
    ASSERT_TRUE(writeImageFile(dir.file("a1.png"), 2, 2, c.channels, c.bits, values));
    ASSERT_TRUE(writeImageFile(dir.file("a2.png"), 2, 2, c.channels, c.bits, values));
    ImageSequenceMovie movie(dir.path().string(), "a%d.png");
    VideoTrack& track = movie.getVideoTrack();
    ASSERT_EQ(1, track.getNextFrame());
    // Index 3 is the last pixel of the 2 × 2 picture; its packed bytes start at 3 * 3 = 9.
    for (int p = 0; p < 3; ++p)
      EXPECT_NEAR(c.expected[p], track.getFrameView().getPlane(p)[3], 1e-6) << p;
    const unsigned char* rgb = track.getRgbData();
    // Half a level of tolerance demands rounding to the nearest byte: 32768 / 65535 * 255 is
    // 127.502, so 128 passes and 127 does not.
    for (int p = 0; p < 3; ++p) EXPECT_NEAR(c.expected[p] * 255.0f, rgb[9 + p], 0.5f) << p;
  }
}

TEST(ImageSequenceTrack, UnreadableFileShowsGreyAndKeepsItsNumber) {
  // The handler outlives the test: the logger keeps it.
  static std::ostringstream log;
  diagnostics::setLoggerLevel("core.movie", diagnostics::level::Error,
                              std::make_shared<diagnostics::StreamHandler>(log));
  TemporaryDirectory dir;
  writeIndexedFrame(dir.file("s1.png"), 1);
  dir.write("s2.png", "this is no picture");
  writeIndexedFrame(dir.file("s3.png"), 3);
  ImageSequenceMovie movie(dir.path().string(), "s%d.png");
  VideoTrack& track = movie.getVideoTrack();
  // Files are counted by name, so the one that is no picture keeps its place and the frames after
  // it keep their numbers.
  ASSERT_EQ(3, track.getFrameCount());
  EXPECT_EQ(1, track.getNextFrame());
  EXPECT_EQ(2, track.getNextFrame());
  EXPECT_FLOAT_EQ(127.0f / 255.0f, track.getGreenPlane()[5]);
  EXPECT_EQ(127, track.getRgbData()[0]);
  EXPECT_EQ(3, track.getNextFrame());
  EXPECT_EQ(3, frameIndexOf(track));
  // Switched off again so that later tests, which also read damaged files, do not log to this
  // stream.
  diagnostics::getLogger("core.movie")->setLevel(diagnostics::level::Nothing);
  // Only the file that could not be read is named.
  EXPECT_NE(std::string::npos,
            log.str().find("cannot read image file \"" + dir.file("s2.png") + "\""));
  EXPECT_EQ(std::string::npos, log.str().find("s1.png"));
  EXPECT_EQ(std::string::npos, log.str().find("s3.png"));
}

TEST(ImageSequenceTrack, DamagedFilesNeverStopTheSequence) {
  TemporaryDirectory dir;
  writeIndexedFrame(dir.file("d1.png"), 1, 40, 30);
  std::ifstream in(dir.file("d1.png"), std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(testing::uniformInt(0, 255));
  // The damage differs in kind: a picture cut in half, an empty file, and then valid openings
  // followed by random bytes, which get a reader past the signature before the data stop making
  // sense.
  dir.write("d2.png", png.substr(0, png.size() / 2));
  dir.write("d3.png", "");
  // The first 16 bytes of a PNG are its signature plus the length and type of the header chunk, so
  // the noise begins right at the width and height.
  dir.write("d4.png", png.substr(0, 16) + noise);
  dir.write("d5.jpg", "\xff\xd8\xff\xe0" + noise);
  dir.write("d6.tif", "II*\0" + noise);
  writeIndexedFrame(dir.file("d7.png"), 7, 40, 30);
  // The wildcard extension lets the JPEG and TIFF names join the PNG ones in a single sequence.
  ImageSequenceMovie movie(dir.path().string(), "d%d.*");
  VideoTrack& track = movie.getVideoTrack();
  ASSERT_EQ(7, track.getFrameCount());
  for (int n = 1; n <= 7; ++n) {
    ASSERT_EQ(n, track.getNextFrame());
    EXPECT_EQ(40, track.getFrameView().width());
    // Pixels are compared for the intact files alone. The damaged ones only have to keep their
    // number and the frame width of 40.
    if (n == 1 || n == 7) {
      EXPECT_EQ(n, frameIndexOf(track));
    }
  }
}

TEST(ImageSequenceTrack, FollowsImagesThatChangeSize) {
  TemporaryDirectory dir;
  writeIndexedFrame(dir.file("z1.png"), 1, 4, 3);
  writeIndexedFrame(dir.file("z2.png"), 2, 6, 5);
  ImageSequenceMovie movie(dir.path().string(), "z%d.png");
  VideoTrack& track = movie.getVideoTrack();
  ASSERT_EQ(1, track.getNextFrame());
  EXPECT_EQ(4, track.getFrameView().width());
  ASSERT_EQ(2, track.getNextFrame());
  // The reported size follows the frame last read, not the first image.
  EXPECT_EQ(6, track.getWidth());
  EXPECT_EQ(5, track.getHeight());
  const auto view = track.getFrameView();
  EXPECT_EQ(6, view.width());
  EXPECT_EQ(5, view.height());
  // Bottom-right pixel: column 5, row 4.
  EXPECT_FLOAT_EQ(50 / 255.0f, view.getPlane(1)[4 * 6 + 5]);
  EXPECT_FLOAT_EQ(40 / 255.0f, view.getPlane(2)[4 * 6 + 5]);
}

// Each frame decoded into the memory of the frame before (of its size, or not) is its own file's
// picture: RGB frames of one size, another size, a grey one between, and again after the end.
TEST(ImageSequenceTrack, EachFrameReadIntoTheLastOnesMemoryIsItsOwn) {
  TemporaryDirectory dir;
  // The sizes are chosen by pairs: 1 to 2 keeps the size, 2 to 3 grows, 3 to 4 changes to grey at
  // equal size and 4 to 5 changes back to RGB.
  const int widths[] = {4, 4, 6, 6, 6};
  const int heights[] = {3, 3, 5, 5, 5};
  for (int n = 1; n <= 5; ++n) {
    const std::string path = dir.file("m" + std::to_string(n) + ".png");
    if (n == 4) {
      ASSERT_TRUE(writeImageFile(path, 6, 5, 1, 8, std::vector<std::uint16_t>(30, 40)));
    } else {
      writeIndexedFrame(path, n, widths[n - 1], heights[n - 1]);
    }
  }
  ImageSequenceMovie movie(dir.path().string(), "m%d.png");
  VideoTrack& track = movie.getVideoTrack();
  // The second pass adds the step that shrinks, from the 6 × 5 frame at the end to the 4 × 3 frame
  // 1.
  for (int pass = 0; pass < 2; ++pass) {
    // Past the end, the grey frame, in the last frame's memory too, before frame 1 again.
    if (pass == 1) {
      ASSERT_EQ(0, track.getNextFrame());
      EXPECT_EQ(127, track.getRgbData()[0]);
    }
    for (int n = 1; n <= 5; ++n) {
      SCOPED_TRACE(std::to_string(pass) + ": " + std::to_string(n));
      ASSERT_EQ(n, track.getNextFrame());
      const auto view = track.getFrameView();
      const int w = widths[n - 1];
      const int h = heights[n - 1];
      ASSERT_EQ(w, view.width());
      ASSERT_EQ(h, view.height());
      // Both the view and the byte pointer are fetched anew for each frame, since a read may
      // replace the memory behind them.
      const unsigned char* rgb = track.getRgbData();
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int expected[3] = {n == 4 ? 40 : n, n == 4 ? 40 : x * 10, n == 4 ? 40 : y * 10};
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(expected[c], rgb[(y * w + x) * 3 + c]) << x << "," << y << " " << c;
            ASSERT_EQ(expected[c] / 255.0f, view.getPlane(c)[y * w + x]) << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(ImageSequenceTrack, RefusesASecondThreadUnlessTheCheckIsOff) {
  Sequence seq(3);
  ImageSequenceMovie movie(seq.directory(), "f%04d.png");
  VideoTrack& track = movie.getVideoTrack();
  // This read makes the test's own thread the owner of the track.
  ASSERT_EQ(1, track.getNextFrame());
  for (const auto& use : std::vector<std::function<void()>>{[&] { track.getNextFrame(); },
                                                            [&] { track.seekToFrame(2, false); },
                                                            [&] { track.getRedPlane(); }}) {
    std::string message;
    // The exception must be caught within the thread, as one that leaves a thread function ends
    // the process. Joining before the message is read keeps the two threads from touching it at
    // once.
    std::thread other([&] {
      try {
        use();
      } catch (const exception::Exception& e) {
        message = e.what();
      }
    });
    other.join();
    EXPECT_EQ("image movie accessed by competing threads ", message);
  }
  movie.disableThreadCheck();
  int number = 0;
  std::thread other([&] { number = track.getNextFrame(); });
  other.join();
  // Frame 2 follows the frame 1 read on the test's thread, so with the check off the position is
  // shared between threads.
  EXPECT_EQ(2, number);
}

TEST(ImageSequenceTrack, RgbDataNeedsAFrame) {
  TemporaryDirectory dir;
  ImageSequenceMovie movie(dir.path().string(), "none%d.png");
  VideoTrack& track = movie.getVideoTrack();
  EXPECT_EQ(0, track.getFrameCount());
  // The two accessors fail with different messages, and the planes still throw after a
  // getNextFrame that found no frame: an empty sequence has no placeholder to show.
  testing::expectThrowsMessage(
      [&] { track.getRgbData(); },
      "image video track: request for rgb frame with no preceding call to getNextFrame");
  EXPECT_EQ(0, track.getNextFrame());
  testing::expectThrowsMessage([&] { track.getRedPlane(); }, "no frame in image sequence track");
}

TEST(VideoTrack, CopyFrameToResamplesBilinearly) {
  TemporaryDirectory dir;
  // Rows of three pixels with red 0, 100 and 200.
  const std::vector<std::uint16_t> values = {0, 0, 0, 100, 0, 0, 200, 0, 0,
                                             0, 0, 0, 100, 0, 0, 200, 0, 0};
  ASSERT_TRUE(writeImageFile(dir.file("r1.png"), 3, 2, 3, 8, values));
  ASSERT_TRUE(writeImageFile(dir.file("r2.png"), 3, 2, 3, 8, values));
  ImageSequenceMovie movie(dir.path().string(), "r%d.png");
  VideoTrack& track = movie.getVideoTrack();
  ASSERT_EQ(1, track.getNextFrame());
  // The target's size sets the scale: three columns onto six gives a step of 3 / 6 = 0.5, so
  // column 1 falls midway between red 0 and 100 and becomes 50.
  image::Image<float, 3> wide(6, 2);
  track.copyFrameTo(wide);
  // Target pixel x samples source position x / 2.
  for (int x = 0; x < 5; ++x) EXPECT_NEAR(x * 50 / 255.0f, wide.view().getPlane(0)[x], 1e-6) << x;
  // A single pixel samples source position 0 and so gets red 0. An average over the picture would
  // give 100.
  image::Image<float, 3> narrow(1, 1);
  track.copyFrameTo(narrow);
  EXPECT_FLOAT_EQ(0.0f, narrow.view().getPlane(0)[0]);
  EXPECT_FLOAT_EQ(0.0f, narrow.view().getPlane(1)[0]);
}

}  // namespace
}  // namespace marquelle::core::movie
