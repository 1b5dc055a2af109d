/*
 * Tests the factory functions against real files: an encoded movie, an audio-only file, a damaged
 * MP4, numbered and unrelated images, and a text file. The movie and the audio file are shared
 * through Files, while the other tests write what they need into directories of their own.
 * Failures are checked by their exact wording, and often along several routes, because the same
 * failure can come as an exception, as a stored text or as the result of checkMovieFiles.
 */
#include "core/movie/movie_factory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/movie/video_track.h"
#include "testing/encoded_movies.h"
#include "testing/exception_expectations.h"
#include "testing/image_files.h"
#include "testing/indexed_movies.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::movie {
namespace {

using marquelle::testing::expectThrowsMessage;
using marquelle::testing::TemporaryDirectory;

// One small movie and one audio-only file for the whole program.
struct Files {
  // The function's static is built on first use, so the encoding runs once however many tests ask,
  // and a run that needs neither file skips it.
  static const Files& get() {
    static const Files files;
    return files;
  }
  Files() {
    movie = marquelle::testing::encodeIndexedMovie(
        directory.path().string(), marquelle::testing::standardMovieFixture("mpg-mpeg2"), 12, 160,
        120);
    audio = marquelle::testing::writeAudioOnlyMovie(directory.path().string());
  }
  // Both files are written here, so the directory has to live as long as their paths are in use.
  TemporaryDirectory directory;
  std::string movie;
  std::string audio;
};

TEST(MovieFactory, AMovieFileOpensAsAFileBackedMovie) {
  auto movie = makeMovie(Files::get().movie);
  ASSERT_TRUE(movie);
  EXPECT_FALSE(movie->isImageSequence());
  EXPECT_EQ(12, movie->getVideoTrack().getFrameCount());
  std::string codec;
  EXPECT_TRUE(isMovieFile(Files::get().movie, &codec));
  EXPECT_EQ("MPEG-2 video", codec);
  auto configured = makeMovie(Files::get().movie,
                              TrackConfiguration::create(1048576, true, true, false, false, false),
                              TrackConfiguration::createWithMotionVectors(1048576), nullptr);
  // Frame 12 is the last of the twelve, so reaching it takes the configured decoder to the end of
  // the movie.
  EXPECT_TRUE(configured->gotoFrame(12));
}

TEST(MovieFactory, AFileWithoutVideoIsReportedAsTheCallerAsks) {
  const std::string& audio = Files::get().audio;
  const std::string message = "no decodable video track in movie file \"" + audio + "\"";
  expectThrowsMessage([&] { makeMovie(audio); }, message);
  std::string errorText;
  // With an error text given, the same words are stored instead of thrown.
  EXPECT_EQ(nullptr, makeMovie(audio, &errorText));
  EXPECT_EQ(message, errorText);
  // Cleared so that the next check cannot pass on the text left by the previous call.
  errorText.clear();
  // Null despite throwOnError being true: a single file goes to makeMovie, which returns null
  // whenever it has an error text to fill.
  EXPECT_EQ(nullptr, makeMovieFromFiles({audio}, true, &errorText));
  EXPECT_EQ(message, errorText);
  EXPECT_FALSE(isMovieFile(audio));
}

// An H.264 MP4 whose stream parameters (the sequence parameter set in its avcC box) are
// overwritten: the container still gives the picture size, but the decoder finds no picture
// format, so no frame of it can be converted.
TEST(MovieFactory, AMovieWhoseFramesCannotBeDecodedSaysSoAndNamesTheFile) {
  TemporaryDirectory directory;
  const std::string path = directory.file("damaged.mp4");
  ASSERT_TRUE(marquelle::testing::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25",
                                             "-frames:v", "10", "-c:v", "libx264", "-pix_fmt",
                                             "yuv420p", path}));
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The parameter set starts after the box's tag and 8 bytes of its header.
  const std::size_t box = bytes.find("avcC");
  ASSERT_LT(box + 24, bytes.size());
  // The tag's 4 bytes and the 8 after it make offset 12; the 12 bytes from there to offset 23 are
  // overwritten, hence the bound of 24 above. Replacing 12 bytes by 12 keeps the file's length, so
  // the container's other offsets still hold.
  bytes.replace(box + 12, 12, 12, '\x55');
  // The temporary stream closes at the end of the statement, which puts the bytes on disk before
  // makeMovie opens the path.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  const std::string message = "the frames of movie file \"" + path +
                              "\" cannot be decoded: its video stream gives no picture format "
                              "(the file may be damaged)";
  // The container opens and lists a video track; the refusal comes only when MovieImpl builds its
  // track and finds the pixel format negative.
  expectThrowsMessage([&] { makeMovie(path); }, message);
  EXPECT_EQ(message, checkMovieFiles({path}));
}

TEST(MovieFactory, DirectoriesOpenAsImageSequencesWhenTheirFilesAreNumbered) {
  TemporaryDirectory numbered;
  marquelle::testing::writeIndexedFrames(numbered.path().string(), 3, 80, 80);
  auto movie = makeMovie(numbered.path().string());
  ASSERT_TRUE(movie);
  EXPECT_TRUE(movie->isImageSequence());
  EXPECT_EQ("frame-%04d.png", movie->getFileSpec());
  EXPECT_EQ(3, movie->getVideoTrack().getFrameCount());
  EXPECT_TRUE(isDirectoryPath(numbered.path().string()));

  TemporaryDirectory unrelated;
  const auto frames = marquelle::testing::writeIndexedFrames(unrelated.path().string(), 2, 80, 80);
  // After the rename the two names share no numbered pattern, so the directory is no sequence.
  std::filesystem::rename(frames[1], unrelated.file("other-7.png"));
  expectThrowsMessage([&] { makeMovie(unrelated.path().string()); },
                      "list of files is not a valid sequence of images");
  std::string errorText;
  // The same failure has two wordings: the stored text differs from the one thrown above, and
  // checkMovieFiles returns the stored one because it asks for no exception.
  EXPECT_EQ(nullptr, makeMovieFromFiles({unrelated.path().string()}, false, &errorText));
  EXPECT_EQ("not a valid list of image files", errorText);
  EXPECT_EQ("not a valid list of image files", checkMovieFiles({unrelated.path().string()}));

  // Two or more names are a list of images.
  auto list = makeMovieFromFiles({frames[0], unrelated.file("other-7.png")}, true, nullptr);
  // The pair refused as a directory is accepted here, since an explicit list is not matched
  // against a pattern.
  ASSERT_TRUE(list);
  EXPECT_EQ(2, list->getVideoTrack().getFrameCount());
}

TEST(MovieFactory, MissingAndEmptyInputsGiveTheirMessages) {
  EXPECT_EQ("no movie files specified", checkMovieFiles({}));
  expectThrowsMessage([] { makeMovieFromFiles({}, true, nullptr); }, "no files specified");
  // With neither an exception nor a text asked for, null is the only sign of failure.
  EXPECT_EQ(nullptr, makeMovieFromFiles({}, false, nullptr));
  EXPECT_EQ("", checkMovieFiles({Files::get().movie}));

  TemporaryDirectory directory;
  const std::string missing = directory.file("gone");
  std::string errorText;
  // This function throws even when it has an error text to fill, so both are checked; the message
  // holds only the last part of the path.
  expectThrowsMessage([&] { makeImageSequenceMovie(missing, "f%04d.png", &errorText); },
                      "image sequence movie directory \"gone\" does not exist");
  EXPECT_EQ("image sequence movie directory \"gone\" does not exist", errorText);

  const std::string text = directory.write("notes.txt", "not a movie\n");
  EXPECT_FALSE(isMovieFile(text));
  EXPECT_EQ("Failed to open movie file \"" + text + "\": unrecognised input file format",
            checkMovieFiles({text}));
  // A container that cannot be opened throws although errorText is given; that text serves only
  // files that open without decodable video.
  expectThrowsMessage([&] { makeMovie(directory.file("nothing.mp4"), &errorText); },
                      "Failed to open movie file \"" + directory.file("nothing.mp4") +
                          "\": file not found");
  EXPECT_FALSE(isDirectoryPath(text));
}

}  // namespace
}  // namespace marquelle::core::movie
