/*
 * Checks movies made of image files against small pictures written to temporary directories. The
 * helper Sequence stores each frame's number as its red value, and frameIndexOf turns the picture
 * a movie shows back into that number, so a test can tell which file was really read. From there
 * the tests go through opening and listing, seeking and stepping, refreshing and cloning, and the
 * XML side file that carries the frame rate. The later ones replace images or the side file by
 * broken content on disk and check what the movie falls back to.
 */
#include "core/movie/image_sequence_movie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "core/movie/image_file_mutex.h"
#include "core/movie/movie_validator.h"
#include "core/movie/video_track.h"
#include "testing/exception_expectations.h"
#include "testing/image_files.h"
#include "testing/temporary_directory.h"
#include "testing/text_pattern.h"
#include "testing/wait.h"

namespace marquelle::core::movie {
namespace {

using Strings = std::vector<std::string>;
using testing::TemporaryDirectory;

// A directory of frames f1.png .. fN.png, frame i with red value i.
struct Sequence {
  // Numbering starts at 1, as the track's frame numbers do, so frame number and red value agree
  // until a test changes the files.
  explicit Sequence(int count) {
    for (int i = 1; i <= count; ++i) add(i);
  }
  // Also called by tests to add a file after a movie has listed the directory. The value is stored
  // in 8 bits, so i must stay at or below 255 to come back unchanged.
  void add(int i) {
    std::vector<std::uint16_t> values;
    // Six pixels fill the 3 by 2 picture, each with red i and no green or blue.
    for (int p = 0; p < 6; ++p) values.insert(values.end(), {static_cast<std::uint16_t>(i), 0, 0});
    EXPECT_TRUE(
        testing::writeImageFile(dir.file("f" + std::to_string(i) + ".png"), 3, 2, 3, 8, values));
  }
  std::string directory() const { return dir.path().string(); }
  // The pattern is part of the name literally: the percent sign and the d are characters of the
  // side file's name and are not replaced by a number.
  std::string sideFile() const { return dir.file("f%d.png.xml"); }
  TemporaryDirectory dir;
};

// The red plane holds the byte divided by 255, so multiplying and rounding restores it: frame 4
// gives 4 / 255, then 4 again. Rounding matters because the float product may fall just below the
// whole number. It reads the current picture and does not step to another frame.
int frameIndexOf(Movie& movie) {
  return static_cast<int>(std::lround(movie.getVideoTrack().getRedPlane()[0] * 255.0f));
}

TEST(ImageSequenceMovie, ListMovieNeedsTwoImagesAndNamesItsEnds) {
  testing::expectThrowsMessage([] { ImageSequenceMovie m(Strings{}); },
                               "There must be at least 2 images in the movie");
  testing::expectThrowsMessage([] { ImageSequenceMovie m(Strings{"c:/x/a1.png"}); },
                               "There must be at least 2 images in the movie");
  // Nothing has been written at these paths: a list movie takes its names as given, and an image
  // that cannot be read does not stop it from opening.
  ImageSequenceMovie movie(Strings{"c:/x/a1.png", "c:/x/a9.png"});
  EXPECT_EQ("a1.png ... a9.png", movie.getDisplayName());
  EXPECT_EQ("image sequence movie: 2 images", movie.describe());
  // A list may span several directories, so file name, directory and pattern are all empty; the
  // names are had from getFileNames alone.
  EXPECT_EQ("", movie.getFileName());
  EXPECT_EQ("", movie.getDirectory());
  EXPECT_EQ("", movie.getFileSpec());
  EXPECT_EQ((Strings{"c:/x/a1.png", "c:/x/a9.png"}), movie.getFileNames());
  EXPECT_TRUE(movie.isImageSequence());
  EXPECT_EQ(1, movie.getKeyframeSpacing());
  EXPECT_FALSE(movie.isReading());
}

TEST(ImageSequenceMovie, DirectoryMovieListsItsFrames) {
  Sequence seq(5);
  // This name does not fit the pattern, so the counts below stay at 5.
  seq.dir.write("notes.txt", "x");
  // With a slash at the end the path has no last component to show, and the display name becomes a
  // dot.
  ImageSequenceMovie movie(seq.directory() + "/", "f%d.png");
  EXPECT_EQ(".", movie.getDisplayName());
  ImageSequenceMovie plain(seq.directory(), "f%d.png");
  EXPECT_EQ(seq.dir.path().filename().string(), plain.getDisplayName());
  EXPECT_EQ(seq.directory(), plain.getFileName());
  EXPECT_EQ(seq.directory(), plain.getDirectory());
  EXPECT_EQ("f%d.png", plain.getFileSpec());
  // A directory movie gives bare names, where a list movie gives back the full paths it was made
  // from.
  EXPECT_EQ((Strings{"f1.png", "f2.png", "f3.png", "f4.png", "f5.png"}), plain.getFileNames());
  EXPECT_EQ("image sequence movie: 5 images", plain.describe());
  // Without a side file the rate is 25 frames a second, so 5 images last 0.2 seconds and one image
  // 0.04.
  EXPECT_DOUBLE_EQ(5.0 / 25.0, plain.getDuration());
  EXPECT_DOUBLE_EQ(1.0 / 25.0, plain.getKeyframeInterval());
}

TEST(ImageSequenceMovie, RefusesAMissingDirectoryAndPatternsThatLeaveIt) {
  TemporaryDirectory dir;
  // The message names the directory by its last component, not by its whole path.
  testing::expectThrowsMessage([&] { ImageSequenceMovie m(dir.file("gone"), "f%d.png"); },
                               "image sequence movie directory \"gone\" does not exist");
  // Both kinds of slash are refused whatever the platform, and so are two dots anywhere in the
  // pattern: the last one is refused though it names no parent directory.
  for (const char* spec : {"../f%d.png", "sub/f%d.png", "sub\\f%d.png", "..", "f..%d.png"})
    testing::expectThrowsMessage(
        [&] { ImageSequenceMovie m(dir.path().string(), spec); },
        std::string("invalid image sequence file pattern \"") + spec + "\"");
}

TEST(ImageSequenceMovie, PositionsAndReadsFrames) {
  Sequence seq(6);
  ImageSequenceMovie movie(seq.directory(), "f%d.png");
  // A new movie stands before its first frame, so the first decode gives frame 1.
  EXPECT_TRUE(movie.decodeNextFrame());
  EXPECT_EQ(1, frameIndexOf(movie));
  EXPECT_TRUE(movie.seekToFrame(4, false));
  EXPECT_EQ(4, movie.getVideoTrack().getFrameNumber());
  EXPECT_EQ(4, frameIndexOf(movie));
  // The seek has already read frame 4, so decoding goes on with frame 5 instead of giving 4 again.
  EXPECT_TRUE(movie.decodeNextFrame());
  EXPECT_EQ(5, frameIndexOf(movie));
  EXPECT_TRUE(movie.gotoFrame(2));
  EXPECT_EQ(2, frameIndexOf(movie));
  EXPECT_TRUE(movie.advanceToFrame(6));
  EXPECT_EQ(6, frameIndexOf(movie));
  // Frame 7 lies past the 6 files and frames count from 1, so both seeks are refused, and the
  // position stays at 6.
  EXPECT_FALSE(movie.gotoFrame(7));
  EXPECT_FALSE(movie.seekToFrame(0, true));
  EXPECT_EQ(6, movie.getVideoTrack().getFrameNumber());

  // A time seek reads nothing: the frame file may even go before the next read.
  EXPECT_TRUE(movie.seekToTime(2.0 / 25.0, true));
  // At 25 frames a second 2 / 25 seconds is frame 0.08 * 25 + 1 = 3. The decode after a time seek
  // reads that frame itself, not the one after it.
  EXPECT_TRUE(movie.decodeNextFrame());
  EXPECT_EQ(3, frameIndexOf(movie));
  EXPECT_TRUE(movie.seekToTime(0.0, false));
  std::filesystem::remove(seq.dir.file("f2.png"));
  std::filesystem::rename(seq.dir.file("f3.png"), seq.dir.file("f2.png"));
  // The picture of frame 3 is still in memory, so neither the pending seek nor the changed files
  // alter what is shown.
  EXPECT_EQ(3, frameIndexOf(movie));
  EXPECT_TRUE(movie.decodeNextFrame());
  EXPECT_EQ(1, frameIndexOf(movie));
  // Five files are listed after frame 1, so the sixth call at the latest runs past the end; the
  // chain stops at the first call that fails.
  EXPECT_FALSE(movie.decodeNextFrame() && movie.decodeNextFrame() && movie.decodeNextFrame() &&
               movie.decodeNextFrame() && movie.decodeNextFrame() && movie.decodeNextFrame());
}

TEST(ImageSequenceMovie, AnExactSeekDoesNotReachAFrameWhoseFileIsNoPicture) {
  Sequence seq(4);
  // The file begins like a PNG but holds no picture. Its name fits the pattern, so it is still
  // listed and keeps its place as frame 3.
  seq.dir.write("f3.png", std::string("\x89PNG but only noise after it", 28));
  ImageSequenceMovie movie(seq.directory(), "f%d.png");
  EXPECT_TRUE(movie.seekToFrame(2, true));
  EXPECT_FALSE(movie.seekToFrame(3, true));
  // The failed seek does not hinder the next one: frame 4 is reached as usual.
  EXPECT_TRUE(movie.seekToFrame(4, true));
  // Playback still steps over it, showing the placeholder.
  EXPECT_TRUE(movie.seekToFrame(3, false));
}

TEST(ImageSequenceMovie, RefreshAndCloneListTheDirectoryAgain) {
  Sequence seq(3);
  ImageSequenceMovie movie(seq.directory(), "f%d.png");
  ASSERT_TRUE(movie.gotoFrame(2));
  seq.add(4);
  // The list is made when the movie is opened, so the new file does not count until a refresh or a
  // clone lists the directory again.
  EXPECT_EQ(3, movie.getVideoTrack().getFrameCount());

  std::unique_ptr<Movie> clone = movie.clone();
  EXPECT_EQ(4, clone->getVideoTrack().getFrameCount());
  // The clone starts before its first frame, although its source stands at frame 2.
  EXPECT_EQ(0, clone->getVideoTrack().getFrameNumber());
  // The clone has a thread check of its own: another thread may use it.
  int read = 0;
  // The first checked call makes its thread the track's owner. The count and frame number asked
  // for above are not checked, so the clone is still free for this thread to take.
  std::thread other([&] {
    clone->decodeNextFrame();
    // Taken here and handed over in a variable, because the clone now belongs to this thread and
    // checked calls from the test's own thread would throw.
    read = frameIndexOf(*clone);
  });
  other.join();
  EXPECT_EQ(1, read);

  movie.refresh();
  EXPECT_EQ(4, movie.getVideoTrack().getFrameCount());
  // Refreshing gives up the position at frame 2, so the next decode starts again with frame 1.
  EXPECT_EQ(0, movie.getVideoTrack().getFrameNumber());
  EXPECT_TRUE(movie.decodeNextFrame());
  EXPECT_EQ(1, frameIndexOf(movie));

  // The names are out of order on purpose: a list movie keeps the order given, so its first frame
  // is file 3.
  ImageSequenceMovie list(Strings{seq.dir.file("f3.png"), seq.dir.file("f1.png")});
  std::unique_ptr<Movie> listClone = list.clone();
  EXPECT_EQ(list.getFileNames(), listClone->getFileNames());
  EXPECT_TRUE(listClone->decodeNextFrame());
  EXPECT_EQ(3, frameIndexOf(*listClone));
}

// Clones are made for other threads, and some image plug-ins read one file at a time in the whole
// process: a clone takes its frame size from its source's first image and reads that image only
// when a picture is asked for before its first frame. It then shows what its source shows.
TEST(ImageSequenceMovie, AClonesFirstImageIsReadWhenItsPictureIsFirstAskedFor) {
  Sequence seq(3);
  ImageSequenceMovie directory(seq.directory(), "f%d.png");
  // The two sources start with different files, so the expected first red value is 1 for the
  // directory and 3 for the list.
  ImageSequenceMovie list(Strings{seq.dir.file("f3.png"), seq.dir.file("f1.png")});
  for (Movie* source : std::vector<Movie*>{&directory, &list}) {
    SCOPED_TRACE(source->getDisplayName());
    std::unique_ptr<Movie> clone;
    {
      // Another thread holds the image file lock: a clone that read a file would wait for it.
      std::unique_lock<std::recursive_mutex> held(imageFileMutex());
      std::atomic<bool> made{false};
      std::thread cloner([&] {
        clone = source->clone();
        made = true;
      });
      const bool madeWhileHeld = testing::waitUntil([&] { return made.load(); }, 60.0);
      // Released before the join, so that a clone that did wait for the lock can finish and the
      // test fails on the expectation below instead of hanging.
      held.unlock();
      cloner.join();
      EXPECT_TRUE(madeWhileHeld);
    }
    ASSERT_NE(nullptr, clone);
    VideoTrack& track = clone->getVideoTrack();
    // Size and position come from what the source passed on; the file is first opened by the
    // request for RGB data below.
    EXPECT_EQ(3, track.getWidth());
    EXPECT_EQ(2, track.getHeight());
    EXPECT_EQ(0, track.getFrameNumber());
    const int first = source->getVideoTrack().getRgbData()[0];
    EXPECT_EQ(first, track.getRgbData()[0]);
    EXPECT_EQ(first, frameIndexOf(*clone));
    // Decoding then gives frame 1, the same picture: showing it early did not use up the first
    // frame.
    EXPECT_TRUE(clone->decodeNextFrame());
    EXPECT_EQ(first, frameIndexOf(*clone));
  }

  // A directory listed again that starts with another file: the clone reads that one.
  std::vector<std::uint16_t> wider;
  for (int p = 0; p < 5 * 4; ++p) wider.insert(wider.end(), {7, 0, 0});
  // With f1.png gone, the first image the source remembers is no longer in the clone's list, so
  // the clone has to read f2.png, now 5 by 4 with red 7.
  std::filesystem::remove(seq.dir.file("f1.png"));
  ASSERT_TRUE(testing::writeImageFile(seq.dir.file("f2.png"), 5, 4, 3, 8, wider));
  const std::unique_ptr<Movie> clone = directory.clone();
  EXPECT_EQ(5, clone->getVideoTrack().getWidth());
  EXPECT_EQ(4, clone->getVideoTrack().getHeight());
  EXPECT_EQ(7, frameIndexOf(*clone));
  // The source keeps the size it knows; cloning it does not list its own directory again.
  EXPECT_EQ(3, directory.getVideoTrack().getWidth());
}

TEST(ImageSequenceMovie, SideFileKeepsTheFrameRate) {
  Sequence seq(3);
  {
    ImageSequenceMovie movie(seq.directory(), "f%d.png");
    // Opening a movie does not create the side file; storing a descriptor does.
    EXPECT_FALSE(std::filesystem::exists(seq.sideFile()));
    VideoDescriptor d = movie.getVideoDescriptor();
    EXPECT_EQ(3, d.mFrameWidth);
    EXPECT_EQ(2, d.mFrameHeight);
    d.mFrameRate = 12.5;
    d.mFrameWidth = 99;  // the size always follows the first image
    EXPECT_TRUE(movie.setVideoDescriptor(d));
    EXPECT_EQ(12.5, movie.getVideoDescriptor().mFrameRate);
    EXPECT_EQ(3, movie.getVideoDescriptor().mFrameWidth);
    // The aspect follows the real size as well: 3 / 2 with square pixels, not 99 / 2.
    EXPECT_DOUBLE_EQ(1.5, movie.getVideoDescriptor().mFrameAspectRatio);
  }
  ASSERT_TRUE(std::filesystem::exists(seq.sideFile()));
  ImageSequenceMovie reopened(seq.directory(), "f%d.png");
  EXPECT_EQ(12.5, reopened.getVideoDescriptor().mFrameRate);
  EXPECT_EQ(12.5, reopened.getVideoTrack().getFrameRate());
  EXPECT_EQ(3, reopened.getVideoDescriptor().mFrameWidth);
  // One frame lasts 1 / 12.5 = 0.08 seconds.
  EXPECT_DOUBLE_EQ(0.08, reopened.getKeyframeInterval());
  // 1.0 * 12.5 + 1 is 13.5, and the fraction is dropped, since frame 13 is still showing at that
  // time.
  EXPECT_EQ(13, reopened.getVideoTrack().getFrameAtTime(1.0));
  EXPECT_EQ(12.5, reopened.clone()->getVideoDescriptor().mFrameRate);
}

// Reads the file's bytes unchanged, so that a test can edit them or write them back later. A file
// that does not open gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ImageSequenceMovie, DamagedSideFileStillOpensTheMovie) {
  Sequence seq(2);
  {
    ImageSequenceMovie movie(seq.directory(), "f%d.png");
    VideoDescriptor d = movie.getVideoDescriptor();
    d.mFrameRate = 12.5;
    d.mBitRate = 5000;
    ASSERT_TRUE(movie.setVideoDescriptor(d));
  }
  const std::string good = slurp(seq.sideFile());
  // The match runs up to and including the opening bracket of the closing tag, so each replacement
  // text has to put that bracket back.
  const testing::TextPattern frameRate("<mFrameRate>[^<]*<");
  // Each case is a whole side file and the rate expected from it. The truncated one still gives
  // 12.5 because the rate stands before the cut; the others fall back to 25.
  struct Case {
    const char* name;
    std::string bytes;
    double rate;
  } cases[] = {
      {"version 2",
       testing::TextPattern("(<VideoDescriptor[^>]*version=\")1\"").replaceAll(good, "$012\""),
       25.0},
      {"truncated", good.substr(0, good.find("</mStartTime>")), 12.5},
      {"not xml", "\x89PNG garbage", 25.0},
      {"empty", "", 25.0},
      {"zero rate", frameRate.replaceAll(good, "<mFrameRate>0<"), 25.0},
      {"negative rate", frameRate.replaceAll(good, "<mFrameRate>-5<"), 25.0},
      {"rate nan", frameRate.replaceAll(good, "<mFrameRate>nan<"), 25.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seq.dir.write("f%d.png.xml", c.bytes);
    ImageSequenceMovie movie(seq.directory(), "f%d.png");
    EXPECT_EQ(c.rate, movie.getVideoDescriptor().mFrameRate);
    // The size comes from the images, which are intact, so it is right in each case whatever the
    // side file holds.
    EXPECT_EQ(3, movie.getVideoDescriptor().mFrameWidth);
    EXPECT_EQ(1.0, movie.getVideoDescriptor().mPixelAspectRatio);
    EXPECT_TRUE(movie.decodeNextFrame());
  }
}

// The stored size sizes the grey frame shown for an image that cannot be read: a size that no
// image could have is ignored, so a damaged or hostile side file cannot ask for gigabytes.
TEST(ImageSequenceMovie, StoredFrameSizesAreTakenOnlyWithinASaneRange) {
  Sequence seq(2);
  {
    ImageSequenceMovie movie(seq.directory(), "f%d.png");
    // Storing the unchanged descriptor is a way to get a well-formed side file to edit.
    ASSERT_TRUE(movie.setVideoDescriptor(movie.getVideoDescriptor()));
  }
  const std::string good = slurp(seq.sideFile());
  // No image reads: only the side file can size the frames.
  seq.dir.write("f1.png", "not an image");
  // Kept so that the second image can be restored at the end.
  const std::string second = slurp(seq.dir.file("f2.png"));
  seq.dir.write("f2.png", "not an image either");
  const testing::TextPattern frameWidth("<mFrameWidth>[^<]*<");
  const testing::TextPattern frameHeight("<mFrameHeight>[^<]*<");
  const auto withSize = [&](const std::string& width, const std::string& height) {
    return frameHeight.replaceAll(frameWidth.replaceAll(good, "<mFrameWidth>" + width + "<"),
                                  "<mFrameHeight>" + height + "<");
  };
  // A refused size loses both numbers, even when one alone would do, as in 7 by 0. 16384 by 16384
  // is kept, while one more column is refused. 65536 by 65537 is 65536 more than 2 to the 32nd, so
  // a 32-bit product would wrap to 65536 and look small.
  const struct {
    const char* width;
    const char* height;
    int keptWidth, keptHeight;
  } cases[] = {
      {"4", "5", 4, 5},           {"16384", "16384", 16384, 16384},
      {"200000", "200000", 0, 0}, {"65536", "65537", 0, 0},
      {"16385", "16384", 0, 0},   {"2147483647", "1", 0, 0},
      {"-3", "5", 0, 0},          {"7", "0", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    seq.dir.write("f%d.png.xml", withSize(c.width, c.height));
    ImageSequenceMovie movie(seq.directory(), "f%d.png");
    EXPECT_EQ(c.keptWidth, movie.getVideoDescriptor().mFrameWidth);
    EXPECT_EQ(c.keptHeight, movie.getVideoDescriptor().mFrameHeight);
  }
  // A kept size makes the grey frame of an unreadable image.
  seq.dir.write("f%d.png.xml", withSize("4", "5"));
  ImageSequenceMovie movie(seq.directory(), "f%d.png");
  // Shown, but not reached by an exact seek (which the validation of a clip makes).
  EXPECT_FALSE(movie.seekToFrame(1, true));
  ASSERT_TRUE(movie.seekToFrame(1, false));
  EXPECT_EQ(4, movie.getVideoTrack().getWidth());
  EXPECT_EQ(5, movie.getVideoTrack().getHeight());
  // Index 19 is the last of the 4 by 5 samples, so the grey is known to reach the end of the
  // plane.
  EXPECT_FLOAT_EQ(127.0f / 255.0f, movie.getVideoTrack().getRedPlane()[4 * 5 - 1]);
  // An image that reads again is read as it is.
  seq.dir.write("f2.png", second);
  // Files are opened at each seek, so the restored image is found without a refresh, and the frame
  // size changes from 4 by 5 to 3 by 2.
  ASSERT_TRUE(movie.seekToFrame(2, true));
  EXPECT_EQ(3, movie.getVideoTrack().getWidth());
  EXPECT_EQ(2, frameIndexOf(movie));
}

// A sequence whose first images are damaged takes its frame size from the first image that reads,
// whatever size a side file stored, and so do its clones; the validation lists the damaged ones.
TEST(ImageSequenceMovie, TheFrameSizeComesFromTheFirstImageThatReads) {
  Sequence seq(4);
  const std::string first = slurp(seq.dir.file("f1.png"));
  seq.dir.write("f1.png", first.substr(0, first.size() / 2));
  // The second file keeps the 8 signature bytes and 20 more, which end inside the PNG's first
  // chunk. So one file breaks off in its middle and the other in its header.
  seq.dir.write("f2.png", "\x89PNG\r\n\x1a\n" + first.substr(8, 20));
  // The pass without a side file must come first, since the second pass leaves its file in the
  // directory.
  for (const bool sideFile : {false, true}) {
    SCOPED_TRACE(sideFile ? "a side file stores 4 x 5" : "no side file");
    if (sideFile) {
      VideoDescriptor stored;
      stored.mFrameWidth = 4;
      stored.mFrameHeight = 5;
      ASSERT_TRUE(writeVideoDescriptor(seq.sideFile(), stored));
    }
    ImageSequenceMovie directory(seq.directory(), "f%d.png");
    ImageSequenceMovie list(Strings{seq.dir.file("f1.png"), seq.dir.file("f2.png"),
                                    seq.dir.file("f3.png")});
    for (Movie* movie : std::vector<Movie*>{&directory, &list}) {
      SCOPED_TRACE(movie->getDisplayName());
      const std::unique_ptr<Movie> clone = movie->clone();
      for (Movie* each : {movie, clone.get()}) {
        EXPECT_EQ(3, each->getVideoTrack().getWidth());
        EXPECT_EQ(2, each->getVideoTrack().getHeight());
      }
      EXPECT_DOUBLE_EQ(1.5, movie->getVideoDescriptor().mFrameAspectRatio);
      MovieValidator validator(movie, nullptr);
      validator.startAll();
      validator.wait();
      // The validator counts frames from 0, so the damaged files 1 and 2 are its frames 0 and 1.
      sequence::Sequence damaged(0, 1);
      EXPECT_EQ(damaged, validator.getInvalidFrames());
    }
  }
}

TEST(ImageSequenceMovie, UnwritableSideFileIsReportedAndTheValuesKept) {
  Sequence seq(2);
  ImageSequenceMovie movie(seq.directory(), "f%d.png");
  // A directory in the side file's place cannot be replaced by a file.
  std::filesystem::create_directory(seq.sideFile());
  VideoDescriptor d = movie.getVideoDescriptor();
  d.mFrameRate = 50.0;
  EXPECT_FALSE(movie.setVideoDescriptor(d));
  // The new rate is in force for the open movie although it could not be saved.
  EXPECT_EQ(50.0, movie.getVideoDescriptor().mFrameRate);
  EXPECT_TRUE(std::filesystem::is_directory(seq.sideFile()));
  // Nothing half-written is left beside the images.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seq.dir.path())) {
    (void)entry;
    ++entries;
  }
  // The two images and the directory in the side file's place; a leftover temporary file would
  // make it 4.
  EXPECT_EQ(3, entries);
}

TEST(ImageSequenceMovie, ListMovieHasNoSideFile) {
  Sequence seq(2);
  ImageSequenceMovie movie(Strings{seq.dir.file("f1.png"), seq.dir.file("f2.png")});
  VideoDescriptor d = movie.getVideoDescriptor();
  d.mFrameRate = 10.0;
  // False means that nothing was saved; the track has taken the new rate all the same, as the next
  // line shows.
  EXPECT_FALSE(movie.setVideoDescriptor(d));
  EXPECT_EQ(10.0, movie.getVideoTrack().getFrameRate());
  // An empty directory and an empty pattern would give this name, in the working directory.
  EXPECT_FALSE(std::filesystem::exists(".xml"));
}

}  // namespace
}  // namespace marquelle::core::movie
