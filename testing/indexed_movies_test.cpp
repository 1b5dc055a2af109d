/*
 * Checks the index-carrying frames and the movies built from them, first in memory and then
 * through real ffmpeg and ffprobe runs. The frame tests write an index into pixels and read it
 * back, then damage or replace the picture and expect -1. The movie tests encode frames into a
 * temporary directory, decode them again and compare the indices with the expected sequence, so a
 * lost, repeated or reordered frame shows up as a differing list. Several tests pick recipes by
 * position in the standard set, so its order matters here.
 */
#include "testing/indexed_movies.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "testing/temporary_directory.h"

namespace marquelle::testing {
namespace {

// An unreadable frame adds -1 instead of being skipped, so the result keeps one entry per frame
// and a comparison shows where the failure lies.
std::vector<int> readIndices(const std::vector<std::vector<std::uint8_t>>& frames, int width,
                             int height) {
  std::vector<int> indices;
  for (const auto& frame : frames) indices.push_back(readFrameIndex(frame.data(), width, height));
  return indices;
}

// Starts at 1 because encodeIndexedMovie numbers its frames from 1.
std::vector<int> oneTo(int count) {
  std::vector<int> indices(count);
  for (int i = 0; i < count; ++i) indices[i] = i + 1;
  return indices;
}

// Splits the packed bytes into three planes scaled to 0…1, so the float overload of readFrameIndex
// can be held against the byte overload on the same picture.
int readPlanes(const std::vector<std::uint8_t>& rgb, int width, int height) {
  std::vector<float> planes[3];
  for (auto& plane : planes) plane.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < planes[0].size(); ++i) {
    for (int c = 0; c < 3; ++c) planes[c][i] = rgb[3 * i + c] / 255.0f;
  }
  return readFrameIndex(planes[0].data(), planes[1].data(), planes[2].data(), width, height);
}

TEST(IndexedFrame, CarriesItsIndexAtEverySize) {
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{64, 64}, Size{160, 120}, Size{320, 240}, Size{322, 178},
                          Size{96, 400}}) {
    // The values include both ends of the 16-bit range, the step from the low to the high byte
    // (255, 256) and alternating bits (43690 is 0xAAAA).
    for (const int index : {0, 1, 2, 40, 255, 256, 4097, 43690, 65535}) {
      SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << " #" << index);
      const auto rgb = makeIndexedFrame(index, size.width, size.height);
      ASSERT_EQ(rgb.size(), static_cast<std::size_t>(size.width) * size.height * 3);
      EXPECT_EQ(index, readFrameIndex(rgb.data(), size.width, size.height));
      EXPECT_EQ(index, readPlanes(rgb, size.width, size.height));
    }
  }
  // Each call is just outside one limit: 65535 is the largest index and 64 the smallest side.
  EXPECT_THROW(makeIndexedFrame(65536, 320, 240), std::invalid_argument);
  EXPECT_THROW(makeIndexedFrame(-1, 320, 240), std::invalid_argument);
  EXPECT_THROW(makeIndexedFrame(1, 63, 240), std::invalid_argument);
}

TEST(IndexedFrame, BackgroundMovesFromFrameToFrame) {
  // The top rows lie outside the code: they differ only by the background.
  const auto a = makeIndexedFrame(7, 160, 120), b = makeIndexedFrame(8, 160, 120);
  // The first 20 rows, 9600 bytes. The code begins at 20 % of the height, row 24 of 120, so no
  // block reaches into them.
  const std::size_t topRows = 160 * 3 * 20;
  int differing = 0, sum = 0;
  for (std::size_t i = 0; i < topRows; ++i) {
    differing += a[i] != b[i];
    sum += a[i];
  }
  EXPECT_GT(differing, static_cast<int>(topRows / 2));
  EXPECT_NEAR(128.0, static_cast<double>(sum) / topRows, 12.0);
}

TEST(IndexedFrame, FramesWithoutAnIndexReadAsMinusOne) {
  constexpr int w = 160, h = 120;
  const auto indexed = makeIndexedFrame(1234, w, h);
  auto upsideDown = indexed, mirrored = indexed, blend = indexed;
  for (int y = 0; y < h; ++y) {
    std::copy_n(&indexed[(h - 1 - y) * w * 3], w * 3, &upsideDown[y * w * 3]);
    for (int x = 0; x < w; ++x) {
      std::copy_n(&indexed[(y * w + w - 1 - x) * 3], 3, &mirrored[(y * w + x) * 3]);
    }
  }
  const auto other = makeIndexedFrame(4321, w, h);
  // The bytes are added as int, so 255 + 255 does not wrap; where one frame is black and the other
  // white the result is a grey of about 127.
  for (std::size_t i = 0; i < blend.size(); ++i) blend[i] = (indexed[i] + other[i]) / 2;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> rgb;
  };
  std::vector<Case> cases{{"grey", std::vector<std::uint8_t>(w * h * 3, 128)},
                          {"black", std::vector<std::uint8_t>(w * h * 3, 0)},
                          {"white", std::vector<std::uint8_t>(w * h * 3, 255)},
                          {"red", std::vector<std::uint8_t>(w * h * 3, 0)},
                          {"upside down", upsideDown},
                          {"mirrored", mirrored},
                          {"blend", blend}};
  // Entry 3 is the "red" case, which starts black and gets only its first channel raised; keep
  // this position in step with the list above.
  for (int i = 0; i < w * h; ++i) cases[3].rgb[3 * i] = 255;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(-1, readFrameIndex(c.rgb.data(), w, h));
    EXPECT_EQ(-1, readPlanes(c.rgb, w, h));
  }
}

TEST(IndexedFrame, EverySingleFlippedBlockIsCaught) {
  // Flip each block of the code in turn by painting its interior the opposite colour: the markers
  // or the check bits must refuse the frame rather than give another index.
  constexpr int w = 160, h = 120;
  // 0xA5C3 has eight one bits and eight zero bits, so data blocks are flipped in both directions.
  const auto indexed = makeIndexedFrame(0xA5C3, w, h);
  // The block grid: 6 × 4 over x 5 … 95 %, y 20 … 80 %.
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 6; ++column) {
      SCOPED_TRACE(::testing::Message() << "block " << column << "," << row);
      // The centre of the block. For column 0 that is 160 * (0.05 + 0.075), about 20, in a block
      // spanning x 8 to 32.
      const int cx = static_cast<int>(w * (0.05 + 0.9 * (column + 0.5) / 6));
      const int cy = static_cast<int>(h * (0.2 + 0.6 * (row + 0.5) / 4));
      auto damaged = indexed;
      const std::uint8_t flipped = indexed[(cy * w + cx) * 3] > 127 ? 0 : 255;
      // Paints 17 × 13 pixels inside a block of 24 × 18, so the neighbouring blocks stay untouched
      // and exactly one is wrong.
      for (int y = cy - 6; y <= cy + 6; ++y) {
        for (int x = cx - 8; x <= cx + 8; ++x) {
          for (int c = 0; c < 3; ++c) damaged[(y * w + x) * 3 + c] = flipped;
        }
      }
      EXPECT_EQ(-1, readFrameIndex(damaged.data(), w, h));
    }
  }
}

class StandardMovie : public ::testing::TestWithParam<MovieFixture> {};

TEST_P(StandardMovie, EveryDecodedFrameCarriesItsIndex) {
  const MovieFixture& fixture = GetParam();
  TemporaryDirectory directory;
  constexpr int w = 320, h = 240, count = 40;
  const std::string path = encodeIndexedMovie(directory.path().string(), fixture, count, w, h);
  const auto frames = decodeRgbFrames(path, w, h);
  EXPECT_EQ(oneTo(count), readIndices(frames, w, h));
  // Must stop the test here, since frames.back() below needs at least one frame.
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(readFrameIndex(frames.back().data(), w, h), readPlanes(frames.back(), w, h));
  EXPECT_EQ(count, probeFrameCount(path));
  std::vector<bool> keys(count, false);
  // The recipe must give a positive interval, or the loop would not advance. With 40 frames, an
  // interval of 12 marks frames 0, 12, 24 and 36.
  for (int i = 0; i < count; i += fixture.keyFrameInterval) keys[i] = true;
  EXPECT_EQ(keys, probeKeyFrames(path));
  const std::string types = probePictureTypes(path);
  EXPECT_EQ(fixture.hasBFrames, types.find('B') != std::string::npos) << types;
}

INSTANTIATE_TEST_SUITE_P(Recipes, StandardMovie, ::testing::ValuesIn(standardMovieFixtures()),
                         [](const ::testing::TestParamInfo<MovieFixture>& info) {
                           // GoogleTest allows only letters, digits and underscores in parameter
                           // names, so the dashes of the recipe names have to go.
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(IndexedMovie, StandardRecipes) {
  std::vector<std::string> names;
  for (const auto& fixture : standardMovieFixtures()) names.push_back(fixture.name);
  EXPECT_EQ((std::vector<std::string>{"avi-mpeg4-bframes", "mp4-h264", "mpg-mpeg2", "mp4-h264-aac"}),
            names);
  // The audio recipe really carries an audio track.
  TemporaryDirectory directory;
  const std::string withAudio =
      encodeIndexedMovie(directory.path().string(), standardMovieFixtures()[3], 10, 64, 64);
  const ProgramRun probe = runProgram({"ffprobe", "-v", "error", "-show_entries",
                                       "stream=codec_type", "-of", "csv=p=0", withAudio});
  EXPECT_EQ("video\naudio\n", probe.output) << probe.errors;
}

TEST(IndexedMovie, PixelAspectRecipe) {
  TemporaryDirectory directory;
  const std::string path =
      encodeIndexedMovie(directory.path().string(), parMovieFixture(), 10, 160, 120);
  const ProgramRun probe =
      runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=sample_aspect_ratio", "-of", "csv=p=0", path});
  // Compares only the first five characters, which leaves out the line end after the ratio.
  EXPECT_EQ("11:10", probe.output.substr(0, 5)) << probe.errors;
  EXPECT_EQ(oneTo(10), readIndices(decodeRgbFrames(path, 160, 120), 160, 120));
}

TEST(IndexedMovie, EncodingFailureThrowsWithFfmpegsComplaint) {
  TemporaryDirectory directory;
  const MovieFixture broken{"broken", "clip.avi", {"-c:v", "no-such-codec"}, false};
  // Caught by hand rather than with EXPECT_THROW because the message must also name the rejected
  // codec.
  try {
    encodeIndexedMovie(directory.path().string(), broken, 3, 64, 64);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("no-such-codec")) << e.what();
  }
}

TEST(IndexedMovie, FramesAsImageFiles) {
  TemporaryDirectory directory;
  // Starting at 9 makes the indices 9, 10 and 11, so the zero padding is checked across the change
  // from one digit to two.
  const auto paths = writeIndexedFrames(directory.path().string(), 3, 96, 64, 9);
  ASSERT_EQ(3u, paths.size());
  EXPECT_EQ("frame-0009.png", std::filesystem::path(paths[0]).filename().string());
  EXPECT_EQ("frame-0011.png", std::filesystem::path(paths[2]).filename().string());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::vector<int>{9 + i}, readIndices(decodeRgbFrames(paths[i], 96, 64), 96, 64));
  }
}

TEST(IndexedMovie, ExtrasForTheReader) {
  TemporaryDirectory directory;
  const std::string dir = directory.path().string();
  const std::string audio = writeAudioOnlyMovie(dir);
  EXPECT_EQ(0, probeFrameCount(audio));

  const std::string stream = writeRawStream(dir, ".h264");
  EXPECT_EQ(".h264", std::filesystem::path(stream).extension().string());
  EXPECT_EQ(oneTo(120), readIndices(decodeRgbFrames(stream, 320, 240), 320, 240));
  EXPECT_THROW(writeRawStream(dir, ".exe"), std::invalid_argument);

  const std::string truncated = writeTruncatedCopy(stream, 0.5);
  // Half of an odd file size is not a whole number, hence the tolerance of one byte.
  EXPECT_NEAR(std::filesystem::file_size(stream) / 2.0,
              static_cast<double>(std::filesystem::file_size(truncated)), 1.0);
  EXPECT_NE(stream, truncated);

  const MovieFixture mpg = standardMovieFixtures()[2];
  // Segments in MPEG-TS, which both the concat and the HLS demuxer take.
  encodeIndexedMovie(dir, {"a", "a.ts", mpg.outputArguments, false}, 5, 64, 64);
  // The lengths differ on purpose: 5 + 7 gives 12, while playing one entry twice would give 10 or
  // 14.
  encodeIndexedMovie(dir, {"b", "b.ts", mpg.outputArguments, false}, 7, 64, 64);
  const std::string list = writeConcatList(dir, {"a.ts", "b.ts"});
  EXPECT_EQ(".txt", std::filesystem::path(list).extension().string());
  EXPECT_EQ(12, probeFrameCount(list));
  const std::string playlist = writePlaylist(dir, {"a.ts", "b.ts"});
  EXPECT_EQ(".m3u8", std::filesystem::path(playlist).extension().string());
  EXPECT_EQ(12, probeFrameCount(playlist));
}

TEST(IndexedMovie, ProgramsAreBounded) {
  // The program needs 10 s but gets 1 s, so it can only end by being killed.
  const ProgramRun slow = runProgram({"sleep", "10"}, 1);
  EXPECT_EQ(-1, slow.exitCode);
  const ProgramRun missing = runProgram({"no-such-program-anywhere"});
  EXPECT_EQ(-1, missing.exitCode);
  // Exit code 3 differs from both success and the -1 of a failed run, and the two words show that
  // stdout and stderr are kept apart.
  const ProgramRun echo = runProgram({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(3, echo.exitCode);
  EXPECT_EQ("out\n", echo.output);
  EXPECT_EQ("err\n", echo.errors);
}

}  // namespace
}  // namespace marquelle::testing
