#include "core/movie/movie_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "core/movie/image_sequence_movie.h"
#include "core/movie/movie_factory.h"
#include "core/movie/movie_manager_impl.h"
#include "core/movie/video_track.h"
#include "testing/background_thread.h"
#include "testing/encoded_movies.h"
#include "testing/exception_expectations.h"
#include "testing/indexed_movies.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::core::movie {
namespace {

using Ranges = MovieManager::Ranges;
using testing::waitUntil;

// One call of the canvas, with the index that the drawn pixels carry (0 for an empty frame).
struct Drawn {
  int frame;
  int width;
  int height;
  bool empty;
  int carried;
};

// Records what it is asked to draw; can be made to hold the thread that draws an empty frame of
// number 0 (what setCanvas draws) until released, so that the command thread is busy meanwhile.
class RecordingCanvas : public MovieManager::Canvas {
 public:
  void draw(int frame, double /*frameTime*/, int width, int height, const unsigned char* rgb,
            double /*pixelAspectRatio*/) override {
    const int carried = rgb ? testing::readFrameIndex(rgb, width, height) : 0;
    std::unique_lock<std::mutex> lock(mMutex);
    if (frame == 0 && !rgb && mHold) {
      mHeld = true;
      mChanged.notify_all();
      // Bounded, so that a fault fails the test instead of hanging it.
      mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return !mHold; });
      mHeld = false;
    }
    mDrawn.push_back({frame, width, height, rgb == nullptr, carried});
  }

  void hold() {
    std::lock_guard<std::mutex> lock(mMutex);
    mHold = true;
  }
  bool held() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mHeld;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mMutex);
    mHold = false;
    mChanged.notify_all();
  }

  std::vector<Drawn> drawn() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDrawn;
  }
  // The numbers of the frames drawn with pixels, checking that the pixels carry them.
  std::vector<int> frames() {
    std::vector<int> numbers;
    for (const Drawn& d : drawn()) {
      if (d.empty) continue;
      EXPECT_EQ(d.frame, d.carried) << "frame " << d.frame << " shows other pixels";
      numbers.push_back(d.frame);
    }
    return numbers;
  }
  bool ended() {
    const std::vector<Drawn> d = drawn();
    return !d.empty() && d.back().empty && d.back().frame == -1;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mDrawn.clear();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mHold = false;
  bool mHeld = false;
  std::vector<Drawn> mDrawn;
};


// The frames without repeats in a row (a step decodes forward and draws its frame again).
std::vector<int> distinct(std::vector<int> frames) {
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

constexpr int kSize = 64;

// A directory movie of index-carrying frames; the manager plays a clone of it.
class MovieManagerTest : public ::testing::Test {
 protected:
  explicit MovieManagerTest(int frames = 10) {
    testing::writeIndexedFrames(mDir.path().string(), frames, kSize, kSize);
    mMovie = std::make_unique<ImageSequenceMovie>(mDir.path().string(), "frame-%04d.png");
  }

  std::unique_ptr<MovieManager> makeManager(const Ranges& ranges) {
    auto manager = std::make_unique<MovieManager>(*mMovie, ranges);
    manager->setCanvas(&mCanvas);
    mCanvas.clear();
    return manager;
  }

  testing::TemporaryDirectory mDir;
  std::unique_ptr<ImageSequenceMovie> mMovie;
  RecordingCanvas mCanvas;
};

TEST_F(MovieManagerTest, SetCanvasDrawsAnEmptyFrameOfTheMovieSize) {
  MovieManager manager(*mMovie, {{1, 10}});
  EXPECT_EQ(10, manager.getFrameCount());
  EXPECT_EQ(kSize, manager.getWidth());
  EXPECT_EQ(kSize, manager.getHeight());
  EXPECT_FLOAT_EQ(0.4f, manager.getDuration());
  EXPECT_EQ(mMovie->getFileName(), manager.getFileName());
  EXPECT_EQ("image sequence movie: 10 images", manager.describe());
  manager.setCanvas(&mCanvas);
  const std::vector<Drawn> drawn = mCanvas.drawn();
  ASSERT_EQ(1u, drawn.size());
  EXPECT_EQ(0, drawn[0].frame);
  EXPECT_TRUE(drawn[0].empty);
  EXPECT_EQ(kSize, drawn[0].width);
  EXPECT_EQ(kSize, drawn[0].height);
}

TEST_F(MovieManagerTest, PlaysTheStoredRangesInOrderThenDrawsOneEmptyFrame) {
  auto manager = makeManager({{2, 4}, {7, 8}});
  manager->setSpeed(0.25);
  EXPECT_DOUBLE_EQ(0.25, manager->getSpeed());
  manager->play();
  EXPECT_TRUE(manager->isPlaying());
  manager->play();  // playing already: changes nothing
  ASSERT_TRUE(waitUntil([&] { return mCanvas.ended(); }));
  EXPECT_EQ((std::vector<int>{2, 3, 4, 7, 8}), mCanvas.frames());
  const std::vector<Drawn> drawn = mCanvas.drawn();
  EXPECT_EQ(1, std::count_if(drawn.begin(), drawn.end(), [](const Drawn& d) { return d.empty; }));
  EXPECT_FALSE(manager->isPlaying());

  // A finished play starts again at the first range.
  mCanvas.clear();
  manager->setSpeed(4.0);
  manager->play();
  ASSERT_TRUE(waitUntil([&] { return mCanvas.ended(); }));
  EXPECT_EQ((std::vector<int>{2, 3, 4, 7, 8}), mCanvas.frames());
}

TEST_F(MovieManagerTest, FramesOutsideTheStoredRangesAreNotDrawn) {
  auto manager = makeManager({{1, 10}});
  manager->setRanges({{3, 5}});
  manager->setSpeed(4.0);
  manager->play({{1, 8}});
  ASSERT_TRUE(waitUntil([&] { return mCanvas.ended(); }));
  EXPECT_EQ((std::vector<int>{3, 4, 5}), mCanvas.frames());
}

TEST_F(MovieManagerTest, StopEndsThePlayAndNothingIsDrawnAfterIt) {
  auto manager = makeManager({{1, 10}});
  manager->setSpeed(0.5);
  manager->play();
  ASSERT_TRUE(waitUntil([&] { return mCanvas.frames().size() >= 2; }));
  manager->stop();
  EXPECT_FALSE(manager->isPlaying());
  const std::vector<Drawn> before = mCanvas.drawn();
  testing::pause(0.2);
  EXPECT_EQ(before.size(), mCanvas.drawn().size());
  EXPECT_FALSE(mCanvas.ended());
}

TEST_F(MovieManagerTest, OfABurstOfSeeksOnlyTheLastRunsAndOtherCommandsAlwaysRun) {
  auto manager = makeManager({{1, 10}});
  // The command thread draws the empty frame of a new canvas and is held there.
  mCanvas.hold();
  testing::BackgroundThread setter([&] { manager->setCanvas(&mCanvas); });
  ASSERT_TRUE(waitUntil([&] { return mCanvas.held(); }));
  manager->seek(3, true, true);
  manager->stepForward();
  manager->setRanges({{1, 4}, {8, 10}});
  manager->seek(5, true, true);
  manager->refreshCurrentFrame();
  manager->seek(4, true, true);
  mCanvas.release();
  ASSERT_TRUE(setter.joinWithin());
  manager->wait();
  EXPECT_EQ((std::vector<int>{4}), mCanvas.frames());
  // The ranges set in the middle of the burst hold: the step goes on to the next range.
  mCanvas.clear();
  manager->stepForward();
  manager->wait();
  EXPECT_EQ((std::vector<int>{8}), mCanvas.frames());
}

TEST_F(MovieManagerTest, StepForwardFollowsTheRanges) {
  auto manager = makeManager({{1, 4}, {8, 10}});
  manager->seek(3, true, true);
  manager->wait();
  manager->stepForward();
  manager->wait();
  manager->stepForward();
  manager->wait();
  EXPECT_EQ((std::vector<int>{3, 4, 8}), distinct(mCanvas.frames()));
  mCanvas.clear();
  manager->seek(10, true, true);
  manager->wait();
  manager->stepForward();  // the last frame of the last range: nothing
  manager->wait();
  EXPECT_EQ((std::vector<int>{10}), mCanvas.frames());
}

TEST_F(MovieManagerTest, RedrawsTheCurrentFrameAndSurvivesAFailedSeek) {
  auto manager = makeManager({{1, 10}});
  manager->deliverCurrentFrame();  // no frame yet: nothing to draw
  manager->wait();
  EXPECT_TRUE(mCanvas.drawn().empty());
  manager->seek(6, true, true);
  manager->wait();
  manager->seek(40, true, true);  // beyond the movie: the current frame is drawn again
  manager->wait();
  manager->refreshCurrentFrame();
  manager->wait();
  manager->deliverCurrentFrame();
  manager->wait();
  EXPECT_EQ((std::vector<int>{6, 6, 6, 6}), mCanvas.frames());
}

TEST_F(MovieManagerTest, ConvertsBetweenTimesAndFrames) {
  testing::TemporaryDirectory dir;
  testing::writeIndexedFrames(dir.path().string(), 100, kSize, kSize);
  ImageSequenceMovie hundred(dir.path().string(), "frame-%04d.png");
  MovieManagerImpl impl(hundred, {{1, 100}});
  EXPECT_FLOAT_EQ(4.0f, impl.getDuration());
  EXPECT_EQ(1, impl.timeToFrame(0.0));
  EXPECT_EQ(51, impl.timeToFrame(2.0));
  EXPECT_EQ(100, impl.timeToFrame(3.96));
  // Times far outside the movie give frame numbers, never an overflow.
  EXPECT_EQ(std::numeric_limits<int>::max(), impl.timeToFrame(1e300));
  EXPECT_LT(impl.timeToFrame(-1e300), 0);
  EXPECT_DOUBLE_EQ(2.0, impl.frameToTime(51));
  EXPECT_DOUBLE_EQ(0.0, impl.frameToTime(1));
  MovieManager manager(hundred, {{1, 100}});
  EXPECT_EQ(51, manager.timeToFrame(2.0));
}

TEST_F(MovieManagerTest, CloneMovieGivesAnIndependentCopy) {
  std::unique_ptr<Movie> copy = MovieManager::cloneMovie(*mMovie);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isImageSequence());
  EXPECT_EQ(10, copy->getVideoTrack().getFrameCount());
  ASSERT_TRUE(copy->seekToFrame(4, true));
  EXPECT_EQ(0, mMovie->getVideoTrack().getFrameNumber());
}

TEST_F(MovieManagerTest, RefreshSeesFramesAddedToTheDirectory) {
  auto manager = makeManager({{1, 12}});
  manager->seek(12, true, true);
  manager->wait();
  EXPECT_TRUE(mCanvas.frames().empty());
  testing::writeIndexedFrames(mDir.path().string(), 2, kSize, kSize, 11);
  manager->refresh();
  manager->seek(12, true, true);
  manager->wait();
  EXPECT_EQ((std::vector<int>{12}), mCanvas.frames());
}

// Frames rendered into the sequence while it plays: the refresh rewrites the track's file list,
// which the player's thread reads, so the player stops before it.
TEST_F(MovieManagerTest, RefreshWhilePlayingStopsThePlayerFirst) {
  auto manager = makeManager({{1, 12}});
  manager->setSpeed(0.0);  // a frame a second: still playing when the refresh comes
  manager->play();
  ASSERT_TRUE(waitUntil([&] { return !mCanvas.frames().empty(); }));
  testing::writeIndexedFrames(mDir.path().string(), 2, kSize, kSize, 11);
  manager->refresh();
  manager->wait();
  EXPECT_FALSE(manager->isPlaying());
  manager->seek(12, true, true);
  manager->wait();
  EXPECT_EQ(12, mCanvas.frames().back());
}

TEST_F(MovieManagerTest, DestroyingAPlayingManagerIsPrompt) {
  auto manager = makeManager({{1, 10}});
  manager->setSpeed(0.0);
  manager->play();
  ASSERT_TRUE(waitUntil([&] { return !mCanvas.frames().empty(); }));
  const auto start = std::chrono::steady_clock::now();
  manager.reset();
  // Ten frames a second apart were to come: the destruction did not play them out.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}


// Movie files, opened by name as the manager's own movie.
class MovieFileManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sDir = new testing::TemporaryDirectory;
    sPath = testing::encodeIndexedMovie(sDir->path().string(),
                                        testing::standardMovieFixture("mp4-h264"), 100, 160, 120);
  }
  static void TearDownTestSuite() {
    delete sDir;
    sDir = nullptr;
  }

  static testing::TemporaryDirectory* sDir;
  static std::string sPath;
  RecordingCanvas mCanvas;
};

testing::TemporaryDirectory* MovieFileManagerTest::sDir = nullptr;
std::string MovieFileManagerTest::sPath;

TEST_F(MovieFileManagerTest, PlaysA100FrameMp4InReadingModeInOrder) {
  ASSERT_FALSE(sPath.empty());
  MovieManager manager(sPath, nullptr, nullptr);
  EXPECT_EQ(100, manager.getFrameCount());
  EXPECT_EQ(160, manager.getWidth());
  EXPECT_EQ(120, manager.getHeight());
  EXPECT_NEAR(4.0, manager.getDuration(), 0.05);
  EXPECT_EQ(sPath, manager.getFileName());
  manager.setCanvas(&mCanvas);
  manager.setSpeed(8.0);
  manager.play();
  ASSERT_TRUE(waitUntil([&] { return mCanvas.ended(); }, 60.0));
  std::vector<int> expected(100);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(expected, mCanvas.frames());
}

TEST_F(MovieFileManagerTest, PlaysTheRangesGivenWithTheFileName) {
  ASSERT_FALSE(sPath.empty());
  MovieManager manager(sPath, {{40, 42}, {90, 91}}, nullptr, nullptr);
  manager.setCanvas(&mCanvas);
  manager.setSpeed(4.0);
  manager.play();
  ASSERT_TRUE(waitUntil([&] { return mCanvas.ended(); }, 60.0));
  EXPECT_EQ((std::vector<int>{40, 41, 42, 90, 91}), mCanvas.frames());
  mCanvas.clear();
  manager.seek(70, true, true);
  manager.wait();
  EXPECT_EQ(std::vector<int>{}, mCanvas.frames());  // outside the ranges: not drawn
  manager.seek(41, true, true);
  manager.wait();
  EXPECT_EQ(std::vector<int>{41}, distinct(mCanvas.frames()));
  EXPECT_FALSE(manager.getFrameInfoText().empty());
}

TEST_F(MovieFileManagerTest, CloneMovieReopensTheFile) {
  ASSERT_FALSE(sPath.empty());
  std::unique_ptr<Movie> movie = makeMovie(sPath);
  std::unique_ptr<Movie> copy = MovieManager::cloneMovie(*movie);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->isImageSequence());
  EXPECT_EQ(sPath, copy->getFileName());
  VideoTrack& track = copy->getVideoTrack();
  EXPECT_EQ(100, track.getFrameCount());
  ASSERT_TRUE(copy->seekToFrame(30, true));
  EXPECT_EQ(30, testing::readFrameIndex(track.getRgbData(), track.getWidth(), track.getHeight()));
  EXPECT_LE(movie->getVideoTrack().getFrameNumber(), 0);
}

TEST_F(MovieFileManagerTest, AFileThatIsNoMovieFailsTheConstructor) {
  testing::TemporaryDirectory dir;
  try {
    MovieManager manager(dir.file("missing.mp4"), nullptr, nullptr);
    ADD_FAILURE() << "a missing file made a manager";
  } catch (const exception::Exception& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("missing.mp4")) << e.what();
  }
}

}  // namespace
}  // namespace marquelle::core::movie
