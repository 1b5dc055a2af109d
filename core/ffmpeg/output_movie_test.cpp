#include "core/ffmpeg/output_movie.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/ffmpeg/input_movie.h"
#include "testing/child_process.h"
#include "testing/exception_expectations.h"
#include "testing/file_size_limit.h"
#include "testing/frame_indices.h"
#include "testing/indexed_movies.h"
#include "testing/temporary_directory.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixfmt.h>
}

namespace marquelle::core::ffmpeg {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

OutputMovie::Configuration configurationOf(int width, int height, int gop, int maxBFrames) {
  OutputMovie::Configuration configuration;
  configuration.mFrameRate = testing::kIndexedMovieFrameRate;
  configuration.mFrameWidth = width;
  configuration.mFrameHeight = height;
  configuration.mFrameAspectRatio = static_cast<double>(width) / height;
  configuration.mGroupOfPicturesSize = gop;
  configuration.mMaxBFrames = maxBFrames;
  return configuration;
}

// Hands frames first … first + count - 1, each carrying its index, to the movie.
void writeIndexedFrames(OutputMovie& movie, int first, int count) {
  const auto& configuration = movie.getConfiguration();
  for (int index = first; index < first + count; ++index) {
    std::vector<std::uint8_t> rgb =
        testing::makeIndexedFrame(index, configuration.mFrameWidth, configuration.mFrameHeight);
    Picture picture;
    picture.data[0] = rgb.data();
    picture.linesize[0] = configuration.mFrameWidth * 3;
    movie.writeFrame(&picture);
  }
}

TEST(OutputMovieConfiguration, PrintsTheVideoParametersAndItsOwn) {
  OutputMovie::Configuration configuration;
  EXPECT_EQ(1, configuration.mMaxBFrames);
  EXPECT_EQ(-1, configuration.mPixelFormatHint);
  configuration.mMaxBFrames = 3;
  configuration.mPixelFormatHint = AV_PIX_FMT_YUV420P;
  EXPECT_EQ(configuration.VideoParameters::toString() + " MAXBF: 3 PFHINT: 0",
            configuration.toString());
  std::ostringstream printed;
  printed << configuration;
  EXPECT_EQ(configuration.toString(), printed.str());
}

TEST(OutputMovieConfiguration, QualityBecomesTheEncodersFixedQuality) {
  EXPECT_EQ(1, globalQualityOf(1.0));
  EXPECT_EQ(16384, globalQualityOf(0.5));
  EXPECT_EQ(32767, globalQualityOf(0.0));
}

TEST(OutputMovie, RefusesWhatItCannotWriteAndLeavesNoFile) {
  TemporaryDirectory dir;
  struct Case {
    std::string name;
    int width;
    int height;
    double frameRate;
    std::string message;  // the path is appended in double quotes unless it ends in '!'
  };
  const Case cases[] = {
      {"clip.avi", 0, kHeight, 25, "invalid frame width in configuration for "},
      {"clip.avi", kWidth, -2, 25, "invalid frame height in configuration for "},
      {"clip.avi", kWidth, kHeight, 0, "invalid frame rate in configuration for "},
      {"clip.nosuchformat", kWidth, kHeight, 25, "unable to determine output format for "},
      {"no-extension", kWidth, kHeight, 25, "unable to determine output format for "},
      {"sound.wav", kWidth, kHeight, 25, "movie output file format contains no video encoder!"},
      {"missing/clip.avi", kWidth, kHeight, 25, "failed to open ouput movie file "},
      // libx264 takes even sizes only.
      {"odd.mp4", kWidth + 1, kHeight - 1, 25, "failed to open codec \"MP4 (MPEG-4 Part 14)\"!"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    OutputMovie::Configuration configuration = configurationOf(c.width, c.height, 12, 1);
    configuration.mFrameRate = c.frameRate;
    std::string message = c.message;
    if (message.back() == '!') {
      message.pop_back();
    } else {
      message += "\"" + path + "\"";
    }
    testing::expectThrowsMessage([&] { OutputMovie movie(path, configuration); }, message);
    EXPECT_FALSE(fs::exists(path)) << c.name;
  }
}

// Restores the working directory on leaving, so that a test can name files relative to one.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& directory) : mPrevious(fs::current_path()) {
    fs::current_path(directory);
  }
  ~WorkingDirectory() { fs::current_path(mPrevious); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path mPrevious;
};

// A name that FFmpeg would take for one of its protocols is a local file name, as for input.
TEST(OutputMovie, WritesOnlyLocalFilesWhateverTheName) {
  TemporaryDirectory dir;
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  // Neither end blocks: a movie written into the pipe must not hang the test.
  for (int end : ends) fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
  const std::string names[] = {"pipe:" + std::to_string(ends[1]) + ".avi", "file:clip.avi"};
  {
    WorkingDirectory working(dir.path());
    for (const std::string& name : names) {
      OutputMovie movie(name, configurationOf(kWidth, kHeight, 12, 1));
      writeIndexedFrames(movie, 1, 5);
    }
  }
  char byte;
  EXPECT_EQ(-1, read(ends[0], &byte, 1)) << "the movie went into the pipe";
  close(ends[0]);
  close(ends[1]);
  for (const std::string& name : names) {
    ASSERT_TRUE(fs::is_regular_file(dir.path() / name)) << name;
    EXPECT_EQ(5, testing::probeFrameCount((dir.path() / name).string())) << name;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "clip.avi"));
}

struct RoundTrip {
  std::string fileName;
  int maxBFrames;
  friend std::ostream& operator<<(std::ostream& out, const RoundTrip& trip) {
    return out << trip.fileName << " with up to " << trip.maxBFrames << " B-frames";
  }
};

class OutputMovieRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Every frame arrives, in order: none held back in the encoder at the end, none stamped out of
// place when B-frames reorder the packets; and the GOP forces every 12th frame to be a key frame.
TEST_P(OutputMovieRoundTrip, FramesComeBackInOrderWithForcedKeyFrames) {
  TemporaryDirectory dir;
  const std::string path = dir.file(GetParam().fileName);
  {
    OutputMovie movie(path, configurationOf(kWidth, kHeight, 12, GetParam().maxBFrames));
    EXPECT_EQ(AV_PIX_FMT_YUV420P, movie.getPixelFormat());
    writeIndexedFrames(movie, 1, 50);
    EXPECT_EQ(50, movie.getFrameCount());
    EXPECT_GT(movie.getBytesWritten(), 0);
  }
  EXPECT_EQ(testing::indicesOneTo(50), testing::decodedFrameIndices(path, kWidth, kHeight));
  EXPECT_EQ(50, testing::probeFrameCount(path));
  // The encoder really reorders: the case that the encoder's own time stamps must handle.
  EXPECT_NE(std::string::npos, testing::probePictureTypes(path).find('B'));
  const std::vector<bool> keys = testing::probeKeyFrames(path);
  ASSERT_EQ(50u, keys.size());
  EXPECT_TRUE(keys[0]);
  for (int frame = 12; frame <= 50; frame += 12) EXPECT_TRUE(keys[frame - 1]) << frame;
  for (int frame = 2; frame <= 50; ++frame) {
    if (frame % 12 != 0) {
      EXPECT_FALSE(keys[frame - 1]) << frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, OutputMovieRoundTrip,
                         ::testing::Values(RoundTrip{"clip.avi", 1}, RoundTrip{"clip.mp4", 1}),
                         [](const auto& info) {
                           return fs::path(info.param.fileName).extension().string().substr(1);
                         });

// The default configuration writes a movie that looks like its frames, in both containers: the
// fixed quality holds for encoders that would otherwise keep to the bit rate alone.
TEST_P(OutputMovieRoundTrip, DefaultQualityKeepsThePictures) {
  TemporaryDirectory dir;
  const std::string path = dir.file(GetParam().fileName);
  constexpr int kFrames = 10;
  {
    OutputMovie movie(path, configurationOf(kWidth, kHeight, 12, GetParam().maxBFrames));
    writeIndexedFrames(movie, 1, kFrames);
  }
  const auto decoded = testing::decodeRgbFrames(path, kWidth, kHeight);
  ASSERT_EQ(static_cast<std::size_t>(kFrames), decoded.size());
  for (int index = 1; index <= kFrames; ++index) {
    const std::vector<std::uint8_t> written = testing::makeIndexedFrame(index, kWidth, kHeight);
    double difference = 0.0;
    for (std::size_t i = 0; i < written.size(); ++i)
      difference += std::abs(static_cast<int>(written[i]) - decoded[index - 1][i]);
    EXPECT_LT(difference / static_cast<double>(written.size()), 4.0) << "frame " << index;
  }
}

TEST(OutputMovie, StampsFramesInStreamTicks) {
  TemporaryDirectory dir;
  OutputMovie avi(dir.file("clip.avi"), configurationOf(kWidth, kHeight, 12, 1));
  // The AVI muxer keeps the frame rate's time base 1/25: one tick per frame.
  for (int k : {0, 1, 7, 1000}) EXPECT_EQ(k, avi.frameToPts(k));
  OutputMovie mp4(dir.file("clip.mp4"), configurationOf(kWidth, kHeight, 12, 1));
  const AVRational base = mp4.getFormatContext()->streams[0]->time_base;
  EXPECT_EQ(static_cast<std::int64_t>(3.0 * base.den / base.num / 25), mp4.frameToPts(3));
}

// What the writer puts in the container is what the reader finds there.
TEST(OutputMovie, TheReaderSeesTheWrittenVideoAndCreationTime) {
  for (const std::string name : {"clip.mp4", "clip.avi"}) {
    TemporaryDirectory dir;
    const std::string path = dir.file(name);
    OutputMovie::Configuration configuration = configurationOf(kWidth, kHeight, 12, 1);
    // 2024-02-29 12:34:56 UTC; containers keep whole seconds.
    configuration.mCreationTime = utils::MicroTime(1709210096000000);
    {
      OutputMovie movie(path, configuration);
      EXPECT_EQ("", movie.getFileName());
      EXPECT_EQ(path, movie.getPath());
      EXPECT_TRUE(movie.getVideoTracks().empty());
      EXPECT_EQ(0, movie.getStreamCount());
      writeIndexedFrames(movie, 1, 10);
    }
    InputMovie input(path);
    const VideoParameters read = input.getVideoParameters();
    EXPECT_EQ(kWidth, read.mFrameWidth) << name;
    EXPECT_EQ(kHeight, read.mFrameHeight) << name;
    EXPECT_DOUBLE_EQ(25.0, read.mFrameRate) << name;
    EXPECT_DOUBLE_EQ(1.0, read.mPixelAspectRatio) << name;
    EXPECT_EQ(AV_PIX_FMT_YUV420P, read.mPixelFormat) << name;
    if (name == "clip.mp4") {
      EXPECT_EQ(1709210096000000, input.getCreationTime());
    }
  }
}

// A writer stopped at once (a render cancelled before its first frame) leaves a movie that opens
// or nothing, never a corrupt file.
TEST(OutputMovie, AMovieClosedWithoutFramesStillOpens) {
  for (const std::string name : {"empty.avi", "empty.mp4", "empty.mov"}) {
    TemporaryDirectory dir;
    const std::string path = dir.file(name);
    { OutputMovie movie(path, configurationOf(kWidth, kHeight, 12, 1)); }
    if (fs::exists(path)) {
      EXPECT_EQ(0, testing::probeFrameCount(path)) << name;
    }
  }
}

// A full disk: the failure surfaces as the header's or a packet's, and closing still releases
// everything (the sanitizer's leak check watches).
TEST(OutputMovie, ReportsAFullDisk) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TemporaryDirectory dir;
  const std::string path = dir.file("full.avi");
  fs::create_symlink("/dev/full", path);
  std::string message;
  try {
    OutputMovie movie(path, configurationOf(kWidth, kHeight, 12, 1));
    // More than the 256 KiB that FFmpeg buffers before its first write.
    writeIndexedFrames(movie, 1, 300);
  } catch (const exception::Exception& error) {
    message = error.getMessage();
  }
  EXPECT_TRUE(message == "failed to write output movie header for \"" + path + "\"" ||
              message == "failed to write encoded video packet for output movie \"" + path + "\"")
      << message;
}

// A file size limit, with SIGXFSZ at its default disposition as in the program, in a child
// process: the movie fails as on a full disk and the process goes on.
TEST(OutputMovie, AFileSizeLimitFailsTheMovieAndTheProcessGoesOn) {
  TemporaryDirectory dir;
  const std::string path = dir.file("limited.avi");
  const testing::ChildOutcome child = testing::runInChild([&] {
    const testing::FileSizeLimit limit(16 * 1024, testing::FileSizeLimit::Signal::AtDefault);
    try {
      OutputMovie movie(path, configurationOf(kWidth, kHeight, 12, 1));
      writeIndexedFrames(movie, 1, 300);
    } catch (const exception::Exception& error) {
      return error.getMessage();
    }
    return std::string("nothing thrown");
  });
  EXPECT_EQ("exited 0", child.ending);
  EXPECT_TRUE(child.text == "failed to write output movie header for \"" + path + "\"" ||
              child.text == "failed to write encoded video packet for output movie \"" + path + "\"")
      << child.text;
}

TEST(OutputMovie, DrainingEndsTheInput) {
  TemporaryDirectory dir;
  const std::string path = dir.file("clip.avi");
  {
    OutputMovie movie(path, configurationOf(kWidth, kHeight, 12, 1));
    writeIndexedFrames(movie, 1, 5);
    movie.writeFrame(nullptr);
    EXPECT_EQ(6, movie.getFrameCount());
    testing::expectThrowsMessage([&] { writeIndexedFrames(movie, 6, 1); },
                                 "failed to encode video frame for output movie \"" + path + "\"");
    EXPECT_EQ(6, movie.getFrameCount());
    Picture empty;
    testing::expectThrowsMessage([&] { movie.writeFrame(&empty); },
                                 "failed to convert frame for output movie \"" + path + "\"");
  }
  EXPECT_EQ(testing::indicesOneTo(5), testing::decodedFrameIndices(path, kWidth, kHeight));
}

}  // namespace
}  // namespace marquelle::core::ffmpeg
