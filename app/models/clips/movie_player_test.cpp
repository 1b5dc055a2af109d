#include "app/models/clips/movie_player.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/models/clips/image_registry.h"
#include "app/models/clips/video_clip.h"
#include "core/movie/osg_image_conversion.h"
#include "testing/encoded_movies.h"
#include "testing/exception_expectations.h"
#include "testing/indexed_movies.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::app::models {
namespace {

using core::sequence::Sequence;
using testing::processEventsUntil;
using testing::SignalLog;

constexpr int kSize = 64;

int carriedIndex(Frame* frame) {
  if (!frame) return -1;
  const osg::ref_ptr<osg::Image> image = frame->getImage();
  return image ? testing::readFrameIndex(image->data(), image->s(), image->t()) : -1;
}

// Records, on the manager's threads as draw announces them, the rows and the frame numbers the
// pictures carry, so that what was played is known frame by frame.
class PlayRecord {
 public:
  explicit PlayRecord(MoviePlayer& player) : mPlayer(player) {
    QObject::connect(
        &player, &Playable::frameChanged, &mContext,
        [this](int index) {
          std::lock_guard<std::mutex> lock(mMutex);
          mIndices.push_back(index);
          mCarried.push_back(carriedIndex(mPlayer.getFrame()));
        },
        Qt::DirectConnection);
  }
  std::vector<int> carried() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCarried;
  }
  std::vector<int> indices() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mIndices;
  }

 private:
  MoviePlayer& mPlayer;
  QObject mContext;
  std::mutex mMutex;
  std::vector<int> mIndices;
  std::vector<int> mCarried;
};

// A clip over numbered images whose pixels carry their frame numbers.
class MoviePlayerOnImages : public ::testing::Test {
 protected:
  explicit MoviePlayerOnImages(int frames = 20) {
    testing::writeIndexedFrames(mDir.path().string(), frames, kSize, kSize);
    mClip = std::make_unique<VideoClip>(mDir.path().string(), "frame-%04d.png");
  }
  MoviePlayer& player() { return static_cast<MoviePlayer&>(*mClip->getPlayable()); }

  testing::TemporaryDirectory mDir;
  std::unique_ptr<VideoClip> mClip;
};

TEST_F(MoviePlayerOnImages, InitialiseShowsTheFirstRow) {
  MoviePlayer& p = player();
  ASSERT_NE(nullptr, p.getFrame());
  EXPECT_EQ(1, p.getFrame()->getFrameNumber());
  EXPECT_EQ(1, carriedIndex(p.getFrame()));
  EXPECT_EQ(0, p.getCurrentIndex());
  EXPECT_EQ(20, p.getFrameCount());
  EXPECT_EQ(mClip.get(), p.getClip());
  EXPECT_FLOAT_EQ(0.8f, static_cast<float>(p.getDuration()));
  EXPECT_FALSE(p.isPlaying());
}

TEST(MoviePlayerWithoutFrames, ShowsNothing) {
  testing::TemporaryDirectory dir;
  VideoClip clip(dir.path().string(), "frame-%04d.png");
  EXPECT_EQ(0, clip.getFrameCount());
  Playable* player = clip.getPlayable();
  EXPECT_EQ(nullptr, player->getFrame());
  EXPECT_EQ(-1, player->getCurrentIndex());
}

TEST_F(MoviePlayerOnImages, AnExactWaitingSeekAnnouncesOnlyItsRow) {
  MoviePlayer& p = player();
  PlayRecord record(p);
  p.seek(12, true, true);
  EXPECT_EQ((std::vector<int>{12}), record.indices());
  EXPECT_EQ((std::vector<int>{13}), record.carried());
  EXPECT_EQ(12, p.getCurrentIndex());
  // A scrub positions the manager as well.
  p.seek(4, false, true);
  EXPECT_EQ(4, p.getCurrentIndex());
  EXPECT_EQ(5, carriedIndex(p.getFrame()));
  testing::expectThrowsMessage([&] { p.seek(20, true, true); }, "");
}

TEST_F(MoviePlayerOnImages, EndScrubAlwaysAnnouncesTheCurrentRow) {
  MoviePlayer& p = player();
  SignalLog log;
  log.watch(&p, &Playable::frameChanged, "frameChanged");
  p.beginScrub();
  EXPECT_TRUE(p.isScrubbing());
  p.endScrub();
  EXPECT_FALSE(p.isScrubbing());
  EXPECT_EQ("frameChanged(0)", log.text());
}

TEST_F(MoviePlayerOnImages, StepsThroughTheRowsOfTheSequence) {
  Sequence rows(0, 2);
  rows.insert(6, 7);
  mClip->setFrameSequence(rows);
  MoviePlayer& p = player();
  p.seek(2, true, true);
  p.stepForward();
  EXPECT_EQ(3, p.getCurrentIndex());
  EXPECT_EQ(7, carriedIndex(p.getFrame()));
  // advance has the manager draw what it stands on; the movie player reports no end.
  EXPECT_TRUE(p.advance());
  p.stop();
  EXPECT_EQ(7, carriedIndex(p.getFrame()));
}

TEST_F(MoviePlayerOnImages, AShrunkSequenceSeeksItsLastRow) {
  MoviePlayer& p = player();
  p.seek(15, true, true);
  mClip->setFrameSequence(Sequence(0, 9));
  ASSERT_TRUE(processEventsUntil([&] { return carriedIndex(p.getFrame()) == 10; }));
  EXPECT_EQ(9, p.getCurrentIndex());
}

TEST_F(MoviePlayerOnImages, ASequenceThatStillHoldsTheFrameShownSeeksNothing) {
  MoviePlayer& p = player();
  p.seek(5, true, true);
  PlayRecord record(p);
  mClip->setFrameSequence(Sequence(0, 14));
  p.stop();  // waits for the manager
  EXPECT_TRUE(record.indices().empty());
  EXPECT_EQ(5, p.getCurrentIndex());
}

TEST_F(MoviePlayerOnImages, PlaysTheSequenceToItsEndAndReportsThePlayingStateOnChanges) {
  mClip->setFrameSequence(Sequence(10, 14));
  MoviePlayer& p = player();
  SignalLog log;
  log.watch(&p, &Playable::playing, "playing");
  PlayRecord record(p);
  p.play();
  ASSERT_TRUE(processEventsUntil([&] { return log.entries().size() >= 2; }));
  EXPECT_EQ("playing(true) playing(false)", log.text());
  EXPECT_EQ((std::vector<int>{11, 12, 13, 14, 15}), record.carried());
  // Without a change of state a call without a picture announces nothing.
  log.clear();
  p.draw(0, 0.0, kSize, kSize, nullptr, 1.0);
  QCoreApplication::processEvents();
  EXPECT_EQ("", log.text());
  EXPECT_EQ(4, p.getCurrentIndex());
}

// A clip long enough that a stop comes well before its end.
class MoviePlayerOnALongClip : public MoviePlayerOnImages {
 protected:
  MoviePlayerOnALongClip() : MoviePlayerOnImages(300) {}
};

TEST_F(MoviePlayerOnALongClip, AStopIsAnnouncedOnceWithoutAFrameAfterIt) {
  MoviePlayer& p = player();
  SignalLog log;
  log.watch(&p, &Playable::playing, "playing");
  p.play();
  ASSERT_TRUE(processEventsUntil([&] { return !log.entries().empty(); }));
  p.stop();
  EXPECT_FALSE(p.isPlaying());
  ASSERT_TRUE(processEventsUntil([&] { return log.entries().size() >= 2; }))
      << "no announcement of the stop: " << log.text().toStdString();
  EXPECT_EQ("playing(true) playing(false)", log.text());
  const int stoppedAt = p.getCurrentIndex();
  EXPECT_LT(stoppedAt, 299) << "stopped before the end";
  // A frame drawn after the stop announces no second stop.
  PlayRecord record(p);
  p.advance();
  p.stop();  // waits for the manager: the frame has been drawn
  QCoreApplication::processEvents();
  EXPECT_FALSE(record.indices().empty());
  p.stop();
  QCoreApplication::processEvents();
  EXPECT_EQ("playing(true) playing(false)", log.text());
}

TEST_F(MoviePlayerOnImages, TheRegistryIsNotAskedForImageSequenceFrames) {
  MoviePlayer& p = player();
  // Filed under the clip's image key: the player looks under the location alone.
  const osg::ref_ptr<osg::Image> picture = core::movie::makeRgbImage(kSize, kSize, 0);
  ImageRegistry::storeImage(mClip->getImageKey(), 6, picture, 1.0f, false);
  p.seek(5, true, true);
  EXPECT_NE(picture.get(), p.getFrame()->getImage().get());
  EXPECT_EQ(6, carriedIndex(p.getFrame()));
}

// Movie files: the registry holds their frames under the file's path.
class MoviePlayerOnAMovieFile : public ::testing::Test {
 protected:
  MoviePlayerOnAMovieFile()
      : mPath(testing::encodedMovie(testing::standardMovieFixture("mp4-h264"), 40, 160, 120)),
        mClip(std::make_unique<VideoClip>(mPath)) {}
  MoviePlayer& player() { return static_cast<MoviePlayer&>(*mClip->getPlayable()); }

  std::string mPath;
  std::unique_ptr<VideoClip> mClip;
};

TEST_F(MoviePlayerOnAMovieFile, ARegistryFrameIsShownAtOnceAndTheNextStepStartsThere) {
  MoviePlayer& p = player();
  EXPECT_EQ(mPath, mClip->getImageKey());
  const osg::ref_ptr<osg::Image> picture = core::movie::makeRgbImage(160, 120, 0);
  ImageRegistry::storeImage(mPath, 21, picture, 1.25f, true);
  SignalLog log;
  log.watch(&p, &Playable::frameChanged, "frameChanged");
  p.seek(20, true, false);
  // At once, on this thread, without the manager.
  EXPECT_EQ("frameChanged(20)", log.text());
  EXPECT_EQ(20, p.getCurrentIndex());
  Frame* frame = p.getFrame();
  EXPECT_EQ(picture.get(), frame->getImage().get());
  EXPECT_EQ(21, frame->getFrameNumber());
  EXPECT_DOUBLE_EQ(1.25, frame->getPixelAspectRatio());
  EXPECT_TRUE(frame->isKeyFrame());
  EXPECT_NEAR(p.getFrameTime(20), frame->getTime(), 1e-6);
  // The manager is still at the first frame: a step first puts it where the picture is.
  p.stepForward();
  EXPECT_EQ(21, p.getCurrentIndex());
  EXPECT_EQ(22, carriedIndex(p.getFrame()));
  ImageRegistry::clearImage(mPath, 21);
}

TEST_F(MoviePlayerOnAMovieFile, PlaysExactlyTheFramesOfTheSequenceInOrder) {
  Sequence rows(0, 9);
  rows.insert(20, 29);
  mClip->setFrameSequence(rows);
  MoviePlayer& p = player();
  p.seek(0, true, true);
  PlayRecord record(p);
  p.play();
  ASSERT_TRUE(processEventsUntil([&] { return record.indices().size() >= 20 && !p.isPlaying(); }));
  // From the frame it stands on.
  std::vector<int> expected;
  for (int frame = 1; frame <= 10; ++frame) expected.push_back(frame);
  for (int frame = 21; frame <= 30; ++frame) expected.push_back(frame);
  EXPECT_EQ(expected, record.carried());
  std::vector<int> rowsPlayed;
  for (int row = 0; row < 20; ++row) rowsPlayed.push_back(row);
  EXPECT_EQ(rowsPlayed, record.indices());
}

// The picture crosses threads inside the frame: whatever the GUI thread reads while the manager
// plays, the picture and the frame number come from one delivery.
TEST_F(MoviePlayerOnAMovieFile, EveryPictureReadWhilePlayingCarriesItsFrameNumber) {
  MoviePlayer& p = player();
  p.play();
  int reads = 0;
  int mismatches = 0;
  while (p.isPlaying() || reads == 0) {
    Frame* frame = p.getFrame();
    ASSERT_NE(nullptr, frame);
    osg::ref_ptr<osg::Image> image;
    double aspect = 0.0;
    int number = 0;
    double time = 0.0;
    bool keyFrame = false;
    frame->getFrameData(image, aspect, number, time, keyFrame);
    ASSERT_TRUE(image.valid());
    if (testing::readFrameIndex(image->data(), image->s(), image->t()) != number) ++mismatches;
    const std::unique_ptr<Frame> copy = frame->clone();
    if (carriedIndex(copy.get()) != copy->getFrameNumber()) ++mismatches;
    ++reads;
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(0, mismatches);
  EXPECT_GT(reads, 1);
}

// The manager's threads draw into the player's frame until the player has stopped them: a clip
// destroyed while it plays lets its player's members go only after that. The test learns of the
// frames drawn through a relaxed counter, so that nothing else orders its destruction after the
// last draw and ThreadSanitizer sees any draw the destruction does not wait for.
TEST_F(MoviePlayerOnAMovieFile, APlayingClipDestroyedEndsCleanly) {
  for (int round = 0; round < 3; ++round) {
    auto clip = std::make_unique<VideoClip>(mPath);
    Playable* p = clip->getPlayable();
    QObject context;
    std::atomic<int> drawn{0};
    QObject::connect(
        p, &Playable::frameChanged, &context,
        [&drawn](int) { drawn.fetch_add(1, std::memory_order_relaxed); }, Qt::DirectConnection);
    p->play();
    ASSERT_TRUE(testing::waitUntil([&] { return drawn.load(std::memory_order_relaxed) >= 3; }));
    clip.reset();
  }
}

TEST(MoviePlayerFrame, BeforeItsFirstPictureItHasNone) {
  MoviePlayer::MovieFrame frame;
  EXPECT_EQ(nullptr, frame.getImage().get());
  EXPECT_DOUBLE_EQ(0.0, frame.getWidth());
  EXPECT_DOUBLE_EQ(0.0, frame.getHeight());
  EXPECT_EQ(0, frame.getFrameNumber());
  EXPECT_DOUBLE_EQ(1.0, frame.getPixelAspectRatio());
  EXPECT_DOUBLE_EQ(0.0, frame.getTime());
  EXPECT_FALSE(frame.isValid());
  // No width: the corners lie on the horizontal axis.
  EXPECT_DOUBLE_EQ(1.0, frame.getUpperRight().mX);
  EXPECT_DOUBLE_EQ(0.0, frame.getUpperRight().mY);
  EXPECT_DOUBLE_EQ(-1.0, frame.getLowerLeft().mX);
  EXPECT_DOUBLE_EQ(0.0, frame.getLowerLeft().mY);
  frame.setPicture(core::movie::makeRgbImage(40, 30, 0), 7, 0.25, 1.1, false);
  EXPECT_TRUE(frame.isValid());
  EXPECT_DOUBLE_EQ(0.75, frame.getUpperRight().mY);
  EXPECT_DOUBLE_EQ(-0.75, frame.getLowerLeft().mY);
  const std::unique_ptr<Frame> copy = frame.clone();
  frame.setPicture(core::movie::makeRgbImage(40, 20, 0), 8, 0.3, 1.0, true);
  EXPECT_EQ(7, copy->getFrameNumber());
  EXPECT_DOUBLE_EQ(0.75, copy->getUpperRight().mY);
  EXPECT_DOUBLE_EQ(30.0, copy->getHeight());
}

}  // namespace
}  // namespace marquelle::app::models
