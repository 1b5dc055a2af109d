// Exact frame access on every standard fixture: the frame a movie file reports is the frame
// whose index its pixels carry, read in order and after any seek.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "core/movie/movie_factory.h"
#include "core/movie/movie_impl.h"
#include "core/movie/video_track.h"
#include "testing/encoded_movies.h"
#include "testing/random.h"

namespace marquelle::core::movie {
namespace {

using marquelle::testing::MovieFixture;

constexpr int kFrames = 120;

const std::string& fixturePath(const MovieFixture& fixture) {
  return marquelle::testing::encodedMovie(fixture, kFrames);
}

int currentIndex(VideoTrack& track) {
  return marquelle::testing::readFrameIndex(track.getRedPlane(), track.getGreenPlane(),
                                            track.getBluePlane(), track.getWidth(),
                                            track.getHeight());
}

class ExactAccess : public ::testing::TestWithParam<MovieFixture> {};

TEST_P(ExactAccess, SequentialFramesAreOneToNThenFalse) {
  auto movie = makeMovie(fixturePath(GetParam()));
  VideoTrack& track = movie->getVideoTrack();
  EXPECT_EQ(kFrames, track.getFrameCount());
  EXPECT_EQ(GetParam().hasBFrames ? 1 : 0, track.getDecodeDelay());
  for (int frame = 1; frame <= kFrames; ++frame) {
    ASSERT_TRUE(movie->decodeNextFrame()) << "frame " << frame;
    ASSERT_EQ(frame, track.getFrameNumber());
    ASSERT_EQ(frame, currentIndex(track));
    if (frame == 1) {
      EXPECT_DOUBLE_EQ(0.0, track.getFrameTime());
    }
  }
  EXPECT_FALSE(movie->decodeNextFrame());
  EXPECT_FALSE(movie->decodeNextFrame());
}

TEST_P(ExactAccess, GotoFrameReachesEveryFrameInShuffledOrder) {
  auto movie = makeMovie(fixturePath(GetParam()));
  VideoTrack& track = movie->getVideoTrack();
  std::vector<int> frames(kFrames);
  std::iota(frames.begin(), frames.end(), 1);
  std::shuffle(frames.begin(), frames.end(), marquelle::testing::rng());
  for (int frame : frames) {
    ASSERT_TRUE(movie->gotoFrame(frame)) << "frame " << frame;
    ASSERT_EQ(frame, track.getFrameNumber());
    ASSERT_EQ(frame, currentIndex(track)) << "frame " << frame;
  }
}

// An MPEG program stream has no frame count in its header, and whether its last packets carry
// time stamps depends on how the encoder cut the pictures into packets, which follows the
// encoder's thread count. The frame count is the file's all the same.
TEST(ExactAccessOfMpegProgramStreams, TheFrameCountDoesNotDependOnTheEncodersThreads) {
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " encoder threads");
    MovieFixture fixture = marquelle::testing::standardMovieFixture("mpg-mpeg2");
    fixture.name += "-threads-" + std::to_string(threads);
    fixture.outputArguments.insert(fixture.outputArguments.end(),
                                   {"-threads", std::to_string(threads)});
    auto movie = makeMovie(marquelle::testing::encodedMovie(fixture, kFrames));
    VideoTrack& track = movie->getVideoTrack();
    EXPECT_EQ(kFrames, track.getFrameCount());
    for (int frame = 1; frame <= kFrames; ++frame) {
      ASSERT_TRUE(movie->decodeNextFrame()) << "frame " << frame;
      ASSERT_EQ(frame, track.getFrameNumber());
      ASSERT_EQ(frame, currentIndex(track));
    }
    EXPECT_FALSE(movie->decodeNextFrame());
    ASSERT_TRUE(movie->gotoFrame(kFrames));
    EXPECT_EQ(kFrames, currentIndex(track));
    EXPECT_FALSE(movie->gotoFrame(kFrames + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Standard, ExactAccess,
                         ::testing::ValuesIn(marquelle::testing::standardMovieFixtures()),
                         marquelle::testing::FixtureTestName());

}  // namespace
}  // namespace marquelle::core::movie
