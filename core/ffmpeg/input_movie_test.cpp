/*
 * Opens small movies through InputMovie and checks the tracks, messages and numbers that result,
 * and also feeds it files that must not open. The clips shared between tests come from Movies,
 * which encodes them on first use; the other inputs are written into a temporary directory owned
 * by the test that needs them. Failures are compared with the full message, so a change of wording
 * in InputMovie has to be made here too. The last tests attach a SampleReader to show that a copy
 * reads independently and that end of stream reaches the queue of both tracks.
 */
#include "core/ffmpeg/input_movie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/exception/exception.h"
#include "core/ffmpeg/ffmpeg_error.h"
#include "core/ffmpeg/sample_reader.h"
#include "testing/exception_expectations.h"
#include "testing/indexed_movies.h"
#include "testing/random.h"
#include "testing/temporary_directory.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace marquelle::core::ffmpeg {
namespace {

using marquelle::testing::expectThrowsMessage;
using marquelle::testing::MovieFixture;
using marquelle::testing::TemporaryDirectory;

// The movies of this program, each encoded once.
class Movies {
 public:
  // The static local is built on the first call, so the encoding cost falls on the first test that
  // needs a clip and is not paid again.
  static Movies& get() {
    static Movies movies;
    return movies;
  }
  const std::string& withAudio() const { return mWithAudio; }
  const std::string& mpeg2() const { return mMpeg2; }
  const std::string& transportStream() const { return mTransportStream; }
  const TemporaryDirectory& directory() const { return mDirectory; }

 private:
  // A fixture is picked by its name. If the standard list had no entry of that name, the path
  // would stay empty and a test using it would fail with "file not found".
  Movies() {
    for (const auto& fixture : marquelle::testing::standardMovieFixtures()) {
      if (fixture.name == "mp4-h264-aac") mWithAudio = encode(fixture);
      if (fixture.name == "mpg-mpeg2") mMpeg2 = encode(fixture);
    }
    // This clip is described here directly, not looked up in the standard list. It serves as the
    // segment that the playlist and the concatenation list point to.
    mTransportStream = encode({"ts-mpeg2", "segment.ts", {"-c:v", "mpeg2video"}, false});
  }
  // Writes 30 frames of 160 by 120 pixels and returns the path. At the 25 frames per second
  // checked further down that makes 30 / 25 = 1.2 seconds, so changing these numbers breaks the
  // expected duration and sizes.
  std::string encode(const MovieFixture& fixture) {
    return marquelle::testing::encodeIndexedMovie(mDirectory.path().string(), fixture, 30, 160,
                                                  120);
  }

  // Being a member of the static instance, the directory outlasts the individual tests, which lets
  // them share the encoded files.
  TemporaryDirectory mDirectory;
  std::string mWithAudio;
  std::string mMpeg2;
  std::string mTransportStream;
};

// Builds the message with the same prefix that InputMovie puts before its own reasons.
std::string failure(const std::string& path, const std::string& reason) {
  return "Failed to open movie file \"" + path + "\": " + reason;
}

// The reasons come from two stages. checkExists rejects missing names and anything that is not a
// regular file before a byte is read; probe then rejects content that no format matches with
// enough confidence.
TEST(InputMovie, BadFilesFailWithTheirReason) {
  TemporaryDirectory directory;
  // Longer than the largest probe of 1048576 bytes, so the probe goes through all its sizes, from
  // 4096 doubling to 1048576, without meeting the end of the file. The empty file covers the
  // opposite case, where the first round already ends the loop.
  std::string random(1258291, '\0');  // 1.2 MiB
  for (char& c : random) c = static_cast<char>(marquelle::testing::uniformInt(0, 255));
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {directory.file("missing.avi"), "file not found"},
      {directory.write("notes.txt", "These are not the frames you are looking for.\n"),
       "unrecognised input file format"},
      {directory.write("empty.mp4", ""), "unrecognised input file format"},
      {directory.write("noise.avi", random), "unrecognised input file format"},
      {directory.file("pipe.mp4"), "not a regular file"},
      {directory.path().string(), "not a regular file"},
  };
  // The pipe has to exist before the loop runs, otherwise its case would report "file not found".
  // Nothing ever writes to it, so an open that tried to read it would hang the test.
  ASSERT_EQ(0, ::mkfifo(directory.file("pipe.mp4").c_str(), 0600));
  for (const auto& c : cases)
    expectThrowsMessage([&] { InputMovie movie(c.path); }, failure(c.path, c.reason));
}

// The string is built with an explicit length of 20, that is 4 + 4 + 8 + 4 bytes, because it
// contains zero bytes that would otherwise end it early. The literal is split after the size field
// so that the A of AVI is not taken as another hexadecimal digit of the escape.
TEST(InputMovie, AHeaderWithoutBodyFailsWithFfmpegsReason) {
  TemporaryDirectory directory;
  // Recognised as avi by its first bytes, but nothing follows the header's start.
  const std::string path = directory.write(
      "header.avi", std::string("RIFF" "\x10\x00\x00\x00" "AVI LIST" "\x04\x00\x00\x00", 20));
  try {
    InputMovie movie(path);
    ADD_FAILURE() << "a bare header opened";
  } catch (const FfmpegError& e) {
    // FFmpeg reports errors as negative numbers, and the exception keeps that number besides the
    // text. Only the start of the message is compared, since the rest is FFmpeg's own wording.
    EXPECT_LT(e.getResult(), 0);
    EXPECT_EQ(0u, e.getMessage().find("Failed to open movie file \"" + path + "\": "))
        << e.getMessage();
    EXPECT_EQ(e.getMessage(), e.what());
  }
}

// The probe recognises both lists and refuses them by format name before avformat_open_input is
// called, so the segment they name is not opened through them. Opening the segment directly
// afterwards shows that the list is what was refused, not the content.
TEST(InputMovie, ListsOfOtherFilesAreRefusedUnread) {
  const Movies& movies = Movies::get();
  TemporaryDirectory directory;
  // Both lists name a segment that FFmpeg would otherwise open and play.
  const std::string segment = movies.transportStream();
  const struct {
    std::string path;
    std::string format;
  } cases[] = {
      {marquelle::testing::writePlaylist(directory.path().string(), {segment}), "hls"},
      {marquelle::testing::writeConcatList(directory.path().string(), {segment}), "concat"},
  };
  for (const auto& c : cases)
    expectThrowsMessage([&] { InputMovie movie(c.path); },
                        failure(c.path, "format \"" + c.format +
                                            "\" reads other files or addresses and is not "
                                            "accepted"));
  // The segment itself is an ordinary movie.
  InputMovie movie(segment);
  EXPECT_EQ(1u, movie.getVideoTracks().size());
}

// The web address fails in checkExists, which looks it up in the file system before FFmpeg is
// involved, so the test needs no network and no server on that port.
TEST(InputMovie, ANameIsAlwaysALocalPath) {
  const Movies& movies = Movies::get();
  TemporaryDirectory directory;
  // A file whose name FFmpeg would read as its concatenation protocol opens as itself.
  const std::string odd = directory.file("concat:clip.mpg");
  std::filesystem::copy_file(movies.mpeg2(), odd);
  InputMovie movie(odd);
  EXPECT_EQ(1u, movie.getVideoTracks().size());
  // An address is not a file.
  expectThrowsMessage([] { InputMovie m("http://127.0.0.1:9/clip.mp4"); },
                      failure("http://127.0.0.1:9/clip.mp4", "file not found"));
}

// The default configuration has ten video records and no audio records. The audio stream therefore
// still counts as a stream of the file but gets no track.
TEST(InputMovie, DefaultConfigurationMakesOnlyTheVideoTrack) {
  InputMovie movie(Movies::get().withAudio());
  ASSERT_EQ(2, movie.getStreamCount());
  EXPECT_EQ(1u, movie.getVideoTracks().size());
  EXPECT_TRUE(movie.getAudioTracks().empty());
  std::ostringstream text;
  movie.describe(text);
  EXPECT_NE(std::string::npos, text.str().find("2 tracks in file, 1 track decodable"))
      << text.str();
  const std::string name = std::filesystem::path(Movies::get().withAudio()).filename().string();
  EXPECT_EQ(0u, text.str().find("Movie: \"" + name + "\" duration ")) << text.str();
  EXPECT_NE(std::string::npos, text.str().find(" frames (from stream)")) << text.str();

  // Stream 0 is the video. Stream 1 exists without a track and index 2 lies past the end, and both
  // give null; only a negative index is an error.
  EXPECT_EQ(movie.getVideoTracks()[0].get(), movie.getTrackForStream(0));
  EXPECT_EQ(nullptr, movie.getTrackForStream(1));
  EXPECT_EQ(nullptr, movie.getTrackForStream(2));
  expectThrowsMessage([&] { movie.getTrackForStream(-1); }, "Invalid track index -1");
  expectThrowsMessage([&] { movie.doAllTracks({}); }, "empty function passed to doAllTracks");

  const VideoParameters parameters = movie.getVideoParameters();
  EXPECT_EQ(25.0, parameters.mFrameRate);
  EXPECT_EQ(160, parameters.mFrameWidth);
  EXPECT_EQ(120, parameters.mFrameHeight);
  EXPECT_DOUBLE_EQ(160.0 / 120.0, parameters.mFrameAspectRatio);
  // The tolerance leaves room for a container duration that is not exactly 30 frames long, for
  // instance because of the audio.
  EXPECT_NEAR(1.2, movie.getDuration(), 0.05);
}

TEST(InputMovie, ConfigurationChoosesTheTracks) {
  const std::string& path = Movies::get().withAudio();
  {
    InputMovie movie(path, InputMovie::Configuration::create(1, 1, 0));
    EXPECT_EQ(1u, movie.getVideoTracks().size());
    EXPECT_EQ(1u, movie.getAudioTracks().size());
    std::ostringstream text;
    movie.describe(text);
    EXPECT_NE(std::string::npos, text.str().find("2 tracks in file, 2 tracks decodable"));
    EXPECT_NE(std::string::npos, text.str().find("\nAudio track codec: Audio: aac"));
  }
  {
    // Switching off record 0 is enough to lose all video tracks. Records are indexed by the number
    // of tracks already made, so while the list is empty every video stream meets record 0 again.
    auto configuration = InputMovie::Configuration::getDefault();
    configuration.mVideoTracks[0].mEnabled = false;
    InputMovie movie(path, configuration);
    EXPECT_TRUE(movie.getVideoTracks().empty());
    // Without a video track the parameters are placeholders: size 0, pixel format -1 and a group
    // size of 1. Code that reads them must not take them for a real picture.
    const VideoParameters parameters = movie.getVideoParameters();
    EXPECT_EQ(0, parameters.mFrameWidth);
    EXPECT_EQ(-1, parameters.mPixelFormat);
    EXPECT_EQ(1, parameters.mGroupOfPicturesSize);
    EXPECT_FALSE(movie.rewind());
  }
}

TEST(InputMovie, ARequiredTrackWithoutDecoderFailsTheOpen) {
  TemporaryDirectory directory;
  // An avi whose video is tagged with a four-character code no decoder knows.
  std::ifstream in(Movies::get().mpeg2(), std::ios::binary);
  const std::string mpeg =
      marquelle::testing::encodeIndexedMovie(directory.path().string(),
                                             {"avi", "clip.avi", {"-c:v", "mpeg4"}, false}, 10,
                                             96, 64);
  std::ifstream file(mpeg, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The replacement has the same length as the code it overwrites, so the offsets and sizes stored
  // in the avi stay valid. The search can start from the beginning each time because the new text
  // never matches.
  for (std::size_t at = bytes.find("FMP4"); at != std::string::npos; at = bytes.find("FMP4"))
    bytes.replace(at, 4, "QQQQ");
  const std::string unknown = directory.write("unknown.avi", bytes);

  // With the default, optional record the stream is counted but left without a track. The same
  // file with a required record makes the open throw.
  InputMovie optional(unknown);
  EXPECT_EQ(1, optional.getStreamCount());
  EXPECT_TRUE(optional.getVideoTracks().empty());
  expectThrowsMessage([&] { InputMovie required(unknown, InputMovie::Configuration::create(1, 0, 0)); },
                      "failed to find decoder: 0");
}

// The copy constructor opens the stored path again, so the two movies have their own container,
// tracks and queues. Reading a packet through one must leave the queue of the other at 0.
TEST(InputMovie, ACopyIsAnIndependentMovie) {
  auto original = std::make_unique<InputMovie>(Movies::get().mpeg2());
  InputMovie copy(*original);
  EXPECT_NE(original->getFormatContext(), copy.getFormatContext());
  EXPECT_NE(original->getVideoTracks()[0].get(), copy.getVideoTracks()[0].get());
  SampleReader reader(*original);
  ASSERT_TRUE(reader.readNext());
  EXPECT_EQ(1, original->getVideoTracks()[0]->getQueueLength());
  EXPECT_EQ(0, copy.getVideoTracks()[0]->getQueueLength());
  // Destroying the original first shows that the copy borrows nothing from it; the reads below
  // would otherwise use freed memory.
  original.reset();
  SampleReader copyReader(copy);
  EXPECT_TRUE(copyReader.readNext());
  EXPECT_TRUE(copy.rewind());
}

TEST(InputMovie, ReadingToTheEndQueuesEndOfStreamOnEveryTrack) {
  // One video and one audio record are requested so that both queues can be checked for their own
  // end marker.
  InputMovie movie(Movies::get().withAudio(), InputMovie::Configuration::create(1, 1, 0));
  SampleReader reader(movie);
  // Queues of 20 MiB and 2 MiB hold the whole small movie.
  while (reader.readNext()) {
  }
  for (MovieTrack* track : {static_cast<MovieTrack*>(movie.getVideoTracks()[0].get()),
                            static_cast<MovieTrack*>(movie.getAudioTracks()[0].get())}) {
    Packet packet;
    // Starts as true so that the check below proves the call cleared it. A false return with
    // stopped false means the end of the stream, not an interruption, and the end marker is then
    // left in packet.
    bool stopped = true;
    bool first = false;
    int packets = 0;
    while (track->getNextPacket(packet, stopped, first)) ++packets;
    EXPECT_GT(packets, 10);
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(packet.isEndOfStream());
  }
  // Repositioning empties the queues and reading starts again at the first packet.
  ASSERT_TRUE(reader.seek(0, 0.0, true));
  EXPECT_EQ(0, movie.getVideoTracks()[0]->getQueueLength());
  EXPECT_TRUE(reader.readNext());
}

}  // namespace
}  // namespace marquelle::core::ffmpeg
