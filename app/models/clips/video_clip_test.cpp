/*
 * Tests the clip on real files and on movies held in memory: opening sources, handing out frames,
 * announcing changes, copying, and carrying margins and analysis results. The fixture writes
 * images whose pixels carry their own number, so a decoded picture proves which file it came from,
 * while the in-memory movies make decoding or seeking fail on demand. Signals are logged as text
 * in the order they are emitted and compared whole, so an extra, missing or reordered signal fails
 * a test. File and frame numbers count from 1 here and rows from 0, so in an untouched fixture
 * clip row 3 shows file 4.
 */
#include "app/models/clips/video_clip.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/models/clips/analysed_camera_move.h"
#include "app/models/clips/frame.h"
#include "app/models/clips/image_registry.h"
#include "app/models/clips/movie_player.h"
#include "app/models/clips/osg_rotation.h"
#include "core/movie/osg_image_conversion.h"
#include "testing/exception_expectations.h"
#include "testing/image_files.h"
#include "testing/indexed_movies.h"
#include "testing/memory_movie.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using core::sequence::Sequence;
using testing::SignalLog;

constexpr int kSize = 64;
// Serves both as the clip's file-name pattern and as the format in imagePath, and has to match the
// names that writeIndexedFrames gives its files.
const char* const kPattern = "frame-%04d.png";

// Both ends of a run are included, so {0, 4} and {6, 10} give ten indices. No runs give an empty
// sequence.
Sequence sequenceOf(std::initializer_list<std::pair<int, int>> runs) {
  Sequence sequence;
  for (const auto& [first, last] : runs) sequence.insert(first, last);
  return sequence;
}

// Every signal of a clip, in order.
void watchClip(SignalLog& log, VideoClip& clip) {
  // Only what is emitted after this call is logged, so tests finish their preparations first or
  // clear the log.
  log.watch(&clip, &VideoClipModel::reload, "reload");
  log.watch(&clip, &VideoClipModel::frameAdded, "frameAdded");
  log.watch(&clip, &VideoClipModel::frameDeleted, "frameDeleted");
  log.watch(&clip, &VideoClipModel::frameImageContentsChanged, "frameImageContentsChanged");
  log.watch(&clip, &VideoClipModel::frameGeometryChanged, "frameGeometryChanged");
  log.watch(&clip, &VideoClipModel::transformChanged, "transformChanged");
}

// A clip over a directory of index-carrying images, which the test may add to or empty.
class VideoClipTest : public ::testing::Test {
 protected:
  // The images have to exist before the clip opens the directory. Numbering starts at 1, so the
  // default is files 1 to 10 for rows 0 to 9.
  explicit VideoClipTest(int frames = 10) {
    testing::writeIndexedFrames(directory(), frames, kSize, kSize);
    mClip = std::make_unique<VideoClip>(directory(), kPattern);
  }

  std::string directory() const { return mDir.path().string(); }
  // Takes a file number and not a row: the last of ten images is imagePath(10).
  std::string imagePath(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, kPattern, number);
    return (mDir.path() / name).string();
  }
  // Reads the picture of the row the frame stands on now, so a reused frame must be read before it
  // moves on. Without a picture it gives -1, which none of the written images carries.
  int carriedIndex(Frame* frame) const {
    const osg::ref_ptr<osg::Image> image = frame->getImage();
    return image ? testing::readFrameIndex(image->data(), image->s(), image->t()) : -1;
  }

  testing::TemporaryDirectory mDir;
  std::unique_ptr<VideoClip> mClip;
};

TEST(VideoClipSources, AWholeSequenceIsOneRowPerFrameWithItsRangeText) {
  testing::TemporaryDirectory dir;
  // The content is irrelevant; only the number of files and their names matter here.
  const std::vector<std::uint16_t> grey(4 * 4 * 3, 100);
  for (int i = 1; i <= 250; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "shot-%03d.png", i);
    ASSERT_TRUE(testing::writeImageFile((dir.path() / name).string(), 4, 4, 3, 8, grey));
  }
  VideoClip clip(dir.path().string(), "shot-%03d.png");
  EXPECT_EQ(250, clip.getFrameCount());
  EXPECT_EQ(250, clip.rowCount());
  EXPECT_EQ(Sequence(0, 249), clip.getFrameSequence());
  EXPECT_EQ(QString::fromStdString(dir.path().filename().string()), clip.getName());
  EXPECT_EQ("[1-250]", clip.getFrameRangeText());
  // The model answers with the row for this role too, not with a picture.
  EXPECT_EQ(7, clip.data(clip.index(7, 0), Qt::DecorationRole).toInt());
  // The sequence may go past the 250 images, as it is not checked against the movie. Its runs are
  // frames 1 to 1000 and 1100 to 1200; the expected text is shortened in the middle, so its 10 and
  // 200 are remainders of longer numbers.
  clip.setFrameSequence(sequenceOf({{0, 999}, {1099, 1199}}));
  EXPECT_EQ("[1-10...200]", clip.getFrameRangeText());
}

TEST(VideoClipSources, AListOfImagesAndAMovieFileOpenToo) {
  testing::TemporaryDirectory dir;
  const std::vector<std::string> files = testing::writeIndexedFrames(dir.path().string(), 3, kSize, kSize);
  VideoClip list(files);
  EXPECT_EQ(3, list.getFrameCount());
  EXPECT_EQ(kSize, list.getFrameWidth());
  // Row 1 is the second path of the list, hence frame number 2 and the picture carrying 2.
  Frame* frame = list.getFrame(1);
  EXPECT_EQ(2, frame->getFrameNumber());
  const osg::ref_ptr<osg::Image> image = frame->getImage();
  ASSERT_TRUE(image.valid());
  EXPECT_EQ(2, testing::readFrameIndex(image->data(), image->s(), image->t()));
}

// A clip over a movie the test opened itself.
class OpenedClip : public VideoClip {
 public:
  // The clip owns the movie from here on, so a test has to configure the movie before handing it
  // over.
  explicit OpenedClip(std::unique_ptr<core::movie::Movie> movie) : VideoClip(std::move(movie)) {}
};

// A movie whose track stands on its frames but hands out no pixels.
class NoPictureMovie : public testing::MemoryMovie {
 public:
  using MemoryMovie::MemoryMovie;
  // Seeking is left as inherited, so the clip can be positioned and only fetching the picture
  // fails.
  const unsigned char* getRgbData() override {
    throw core::exception::Exception("no picture here");
  }
  bool decodeNextFrame() override { return false; }
};

std::vector<core::image::Image<float, 3>> blankFrames(int count, int width, int height) {
  std::vector<core::image::Image<float, 3>> frames;
  for (int i = 0; i < count; ++i) frames.emplace_back(width, height);
  return frames;
}

TEST(VideoClipFrames, AnUnreadablePictureIsMidGreyAtTheTracksSize) {
  OpenedClip clip(std::make_unique<NoPictureMovie>(blankFrames(3, 8, 6), 1.5));
  Frame* frame = clip.getFrame(1);
  const osg::ref_ptr<osg::Image> image = frame->getImage();
  ASSERT_TRUE(image.valid());
  EXPECT_EQ(8, image->s());
  EXPECT_EQ(6, image->t());
  const unsigned char* data = image->data();
  // Reads 8 × 6 × 3 = 144 bytes as one run. A row takes 24 bytes, a multiple of four, so even
  // four-byte alignment would add no padding.
  EXPECT_TRUE(std::all_of(data, data + 8 * 6 * 3, [](unsigned char b) { return b == 128; }));
  EXPECT_DOUBLE_EQ(1.5, frame->getPixelAspectRatio());
  EXPECT_EQ(2, frame->getFrameNumber());
}

TEST(VideoClipFrames, AFrameWhoseMovieCannotBePositionedHasNoPicture) {
  auto movie = std::make_unique<testing::MemoryMovie>(blankFrames(3, 8, 6), 1.5);
  // Seeks are listed by frame number, so 2 makes row 1 fail while rows 0 and 2 still work.
  movie->mFailingSeeks = {2};
  OpenedClip clip(std::move(movie));
  Frame* frame = clip.getFrame(0);
  EXPECT_TRUE(frame->getImage().valid());
  // The result is not needed: the clip moves its one frame, so the pointer obtained for row 0 now
  // stands on row 1.
  clip.getFrame(1);
  EXPECT_FALSE(frame->getImage().valid());
  EXPECT_DOUBLE_EQ(0.0, frame->getTime());
  EXPECT_FALSE(frame->isKeyFrame());
  EXPECT_DOUBLE_EQ(1.5, frame->getPixelAspectRatio());
  // The frame keeps its row and the clip's size.
  EXPECT_EQ(2, frame->getFrameNumber());
  EXPECT_DOUBLE_EQ(8.0, frame->getWidth());
}

TEST(VideoClipSources, FailuresAreTheMakersOrTheClipsOwnMessages) {
  testing::TemporaryDirectory dir;
  // Made without a source, the clip can be asked for its movie and size, but operations that need
  // a movie throw.
  VideoClip unopened;
  EXPECT_EQ(nullptr, unopened.getMovie());
  EXPECT_EQ(0, unopened.getFrameWidth());
  testing::expectThrowsMessage([&] { unopened.initialise(); },
                               "VideoClip requires a movie to be initialised ");
  testing::expectThrowsMessage([&] { unopened.getPlayable(); },
                               "VideoClip requires a movie to be initialised ");
  // Even without a movie a frame object is handed out, so callers have to check the picture and
  // not the frame.
  EXPECT_EQ(nullptr, unopened.getFrame(0)->getImage().get());
  const std::string missing = (dir.path() / "missing").string();
  testing::expectThrowsMessage([&] { VideoClip clip(missing, kPattern); },
                               "image sequence movie directory \"missing\" does not exist");
  // An empty list names no source.
  testing::expectThrowsMessage([&] { VideoClip clip(std::vector<std::string>{}); },
                               "VideoClip requires a movie to be initialised ");
  const std::string none = (dir.path() / "none.mp4").string();
  testing::expectThrowsMessage([&] { VideoClip clip(none); },
                               "Failed to open movie file \"" + none + "\": file not found");
}

TEST_F(VideoClipTest, ACopyOfASequenceThatLostFilesFails) {
  VideoClip copy(*mClip);
  EXPECT_EQ(10, copy.getFrameCount());
  // A copy opens a movie of its own, so the two clips can stand on different frames.
  EXPECT_NE(mClip->getMovie(), copy.getMovie());
  // Removed while the original is open. A new copy reads the directory again, finds nine images
  // where the original has ten, and fails instead of becoming a shorter clip.
  std::filesystem::remove(imagePath(10));
  testing::expectThrowsMessage([&] { VideoClip again(*mClip); },
                               "VideoClip: failed to clone image movie");
}

struct SequenceChange {
  const char* name;
  Sequence before;
  Sequence after;
  // The whole expected log; the arguments of a signal are the first row and the number of rows.
  const char* announced;
};

class VideoClipSequenceChange : public VideoClipTest,
                                public ::testing::WithParamInterface<SequenceChange> {};

TEST_P(VideoClipSequenceChange, AnnouncesReloadThenTheChangedRows) {
  // Set before the log is attached, so its own signals are not recorded.
  mClip->setFrameSequence(GetParam().before);
  SignalLog log;
  watchClip(log, *mClip);
  mClip->setFrameSequence(GetParam().after);
  EXPECT_EQ(GetParam().announced, log.text());
  EXPECT_EQ(GetParam().after.size(), mClip->getFrameCount());
}

// Row counts decide between added and deleted: going from ten rows to five deletes from row 5. In
// the "changed" case both sequences have ten rows, but rows 5 to 9 move from source indices 5 to 9
// to 6 to 10, so their contents changed. An identical sequence still gives reload. The names
// become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, VideoClipSequenceChange,
    ::testing::Values(
        SequenceChange{"shrunk", Sequence(0, 9), Sequence(0, 4), "reload() frameDeleted(5,5)"},
        SequenceChange{"changed", Sequence(0, 9), sequenceOf({{0, 4}, {6, 10}}),
                       "reload() frameImageContentsChanged(5,5)"},
        SequenceChange{"grown", Sequence(0, 4), Sequence(0, 9), "reload() frameAdded(5,5)"},
        SequenceChange{"emptied", Sequence(0, 4), Sequence(), "reload() frameDeleted(0,5)"},
        SequenceChange{"same", Sequence(0, 4), Sequence(0, 4), "reload()"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoClipTest, ReplacedRowsClearTheirPicturesAndAnnounceEachRun) {
  const std::string key = mClip->getImageKey();
  // Keeps a reference to the stored pictures, so that one missing from the registry was removed by
  // the clip and not merely released.
  std::vector<osg::ref_ptr<osg::Image>> pictures;
  for (int frame = 1; frame <= 10; ++frame) {
    pictures.push_back(core::movie::makeRgbImage(2, 2, 0));
    ImageRegistry::storeImage(key, frame, pictures.back(), 1.0f, false);
  }
  SignalLog log;
  watchClip(log, *mClip);
  // Takes rows, while the registry counts in frame numbers: rows 1, 2, 5 and 6 clear frames 2, 3,
  // 6 and 7. Rows that follow one another are announced as one run.
  mClip->movieFrameReplaced({1, 2, 5, 6});
  EXPECT_EQ("reload() frameImageContentsChanged(1,2) frameImageContentsChanged(5,2)", log.text());
  std::vector<int> cleared;
  for (int frame = 1; frame <= 10; ++frame) {
    osg::ref_ptr<osg::Image> image;
    float aspect = 1.0f;
    bool keyFrame = false;
    if (!ImageRegistry::findImage(key, frame, image, aspect, keyFrame)) cleared.push_back(frame);
  }
  EXPECT_EQ((std::vector<int>{2, 3, 6, 7}), cleared);

  log.clear();
  // The rows are not sorted first. A run has to ascend, so 4 followed by 3 gives two signals of
  // one row.
  mClip->movieFrameReplaced({4, 3});
  EXPECT_EQ("reload() frameImageContentsChanged(4,1) frameImageContentsChanged(3,1)", log.text());
  // A row the clip does not have is no frame to clear; the slot does not throw.
  log.clear();
  // Row 12 is skipped without ending the work, so row 0 after it is still announced.
  mClip->movieFrameReplaced({12, 0});
  EXPECT_EQ("reload() frameImageContentsChanged(0,1)", log.text());
}

TEST_F(VideoClipTest, AnAddedImageBecomesARowThatThePlayerShows) {
  // Fetched before the image is added, to show that an existing player follows the clip as it
  // grows.
  Playable* player = mClip->getPlayable();
  // Writes a single image numbered 11, the next one in the sequence.
  testing::writeIndexedFrames(directory(), 1, kSize, kSize, 11);
  SignalLog log;
  watchClip(log, *mClip);
  mClip->movieFrameAdded({11});
  EXPECT_EQ("reload() frameAdded(10,1)", log.text());
  EXPECT_EQ(11, mClip->getFrameCount());
  player->seek(10, true, true);
  ASSERT_NE(nullptr, player->getFrame());
  EXPECT_EQ(11, player->getFrame()->getFrameNumber());
  // The player's frame and the clip's frame are checked separately; both have to show file 11 for
  // row 10.
  EXPECT_EQ(11, carriedIndex(player->getFrame()));
  EXPECT_EQ(11, carriedIndex(mClip->getFrame(10)));
}

// A refresh that finds no image at all (the renderer's directory emptied) is no frame to take:
// the clip keeps its rows, and nothing leaves the slot.
TEST_F(VideoClipTest, AnAddedFrameOverAnEmptiedSequenceKeepsTheRows) {
  for (int number = 1; number <= 10; ++number) std::filesystem::remove(imagePath(number));
  SignalLog log;
  watchClip(log, *mClip);
  EXPECT_NO_THROW(mClip->movieFrameAdded({}));
  EXPECT_EQ(10, mClip->getFrameCount());
  EXPECT_EQ(Sequence(0, 9), mClip->getFrameSequence());
  // Not even reload is emitted, since the rows stayed as they were.
  EXPECT_EQ("", log.text());
}

TEST_F(VideoClipTest, ASubClipHoldsTheSourceFramesOfItsRowsAndTheResults) {
  // Adds files 11 to 200, which makes 200 images in all.
  testing::writeIndexedFrames(directory(), 190, kSize, kSize, 11);
  // The list may be empty: the clip finds the new images by looking at its source again.
  mClip->movieFrameAdded({});
  // Row 0 is now source index 100, so a row and its source index can no longer be confused.
  mClip->setFrameSequence(Sequence(100, 199));
  core::clip::AnalysisResults results;
  results.getFailures().push_back({3, 4, "dark"});
  mClip->setAnalysisResults(results);
  mClip->setName("shot");
  mClip->setMargins({1, 2, 30, 40});

  // The second argument holds rows of the clip being copied. Rows 10 to 19 are source indices 110
  // to 119, and the new clip's row 0 is therefore frame 111.
  VideoClip subClip(*mClip, Sequence(10, 19));
  EXPECT_EQ(10, subClip.getFrameCount());
  EXPECT_EQ(Sequence(110, 119), subClip.getFrameSequence());
  EXPECT_EQ("shot", subClip.getName());
  // The shared key lets both clips use the same registered pictures, although their movies are
  // separate.
  EXPECT_EQ(mClip->getImageKey(), subClip.getImageKey());
  EXPECT_NE(mClip->getMovie(), subClip.getMovie());
  EXPECT_EQ(core::geometry::Rectangle<int>(1, 2, 30, 40), subClip.getMargins());
  auto* move = dynamic_cast<AnalysedCameraMove*>(subClip.getCameraMove());
  ASSERT_NE(nullptr, move);
  ASSERT_EQ(1u, move->getAnalysisResults().getFailures().size());
  EXPECT_EQ("dark", move->getAnalysisResults().getFailures()[0].mReason);
  EXPECT_EQ(111, carriedIndex(subClip.getFrame(0)));
}

TEST_F(VideoClipTest, NewResultsAreAnnouncedOnceTheClipHasACameraMove) {
  SignalLog log;
  watchClip(log, *mClip);
  EXPECT_EQ(nullptr, mClip->getCameraMove());
  // The first results create the camera move without a signal; replacing them later announces all
  // ten rows.
  mClip->setAnalysisResults(core::clip::AnalysisResults());
  EXPECT_EQ("", log.text());
  ASSERT_NE(nullptr, mClip->getCameraMove());
  mClip->setAnalysisResults(core::clip::AnalysisResults());
  EXPECT_EQ("transformChanged(0,10)", log.text());
  // A copy carrying other results has a camera move of its own.
  core::clip::AnalysisResults results;
  results.getFailures().push_back({1, 2, "blur"});
  // The given results take the place of the original's empty ones, so the copy cannot share the
  // original's camera move.
  VideoClip carrying(*mClip, results);
  auto* move = dynamic_cast<AnalysedCameraMove*>(carrying.getCameraMove());
  ASSERT_NE(nullptr, move);
  EXPECT_NE(mClip->getCameraMove(), carrying.getCameraMove());
  EXPECT_EQ(1u, move->getAnalysisResults().getFailures().size());
  EXPECT_EQ(10, carrying.getFrameCount());
}

TEST_F(VideoClipTest, MarginsAreAnnouncedWhenTheyChangeAndAllZeroIsTheWholeFrame) {
  SignalLog log;
  watchClip(log, *mClip);
  EXPECT_TRUE(mClip->hasMargins());
  EXPECT_EQ(core::geometry::Rectangle<int>(0, 0, kSize, kSize), mClip->getMargins());
  mClip->setMargins({4, 4, 20, 20});
  // Setting equal margins again is silent, so the log holds one signal. It spans all ten rows
  // because the margins belong to the whole clip.
  mClip->setMargins({4, 4, 20, 20});
  EXPECT_EQ("frameGeometryChanged(0,10)", log.text());
  EXPECT_EQ(core::geometry::Rectangle<int>(4, 4, 20, 20), mClip->getMargins());
  // All zeros removes the margins, so the next reading gives the full frame and not an empty
  // rectangle.
  mClip->setMargins({0, 0, 0, 0});
  EXPECT_EQ(core::geometry::Rectangle<int>(0, 0, kSize, kSize), mClip->getMargins());
}

TEST_F(VideoClipTest, PositioningOnTheFrameShownLeavesTheMovieAlone) {
  Frame* frame = mClip->getFrame(3);
  EXPECT_EQ(4, carriedIndex(frame));
  // Moved behind the frame's back: asking for the row it shows does not move it back.
  ASSERT_TRUE(mClip->getMovie()->seekToFrame(1, true));
  EXPECT_EQ(frame, mClip->getFrame(3));
  EXPECT_EQ(1, mClip->getMovie()->getVideoTrack().getFrameNumber());
  // The movie stands on frame 1, yet the picture is still that of frame 4, so it is not taken from
  // the movie's current position.
  EXPECT_EQ(4, carriedIndex(frame));
  // Another row moves it.
  EXPECT_EQ(frame, mClip->getFrame(6));
  EXPECT_EQ(7, mClip->getMovie()->getVideoTrack().getFrameNumber());
  EXPECT_EQ(7, frame->getFrameNumber());
  EXPECT_EQ(7, carriedIndex(frame));
  // Takes a row, so row 2 puts the track on frame 3.
  EXPECT_TRUE(mClip->positionMovie(2, false));
  EXPECT_EQ(3, mClip->getMovie()->getVideoTrack().getFrameNumber());
}

TEST_F(VideoClipTest, AClonedFrameIsASnapshot) {
  Frame* frame = mClip->getFrame(2);
  const std::unique_ptr<Frame> copy = frame->clone();
  // Moves the reused frame to row 5; the copy has to keep the number, picture and time of row 2.
  mClip->getFrame(5);
  EXPECT_EQ(3, copy->getFrameNumber());
  EXPECT_EQ(3, carriedIndex(copy.get()));
  EXPECT_DOUBLE_EQ(2 / 25.0, copy->getTime());
  EXPECT_EQ(6, frame->getFrameNumber());
  EXPECT_DOUBLE_EQ(1.0, copy->getUpperRight().mY);
  EXPECT_DOUBLE_EQ(kSize, copy->getWidth());
}

// Rows whose files have gone since the clip was made show no picture, and the player ignores
// seeks to them.
TEST_F(VideoClipTest, RowsBeyondTheMovieShowNoPicture) {
  // Ten images but fifteen rows, so rows 10 to 14 have nothing behind them.
  mClip->setFrameSequence(Sequence(0, 14));
  Frame* frame = mClip->getFrame(12);
  EXPECT_EQ(nullptr, frame->getImage().get());
  EXPECT_DOUBLE_EQ(0.0, frame->getTime());
  EXPECT_FALSE(frame->isKeyFrame());
  // The number follows from the row's source index, 12 + 1, and so is right even where the movie
  // has no such frame.
  EXPECT_EQ(13, frame->getFrameNumber());
  Playable* player = mClip->getPlayable();
  player->seek(2, true, true);
  // Ignored, which leaves the player on row 2 with frame 3.
  player->seek(12, true, true);
  ASSERT_NE(nullptr, player->getFrame());
  EXPECT_EQ(3, player->getFrame()->getFrameNumber());
}


// The analysed camera move asks the results for the rows' frame numbers.
TEST_F(VideoClipTest, TheAnalysedCameraMoveReadsTheRowsFrameNumbers) {
  mClip->setFrameSequence(Sequence(5, 7));  // rows 0, 1, 2 are frames 6, 7, 8
  // The same turn about the y axis is used for 6 to 7 and for 7 to 8, so going from row 0 to row 2
  // has to combine both.
  const core::geometry::Quaternion step(core::geometry::Point3<double>(0, 1, 0), 0.1);
  core::clip::AnalysisResults results;
  results.update({core::analyser::InterFrameRotation(6, 7, step, 500.0, 1.0, 0.5),
                  core::analyser::InterFrameRotation(7, 8, step, 500.0, 1.0, 0.5)},
                 true, false);
  mClip->setAnalysisResults(results);
  CameraMove* move = mClip->getCameraMove();
  ASSERT_NE(nullptr, move);
  // A row relative to itself is the identity, which is what a default osg::Matrixd holds.
  EXPECT_EQ(osg::Matrixd(), move->getRelativeTransform(1, 1));
  EXPECT_EQ(osg::Matrixd(), move->getOriginTransform());
  core::geometry::Quaternion expected;
  // Asks by frame number for what the camera move is asked by row: 6 and 8 are rows 0 and 2.
  // Passing on the source indices 5 and 7 would give another answer.
  ASSERT_TRUE(results.getRelativeRotation(6, 8, expected));
  osg::Quat quat;
  toOsgQuat(expected, quat);
  const osg::Matrixd transform = move->getRelativeTransform(0, 2);
  const osg::Matrixd wanted = osg::Matrixd::rotate(quat);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(wanted(r, c), transform(r, c), 1e-12);
  // Rules out that the matrices agreed only because both were the identity.
  EXPECT_FALSE(transform == osg::Matrixd());
  EXPECT_DOUBLE_EQ(results.getFocalLengthModel().getFocalLength(7), move->getFocalLength(1));
  // The clip has three rows, so row 3 is past the end and throws.
  testing::expectThrowsMessage([&] { move->getFocalLength(3); }, "");
}

}  // namespace
}  // namespace marquelle::app::models
