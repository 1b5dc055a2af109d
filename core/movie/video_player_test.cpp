#include "core/movie/video_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/diagnostics/handler.h"
#include "core/diagnostics/logger_configuration.h"
#include "core/exception/exception.h"
#include "core/movie/image_sequence_movie.h"
#include "core/movie/movie_factory.h"
#include "core/movie/video_track.h"
#include "testing/background_thread.h"
#include "testing/encoded_movies.h"
#include "testing/indexed_movies.h"
#include "testing/interrupted_thread.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::core::movie {
namespace {

using Ranges = VideoPlayer::Ranges;
using Clock = std::chrono::steady_clock;
using testing::waitUntil;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The index that the track's current frame carries in its pixels.
int carriedIndex(VideoTrack& track) {
  return testing::readFrameIndex(track.getRedPlane(), track.getGreenPlane(), track.getBluePlane(),
                                 track.getWidth(), track.getHeight());
}

// A directory movie of index-carrying frames at 25 frames a second, used by the caller's thread
// and the player thread alike.
class FrameMovie {
 public:
  explicit FrameMovie(int count) {
    testing::writeIndexedFrames(mDir.path().string(), count, kSize, kSize);
    mMovie = std::make_unique<ImageSequenceMovie>(mDir.path().string(), "frame-%04d.png");
    mMovie->disableThreadCheck();
  }

  Movie& movie() { return *mMovie; }
  void setFrameRate(double rate) {
    VideoDescriptor descriptor = mMovie->getVideoDescriptor();
    descriptor.mFrameRate = rate;
    EXPECT_TRUE(mMovie->setVideoDescriptor(descriptor));
  }
  int pixelIndex() { return carriedIndex(mMovie->getVideoTrack()); }

 private:
  static constexpr int kSize = 64;
  testing::TemporaryDirectory mDir;
  std::unique_ptr<ImageSequenceMovie> mMovie;
};

// Collects the frames a player delivers, checking each against the pixels it carries.
class Recorder {
 public:
  explicit Recorder(Movie& movie) : mTrack(movie.getVideoTrack()) {}

  VideoPlayer::Callback callback() {
    return [this](int frame) {
      const Clock::time_point when = Clock::now();
      const int carried = frame > 0 ? carriedIndex(mTrack) : frame;
      std::lock_guard<std::mutex> lock(mMutex);
      mFrames.push_back(frame);
      mCarried.push_back(carried);
      mTimes.push_back(when);
    };
  }

  std::vector<int> frames() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFrames;
  }
  std::vector<int> carried() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCarried;
  }
  // When each delivery began.
  std::vector<Clock::time_point> times() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTimes;
  }
  std::size_t count() const { return frames().size(); }
  bool ended() const {
    const std::vector<int> f = frames();
    return !f.empty() && f.back() == -1;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mFrames.clear();
    mCarried.clear();
    mTimes.clear();
  }

 private:
  VideoTrack& mTrack;
  mutable std::mutex mMutex;
  std::vector<int> mFrames;
  std::vector<int> mCarried;
  std::vector<Clock::time_point> mTimes;
};

std::vector<int> framesFrom(int first, int last) {
  std::vector<int> frames;
  for (int i = first; i <= last; ++i) frames.push_back(i);
  return frames;
}

std::vector<int> withEnd(std::vector<int> frames) {
  frames.push_back(-1);
  return frames;
}

// Keeps the records written to a logger, readable from another thread.
class RecordingHandler : public diagnostics::Handler {
 public:
  Handler& write(const std::string& text) override {
    mText += text;
    return *this;
  }
  Handler& endRecord() override {
    mText += '\n';
    return *this;
  }
  std::mutex& getMutex() override { return mMutex; }
  std::string text() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mText;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mText.clear();
  }

 private:
  std::mutex mMutex;
  std::string mText;
};

// The handler stays attached to "core.movie" for the rest of the process.
RecordingHandler& movieLog() {
  static const auto handler = [] {
    auto h = std::make_shared<RecordingHandler>();
    diagnostics::setLoggerLevel("core.movie", diagnostics::level::Error, h);
    return h;
  }();
  handler->clear();
  return *handler;
}

TEST(VideoPlayerRanges, FindNextFrameWalksThroughTheRanges) {
  const Ranges ranges{{2, 4}, {8, 8}, {10, 11}};
  struct Case {
    int frame;
    bool found;
    int next;
  };
  const Case cases[] = {{2, true, 3},  {3, true, 4},   {4, true, 8},  {8, true, 10},
                        {10, true, 11}, {11, false, 0}, {5, false, 0}, {1, false, 0}};
  for (const Case& c : cases) {
    int next = 0;
    EXPECT_EQ(c.found, VideoPlayer::findNextFrame(ranges, c.frame, next)) << c.frame;
    if (c.found) {
      EXPECT_EQ(c.next, next) << c.frame;
    }
  }
  int next = 0;
  EXPECT_FALSE(VideoPlayer::findNextFrame({}, 1, next));
  EXPECT_FALSE(ranges[1].next(8, next));
  EXPECT_TRUE(ranges[0].contains(4));
  EXPECT_FALSE(ranges[0].contains(5));
}

TEST(VideoPlayerRanges, CountsFormatsAndConvertsSequences) {
  const Ranges ranges{{2, 4}, {8, 8}};
  EXPECT_EQ(4, VideoPlayer::countFrames(ranges));
  EXPECT_EQ(0, VideoPlayer::countFrames({}));
  EXPECT_EQ("[2, 4] [8, 8] ", VideoPlayer::formatRanges(ranges));
  EXPECT_EQ("", VideoPlayer::formatRanges({}));
  sequence::Sequence clip;
  clip.insert(0, 3);
  clip.insert(9, 9);
  EXPECT_EQ((Ranges{{1, 4}, {10, 10}}), VideoPlayer::rangesFromSequence(clip, 1));
  EXPECT_EQ((Ranges{{0, 3}, {9, 9}}), VideoPlayer::rangesFromSequence(clip, 0));
}

class VideoPlayerTest : public ::testing::Test {
 protected:
  explicit VideoPlayerTest(int frames = 10) : mMovie(frames), mRecorder(mMovie.movie()) {
    mPlayer = VideoPlayer::create(mMovie.movie(), mRecorder.callback());
  }

  bool waitForEnd(double limit = 10.0) {
    return waitUntil([this] { return mRecorder.ended(); }, limit);
  }

  // Plays until two frames have come, then stops: the first is shown at once, the second about a
  // second later.
  void expectSecondFrameWithinAboutASecond() {
    const auto start = Clock::now();
    mPlayer->play({});
    ASSERT_TRUE(waitUntil([this] { return mRecorder.count() >= 2; }, 5.0));
    const double elapsed = secondsSince(start);
    mPlayer->stop();
    // Paced: the second frame waits; capped: it waits a second, well short of any longer
    // interval of the movie (five seconds).
    EXPECT_GE(elapsed, 0.8);
    EXPECT_LT(elapsed, 4.0);
  }

  FrameMovie mMovie;
  Recorder mRecorder;
  std::unique_ptr<VideoPlayer> mPlayer;
};

TEST_F(VideoPlayerTest, PlaysEveryFrameInOrderThenEndsOnce) {
  EXPECT_FALSE(mPlayer->isPlaying());
  mPlayer->play({});
  ASSERT_TRUE(waitForEnd());
  testing::pause(0.1);
  EXPECT_EQ(withEnd(framesFrom(1, 10)), mRecorder.frames());
  EXPECT_EQ(withEnd(framesFrom(1, 10)), mRecorder.carried());
  EXPECT_TRUE(mPlayer->isFinished());
  EXPECT_FALSE(mPlayer->isPlaying());
  EXPECT_EQ((Ranges{{1, 10}}), mPlayer->getRanges());

  // A finished player has no current frame and starts again at the first range.
  mRecorder.clear();
  mPlayer->play({});
  EXPECT_FALSE(mPlayer->isFinished());
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(withEnd(framesFrom(1, 10)), mRecorder.frames());
}

TEST_F(VideoPlayerTest, PlaysOnlyTheRangesInTheirOrder) {
  mPlayer->play({{2, 3}, {7, 8}, {5, 5}});
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ((std::vector<int>{2, 3, 7, 8, 5, -1}), mRecorder.frames());
  EXPECT_EQ((std::vector<int>{2, 3, 7, 8, 5, -1}), mRecorder.carried());
}

TEST_F(VideoPlayerTest, PlayAllBeforeAnythingPlayedStartsAtTheFirstFrame) {
  mPlayer->playAll();
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(withEnd(framesFrom(1, 10)), mRecorder.frames());
}

TEST_F(VideoPlayerTest, StopReturnsAtOnceWhenThereIsNothingToStop) {
  mPlayer->stop();  // before any play: no thread
  mPlayer->stop();
  EXPECT_TRUE(mRecorder.frames().empty());

  // A frame a second: each stop comes just after a frame, so a stop that sat out the player's
  // wait for the next one would take about a second; eight of them at least seven seconds.
  mPlayer->setSpeed(0.0);
  double stopping = 0.0;
  for (int cycle = 0; cycle < 8; ++cycle) {
    const std::size_t before = mRecorder.count();
    mPlayer->play({});
    ASSERT_TRUE(waitUntil([&] { return mRecorder.count() > before; }));
    EXPECT_TRUE(mPlayer->isPlaying());
    const auto start = Clock::now();
    mPlayer->stop();
    mPlayer->stop();
    stopping += secondsSince(start);
    EXPECT_FALSE(mPlayer->isPlaying());
    EXPECT_FALSE(mPlayer->isFinished());
  }
  EXPECT_LT(stopping, 4.0);
}

TEST_F(VideoPlayerTest, NoFrameArrivesAfterStopAndPlayResumesFromTheCurrentFrame) {
  mPlayer->setSpeed(0.5);  // 80 ms a frame
  mPlayer->play({});
  ASSERT_TRUE(waitUntil([this] { return mRecorder.count() >= 3; }));
  mPlayer->stop();
  const std::vector<int> before = mRecorder.frames();
  testing::pause(0.25);
  ASSERT_EQ(before, mRecorder.frames());
  ASSERT_FALSE(before.empty());
  const int current = before.back();
  ASSERT_LT(current, 10);
  EXPECT_EQ(framesFrom(1, current), before);

  mRecorder.clear();
  mPlayer->setSpeed(4.0);
  mPlayer->play({});
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(withEnd(framesFrom(current, 10)), mRecorder.frames());
  EXPECT_EQ(withEnd(framesFrom(current, 10)), mRecorder.carried());
}

TEST_F(VideoPlayerTest, RewindForgetsTheCurrentFrame) {
  mPlayer->setSpeed(0.5);
  mPlayer->play({{3, 9}});
  ASSERT_TRUE(waitUntil([this] { return mRecorder.count() >= 2; }));
  mPlayer->stop();
  mPlayer->rewind();
  EXPECT_EQ(3, mMovie.movie().getVideoTrack().getFrameNumber());
  mRecorder.clear();
  mPlayer->setSpeed(4.0);
  mPlayer->play({{3, 9}});
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(withEnd(framesFrom(3, 9)), mRecorder.frames());
}

TEST_F(VideoPlayerTest, ResumingBetweenRangesStartsAtTheNextRange) {
  ASSERT_TRUE(mPlayer->seek(5, true, true));
  EXPECT_EQ((std::vector<int>{5}), mRecorder.frames());
  mRecorder.clear();
  mPlayer->play({{2, 3}, {7, 8}});
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ((std::vector<int>{7, 8, -1}), mRecorder.frames());
}

TEST_F(VideoPlayerTest, SpeedTwoTakesAboutHalfAsLong) {
  // Five frames a second, so that the pacing, not the work of a frame, takes the time.
  mMovie.setFrameRate(5.0);
  // The whole play's seconds, and the shortest interval between two frames' deliveries.
  struct Timing {
    double total = 0.0;
    double shortest = 0.0;
  };
  auto timePlay = [this](double speed) {
    mRecorder.clear();
    mPlayer->setSpeed(speed);
    EXPECT_DOUBLE_EQ(speed, mPlayer->getSpeed());
    const auto start = Clock::now();
    mPlayer->play({});
    EXPECT_TRUE(waitForEnd(60.0));
    Timing timing;
    timing.total = secondsSince(start);
    EXPECT_EQ(withEnd(framesFrom(1, 10)), mRecorder.frames());
    const std::vector<Clock::time_point> times = mRecorder.times();
    timing.shortest = 1e9;
    for (std::size_t i = 1; i + 1 < times.size(); ++i)  // the end's delivery is not paced
      timing.shortest =
          std::min(timing.shortest, std::chrono::duration<double>(times[i] - times[i - 1]).count());
    return timing;
  };
  // Nine intervals of 200 ms at speed 1, of 100 ms at speed 2. A frame is never delivered early,
  // so the lower bounds of the whole plays hold on any machine. A load only delays deliveries:
  // speed 2 fails to show a pace faster than speed 1's only when every one of its nine
  // intervals is delayed by 70 ms or more.
  const Timing normal = timePlay(1.0);
  const Timing twice = timePlay(2.0);
  EXPECT_GE(normal.total, 1.79);
  EXPECT_GE(twice.total, 0.89);
  EXPECT_LT(twice.shortest, 0.17);
}

TEST_F(VideoPlayerTest, SpeedZeroDeliversAFrameASecond) {
  mPlayer->setSpeed(0.0);
  expectSecondFrameWithinAboutASecond();
  EXPECT_EQ((std::vector<int>{1, 2}), mRecorder.frames());
}

TEST_F(VideoPlayerTest, FramesFiveSecondsApartComeAtLeastEverySecond) {
  mMovie.setFrameRate(0.2);
  expectSecondFrameWithinAboutASecond();
}

TEST_F(VideoPlayerTest, SeekPositionsAndDeliversOnRequest) {
  VideoTrack& track = mMovie.movie().getVideoTrack();
  ASSERT_TRUE(mPlayer->seek(6, true, false));
  EXPECT_EQ(6, track.getFrameNumber());
  EXPECT_EQ(6, mMovie.pixelIndex());
  EXPECT_TRUE(mRecorder.frames().empty());

  // The current frame again: delivered without decoding.
  ASSERT_TRUE(mPlayer->seek(6, false, true));
  EXPECT_EQ((std::vector<int>{6}), mRecorder.frames());

  // Within the keyframe spacing (one frame for images): decoded forward.
  mRecorder.clear();
  ASSERT_TRUE(mPlayer->seek(7, true, true));
  EXPECT_EQ(7, track.getFrameNumber());
  // Each frame decoded on the way is delivered once.
  EXPECT_EQ((std::vector<int>{7}), mRecorder.frames());
  EXPECT_EQ((std::vector<int>{7}), mRecorder.carried());

  // Backwards and far: a real seek.
  mRecorder.clear();
  ASSERT_TRUE(mPlayer->seek(2, true, true));
  EXPECT_EQ((std::vector<int>{2}), mRecorder.carried());

  EXPECT_FALSE(mPlayer->seek(11, true, false));
  EXPECT_FALSE(mPlayer->seek(0, true, false));
}

TEST_F(VideoPlayerTest, DecodeToGoesForwardOnly) {
  VideoTrack& track = mMovie.movie().getVideoTrack();
  ASSERT_TRUE(mPlayer->seek(2, true, false));
  ASSERT_TRUE(mPlayer->decodeTo(5, true));
  EXPECT_EQ((std::vector<int>{3, 4, 5}), mRecorder.frames());
  EXPECT_EQ((std::vector<int>{3, 4, 5}), mRecorder.carried());
  EXPECT_TRUE(mPlayer->decodeTo(5, true));   // already there
  EXPECT_FALSE(mPlayer->decodeTo(4, true));  // behind: nothing happens
  EXPECT_EQ(5, track.getFrameNumber());
  mRecorder.clear();
  EXPECT_FALSE(mPlayer->decodeTo(20, false));  // the track runs out
  EXPECT_TRUE(mRecorder.frames().empty());
}

TEST_F(VideoPlayerTest, DestroyingAPlayingPlayerEndsItsThreadPromptly) {
  mPlayer->setSpeed(0.0);
  mPlayer->play({});
  ASSERT_TRUE(waitUntil([this] { return mRecorder.count() >= 1; }));
  const auto start = Clock::now();
  mPlayer.reset();
  // Nine frames a second apart were left: the destruction did not play them out.
  EXPECT_LT(secondsSince(start), 5.0);
  const std::size_t delivered = mRecorder.count();
  testing::pause(0.1);
  EXPECT_EQ(delivered, mRecorder.count());
}

TEST_F(VideoPlayerTest, DestroyingAPlayingPlayerOnAnInterruptedThreadEndsItsThread) {
  mPlayer->setSpeed(0.0);
  mPlayer->play({});
  ASSERT_TRUE(waitUntil([this] { return mRecorder.count() >= 1; }));
  // The stop's waits and the join are interruption points: the destructor keeps the request.
  EXPECT_TRUE(testing::runOnInterruptedThread([this] { mPlayer.reset(); }));
  const std::size_t delivered = mRecorder.count();
  testing::pause(0.1);
  EXPECT_EQ(delivered, mRecorder.count());
}

// An image-sequence movie whose track, once armed, works a while in getNextFrame before it waits
// for a packet, and hears, like the packet queue, only the interrupts made while it waits.
class LateWaitingMovie : public ImageSequenceMovie {
 public:
  LateWaitingMovie(const std::string& directory, const std::string& spec)
      : ImageSequenceMovie(directory, spec), mTrack(*this, ImageSequenceMovie::getVideoTrack()) {
    disableThreadCheck();
  }
  VideoTrack& getVideoTrack() override { return mTrack; }
  const VideoTrack& getVideoTrack() const override { return mTrack; }
  void arm() { mTrack.arm(); }

 private:
  class Track : public VideoTrack {
   public:
    Track(Movie& movie, VideoTrack& inner) : mMovie(movie), mInner(inner) {}
    void arm() {
      std::lock_guard<std::mutex> lock(mMutex);
      mArmed = true;
    }
    int getNextFrame() override {
      {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mArmed) return mInner.getNextFrame();
        mArmed = false;
      }
      testing::pause(0.3);  // an interrupt now finds nobody waiting
      std::unique_lock<std::mutex> lock(mMutex);
      mWaiting = true;
      mWoken.wait_for(lock, std::chrono::seconds(10), [this] { return mInterrupted; });
      mWaiting = mInterrupted = false;
      return 0;
    }
    void interrupt() override {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mWaiting) return;
      mInterrupted = true;
      mWoken.notify_all();
    }
    bool isQueueEmpty() override { return true; }

    double getDuration() const override { return mInner.getDuration(); }
    double getStartTime() const override { return mInner.getStartTime(); }
    Movie& getMovie() override { return mMovie; }
    const Movie& getMovie() const override { return mMovie; }
    int getTrackIndex() const override { return mInner.getTrackIndex(); }
    void resetDecoder() override { mInner.resetDecoder(); }
    int getFrameCount() override { return mInner.getFrameCount(); }
    int getFrameNumber() override { return mInner.getFrameNumber(); }
    double getFrameTime() override { return mInner.getFrameTime(); }
    double getTimeOfFrame(int frame) override { return mInner.getTimeOfFrame(frame); }
    double getSeekTimeOfFrame(int frame) override { return mInner.getSeekTimeOfFrame(frame); }
    int getFrameAtTime(double seconds) override { return mInner.getFrameAtTime(seconds); }
    int getWidth() const override { return mInner.getWidth(); }
    int getHeight() const override { return mInner.getHeight(); }
    double getPixelAspectRatio() const override { return mInner.getPixelAspectRatio(); }
    double getFrameRate() const override { return mInner.getFrameRate(); }
    int getBitRate() const override { return mInner.getBitRate(); }
    int getPixelFormat() const override { return mInner.getPixelFormat(); }
    double getQuality() const override { return mInner.getQuality(); }
    FrameInfo getFrameInfo() override { return mInner.getFrameInfo(); }
    bool seekToFrame(int frame, bool flush) override { return mInner.seekToFrame(frame, flush); }
    bool seekToTime(double seconds, bool flush) override {
      return mInner.seekToTime(seconds, flush);
    }
    const unsigned char* getRgbData() override { return mInner.getRgbData(); }
    float* getRedPlane() override { return mInner.getRedPlane(); }
    float* getGreenPlane() override { return mInner.getGreenPlane(); }
    float* getBluePlane() override { return mInner.getBluePlane(); }
    FrameView getFrameView() override { return mInner.getFrameView(); }
    FrameView getSquarePixelFrameView() override { return mInner.getSquarePixelFrameView(); }
    std::string describe() override { return mInner.describe(); }
    int getDecodeDelay() override { return mInner.getDecodeDelay(); }

   private:
    Movie& mMovie;
    VideoTrack& mInner;
    std::mutex mMutex;
    std::condition_variable mWoken;
    bool mArmed = false;
    bool mWaiting = false;
    bool mInterrupted = false;
  };
  Track mTrack;
};

// The player thread may be between its check for a stop and its wait for a packet when the stop
// interrupts the track; the stop must still end the wait, not hang on it.
TEST(VideoPlayerStop, ReachesAThreadThatBeganToWaitAfterTheInterrupt) {
  testing::TemporaryDirectory dir;
  testing::writeIndexedFrames(dir.path().string(), 10, 64, 64);
  LateWaitingMovie movie(dir.path().string(), "frame-%04d.png");
  Recorder recorder(movie);
  const std::unique_ptr<VideoPlayer> player = VideoPlayer::create(movie, recorder.callback());
  movie.arm();
  player->play({});
  ASSERT_TRUE(waitUntil([&recorder] { return recorder.count() >= 1; }, 5.0));
  // Without the repeated interrupt the stop would wait for ever; the bound only ends the test.
  const auto start = Clock::now();
  player->stop();
  EXPECT_LT(secondsSince(start), 10.0);
  EXPECT_FALSE(player->isPlaying());
}

TEST(VideoPlayerOnAMovieFile, SeeksNearByDecodingForwardAndFarBySeeking) {
  testing::TemporaryDirectory dir;
  const std::string path = testing::encodeIndexedMovie(
      dir.path().string(), testing::standardMovieFixture("avi-mpeg4-bframes"), 100, 160, 120);
  ASSERT_FALSE(path.empty());
  std::unique_ptr<Movie> movie = makeMovie(path);
  Recorder recorder(*movie);
  std::unique_ptr<VideoPlayer> player = VideoPlayer::create(*movie, recorder.callback());

  ASSERT_TRUE(player->seek(5, true, true));  // nothing current yet: a real seek
  EXPECT_TRUE(movie->isReading());
  ASSERT_TRUE(player->seek(15, true, true));  // ten ahead: decoded forward, each delivered
  EXPECT_EQ(framesFrom(5, 15), recorder.frames());
  EXPECT_EQ(framesFrom(5, 15), recorder.carried());

  // Far ahead, then back: seeks. The seek to the last frame leaves the reader at the end of the
  // file, where it ends its run at once by itself, and the seek back meets it on its way to rest
  // wherever it happens to be; each pair of seeks meets it at another moment.
  for (int pair = 0; pair < 40; ++pair) {
    recorder.clear();
    ASSERT_TRUE(player->seek(100, true, true)) << "pair " << pair;
    ASSERT_TRUE(player->seek(40, true, true)) << "pair " << pair;
    ASSERT_EQ((std::vector<int>{100, 40}), recorder.carried()) << "pair " << pair;
  }

  recorder.clear();
  player->setSpeed(8.0);
  player->play({{40, 60}, {95, 100}});
  ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }, 60.0));
  std::vector<int> expected = framesFrom(40, 60);
  for (int frame : framesFrom(95, 100)) expected.push_back(frame);
  EXPECT_EQ(withEnd(expected), recorder.frames());
  EXPECT_EQ(withEnd(expected), recorder.carried());
}

// A Motion JPEG movie of 12 index-carrying frames whose fifth picture is damaged (a frame header
// of an impossible length written over its first marker): the decoder refuses that picture alone.
std::string movieWithADamagedFifthFrame(const std::string& directory) {
  const testing::MovieFixture motionJpeg{
      "avi-mjpeg", "clip.avi", {"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p"}, false, 1};
  const std::string path = testing::encodeIndexedMovie(directory, motionJpeg, 12, 160, 120);
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The pictures are the chunks "00dc" of the list "movi", in order; each holds a JPEG file.
  std::size_t at = bytes.find("movi");
  for (int picture = 1; picture <= 5 && at != std::string::npos; ++picture)
    at = bytes.find("00dc", at + 4);
  if (at == std::string::npos || at + 100 > bytes.size()) return std::string();
  bytes.replace(at + 10, 4, std::string("\xff\xc0\x00\x02", 4));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

// Playing passes a frame that does not decode, as seeking does, and goes on to the end.
TEST(VideoPlayerOnAMovieFile, PlayingPassesAFrameThatDoesNotDecode) {
  testing::TemporaryDirectory dir;
  const std::string path = movieWithADamagedFifthFrame(dir.path().string());
  ASSERT_FALSE(path.empty());
  std::unique_ptr<Movie> movie = makeMovie(path);
  Recorder recorder(*movie);
  std::unique_ptr<VideoPlayer> player = VideoPlayer::create(*movie, recorder.callback());
  ASSERT_TRUE(player->seek(7, true, true));
  EXPECT_EQ((std::vector<int>{7}), recorder.carried());
  EXPECT_FALSE(player->seek(5, true, false));
  player->rewind();
  recorder.clear();
  player->setSpeed(8.0);
  player->play({});
  // A play that fails ends its thread unfinished: the wait ends then too.
  EXPECT_TRUE(waitUntil(
      [&] { return recorder.ended() || (!player->isPlaying() && !player->isFinished()); },
      60.0));
  const std::vector<int> expected = withEnd({1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_EQ(expected, recorder.frames());
  EXPECT_EQ(expected, recorder.carried());
}

// A callback that fails once at one frame.
class FailingPlayerTest : public ::testing::Test {
 protected:
  FailingPlayerTest() : mMovie(6) {
    mPlayer = VideoPlayer::create(mMovie.movie(), [this](int frame) { onFrame(frame); });
  }

  void onFrame(int frame) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (frame == mFailAt && !mFailed) {
        mFailed = true;
        mInFailingCall = true;
      } else {
        mFrames.push_back(frame);
        return;
      }
    }
    if (mFailSlowly) testing::pause(0.2);
    if (mThrowForeign) throw 42;
    throw exception::Exception("frame " + std::to_string(frame) + " cannot be shown");
  }

  bool failed() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInFailingCall;
  }
  std::vector<int> frames() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFrames;
  }

  FrameMovie mMovie;
  std::mutex mMutex;
  int mFailAt = 3;
  bool mFailSlowly = false;
  bool mThrowForeign = false;
  bool mFailed = false;
  bool mInFailingCall = false;
  std::vector<int> mFrames;
  std::unique_ptr<VideoPlayer> mPlayer;
};

TEST_F(FailingPlayerTest, AFailureOnThePlayerThreadIsLoggedAndTheNextPlayStartsAgain) {
  RecordingHandler& log = movieLog();
  mPlayer->play({});
  ASSERT_TRUE(waitUntil([&] {
    return log.text().find("exception in VideoPlayer thread frame 3 cannot be shown") !=
           std::string::npos;
  }));
  ASSERT_TRUE(waitUntil([this] { return !mPlayer->isPlaying(); }));
  EXPECT_FALSE(mPlayer->isFinished());
  EXPECT_EQ((std::vector<int>{1, 2}), frames());

  // A new thread resumes from the last frame delivered.
  mPlayer->play({});
  ASSERT_TRUE(waitUntil([this] {
    const std::vector<int> f = frames();
    return !f.empty() && f.back() == -1;
  }));
  EXPECT_EQ((std::vector<int>{1, 2, 2, 3, 4, 5, 6, -1}), frames());
}

TEST_F(FailingPlayerTest, AForeignFailureIsLoggedAsUnknown) {
  RecordingHandler& log = movieLog();
  mThrowForeign = true;
  mPlayer->play({});
  ASSERT_TRUE(waitUntil([&] {
    return log.text().find("unknown error in VideoPlayer thread") != std::string::npos;
  }));
  EXPECT_TRUE(waitUntil([this] { return !mPlayer->isPlaying(); }));
}

TEST_F(FailingPlayerTest, AStopWaitingForAFailingThreadReturns) {
  mFailSlowly = true;
  mPlayer->play({});
  ASSERT_TRUE(waitUntil([this] { return failed(); }));
  testing::BackgroundThread stopper([this] { mPlayer->stop(); });
  EXPECT_TRUE(stopper.joinWithin(5.0));
  EXPECT_FALSE(mPlayer->isPlaying());
}

}  // namespace
}  // namespace marquelle::core::movie
