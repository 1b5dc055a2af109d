#include "core/render/input_clip.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/rectangle.h"
#include "core/render/action.h"
#include "testing/exception_expectations.h"
#include "testing/indexed_movies.h"
#include "testing/memory_movie.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::render {
namespace {

using geometry::Rectangle;
using geometry::region::Region;
using testing::MemoryMovie;

constexpr int kWidth = 24;
constexpr int kHeight = 16;

// Frame k (movie frame number k + 1) carries k / 255 in its red plane.
MemoryMovie indexedMovie(int count) {
  std::vector<image::Image<float, 3>> frames;
  for (int k = 0; k < count; ++k) {
    frames.emplace_back(kWidth, kHeight);
    const auto& view = frames.back().view();
    for (int i = 0; i < kWidth * kHeight; ++i) {
      view.plane(0)[i] = k / 255.0f;
      view.plane(1)[i] = 0.25f;
      view.plane(2)[i] = 0.75f;
    }
  }
  return MemoryMovie(std::move(frames), 1.25);
}

int movieIndexIn(const InputClip::FrameView& view) {
  return static_cast<int>(view.plane(0)[0] * 255.0f + 0.5f);
}

// The pixels a load writes or shows the cache.
int movieIndexIn(const FrameCache::Loaded& load) {
  image::Image<const float, 3> picture;
  if (load.mWriter.mWrite) {
    picture.assign(load.mWriter.mWidth, load.mWriter.mHeight, load.mWriter.mWrite);
  } else {
    picture.assign(load.mView);
  }
  return movieIndexIn(picture.view());
}

CameraMove<Frame> stillMove(int count) {
  return CameraMove<Frame>(std::vector<Frame>(static_cast<std::size_t>(count)));
}

std::uint64_t frameBytes() { return 12ull * kWidth * kHeight; }

// Counts the loads through each of the two loaders.
class CountingClip : public InputClip {
 public:
  using InputClip::InputClip;
  FrameCache::Loaded loadFrame(int index) override {
    ++mLocked;
    return InputClip::loadFrame(index);
  }
  FrameView loadFrameUnlocked(int index) override {
    ++mUnlocked;
    return InputClip::loadFrameUnlocked(index);
  }
  int mLocked = 0;
  int mUnlocked = 0;
};

TEST(InputClip, IndicesNameMovieFrames) {
  const MemoryMovie movie = indexedMovie(15);
  InputClip clip(movie, stillMove(3), sequence::Sequence(10, 12));
  EXPECT_EQ(1, movie.cloneCount());
  EXPECT_EQ(kWidth, clip.getFrameWidth());
  EXPECT_EQ(kHeight, clip.getFrameHeight());
  EXPECT_EQ(1.25, clip.getPixelAspectRatio());
  EXPECT_EQ(209715200u, clip.getFrameCacheLimit());
  EXPECT_TRUE(clip.getActionRegions().empty());

  std::shared_ptr<InputClip::FrameImage> keepAlive;
  const InputClip::FrameView first = clip.getFrame(0, keepAlive);
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(10, movieIndexIn(first));
  EXPECT_EQ((std::vector<int>{11}), movie.cloneSeeks());
  EXPECT_EQ(12, movieIndexIn(clip.getFrame(2, keepAlive)));
  // A second request is a hit: no seek.
  clip.getFrame(0, keepAlive);
  EXPECT_EQ((std::vector<int>{11, 13}), movie.cloneSeeks());
  EXPECT_TRUE(clip.releaseFrame(0));
  EXPECT_FALSE(clip.releaseFrame(1));
  EXPECT_TRUE(movie.mSeeks.empty());

  const unsigned char* rgb = clip.decodeFrame(1);
  ASSERT_NE(nullptr, rgb);
  EXPECT_EQ(11, rgb[0]);
  EXPECT_EQ(1, movie.cloneSeekCount(12));

  clip.setFrameCacheLimit(1234);
  EXPECT_EQ(1234u, clip.getFrameCacheLimit());
  EXPECT_EQ(&clip.getMovie().getVideoTrack(), &clip.getMovie().getVideoTrack());
}

TEST(InputClip, SizesMustAgree) {
  const MemoryMovie movie = indexedMovie(5);
  testing::expectThrowsMessage([&] { InputClip(movie, stillMove(3), sequence::Sequence(0, 3)); },
                               "input clip camera move and clip sequence sizes differ");
  const std::vector<Region> two{Region(Rectangle<int>(0, 0, 4, 4)), Region()};
  testing::expectThrowsMessage(
      [&] { InputClip(movie, stillMove(3), sequence::Sequence(0, 2), two); },
      "input clip camera move and action regions sizes differ");
  testing::expectThrowsMessage(
      [&] { InputClip(movie, stillMove(2), sequence::Sequence(0, 2), two); },
      "input clip camera move and clip sequence sizes differ");
  const InputClip empty;
  EXPECT_EQ(0, empty.getFrameWidth());
  testing::expectThrowsMessage([&] { InputClip().getMovie(); }, "input clip has no movie");
}

TEST(InputClip, FramesThatCannotBeReached) {
  MemoryMovie movie = indexedMovie(5);
  movie.mFailingSeeks = {2};
  sequence::Sequence indices;
  indices.insert(0, 1);
  indices.insert(8, 8);  // beyond the movie's end
  InputClip clip(movie, stillMove(3), indices);
  std::shared_ptr<InputClip::FrameImage> keepAlive;
  // A failed seek and a frame past the end: the empty view, nothing cached.
  EXPECT_TRUE(clip.getFrame(1, keepAlive).isEmpty());
  EXPECT_TRUE(clip.loadFrame(2).isEmpty());
  EXPECT_TRUE(clip.getFrame(2, keepAlive).isEmpty());
  EXPECT_EQ(nullptr, clip.decodeFrame(1));
  EXPECT_EQ(0, clip.getFrameCache().getFrameCount());
  // An index outside the clip throws before the movie is touched; the next load works.
  const std::size_t seeks = movie.cloneSeeks().size();
  testing::expectThrowsMessage([&] { clip.getFrame(3, keepAlive); }, "input clip has no frame index 3");
  testing::expectThrowsMessage([&] { clip.getFrame(-1, keepAlive); },
                               "input clip has no frame index -1");
  testing::expectThrowsMessage([&] { clip.decodeFrame(7); }, "input clip has no frame index 7");
  EXPECT_EQ(seeks, movie.cloneSeeks().size());
  EXPECT_EQ(0, movieIndexIn(clip.getFrame(0, keepAlive)));
  EXPECT_EQ(1, clip.getFrameCache().getFrameCount());
}

TEST(InputClip, ActionsTakeTheRegionsOfTheirSourceFrames) {
  const MemoryMovie movie = indexedMovie(5);
  const std::vector<Region> regions{Region(Rectangle<int>(0, 0, 4, 4)),
                                    Region(Rectangle<int>(10, 0, 4, 4)),
                                    Region(Rectangle<int>(0, 10, 4, 4))};
  InputClip clip(movie, stillMove(3), sequence::Sequence(0, 2), regions);
  const std::shared_ptr<Action> action = clip.createAction({2, 0});
  EXPECT_EQ(&clip, action->getInputClip());
  EXPECT_EQ((std::vector<int>{2, 0}), action->getSourceFrames());
  ASSERT_EQ(2u, action->getRegions().size());
  EXPECT_TRUE(action->getRegion(0).contains({1.5, 11.5}));
  EXPECT_FALSE(action->getRegion(0).contains({1.5, 1.5}));
  EXPECT_TRUE(action->getRegion(1).contains({1.5, 1.5}));
  EXPECT_FALSE(action->getRegion(1).contains({11.5, 1.5}));
  EXPECT_EQ(0u, clip.createAction({})->getRegions().size());
  // A source frame the clip does not have is refused, naming it.
  testing::expectThrowsMessage([&] { clip.createAction({1, 3}); }, "input clip has no frame index 3");
  testing::expectThrowsMessage([&] { clip.getActionRegion(5); }, "input clip has no action region 5");

  // A clip without regions gives empty ones.
  InputClip plain(movie, stillMove(3), sequence::Sequence(0, 2));
  const std::shared_ptr<Action> none = plain.createAction({1, 2});
  ASSERT_EQ(2u, none->getRegions().size());
  EXPECT_EQ(0, none->getRegion(0).polygonCount());
  EXPECT_EQ(0, plain.getActionRegion(9).polygonCount());
}

TEST(InputClip, PrimingFillsTheCacheWithFramesInUse) {
  const MemoryMovie movie = indexedMovie(10);
  CountingClip clip(movie, stillMove(6), sequence::Sequence(2, 7));
  ASSERT_TRUE(clip.primeFrameCache(0, 5));
  EXPECT_EQ(6, clip.mUnlocked);
  EXPECT_EQ(0, clip.mLocked);
  EXPECT_EQ(6, clip.getFrameCache().getFrameCount());
  // All in use: purging idle frames keeps them.
  clip.purgeFrameCache();
  EXPECT_EQ(6, clip.getFrameCache().getFrameCount());
  std::shared_ptr<InputClip::FrameImage> keepAlive;
  EXPECT_EQ(5, movieIndexIn(clip.getFrame(3, keepAlive)));
  EXPECT_EQ(6, clip.mUnlocked);
  // The loader is the clip's own loadFrame again.
  clip.getFrameCache().purge(false);
  clip.getFrame(4, keepAlive);
  EXPECT_EQ(1, clip.mLocked);
  EXPECT_EQ(6, clip.mUnlocked);
}

TEST(InputClip, PrimingStopsAtTheLimit) {
  const MemoryMovie movie = indexedMovie(10);
  CountingClip clip(movie, stillMove(10), sequence::Sequence(0, 9));
  clip.setFrameCacheLimit(3 * frameBytes());
  ASSERT_TRUE(clip.primeFrameCache(0, 9));
  EXPECT_EQ(3, clip.getFrameCache().getFrameCount());
  EXPECT_EQ(3, clip.mUnlocked);
  // Frames beyond the limit still come, uncached.
  std::shared_ptr<InputClip::FrameImage> keepAlive;
  EXPECT_EQ(7, movieIndexIn(clip.getFrame(7, keepAlive)));
  EXPECT_TRUE(keepAlive);
  EXPECT_EQ(3, clip.getFrameCache().getFrameCount());

  // A limit of 0: the first frame comes through keep-alive and nothing is kept.
  CountingClip none(movie, stillMove(10), sequence::Sequence(0, 9));
  none.setFrameCacheLimit(0);
  EXPECT_TRUE(none.primeFrameCache(0, 9));
  EXPECT_EQ(0, none.getFrameCache().getFrameCount());
}

TEST(InputClip, FailedPrimingRestoresTheLoader) {
  MemoryMovie movie = indexedMovie(10);
  movie.mFailingSeeks = {4};
  CountingClip failing(movie, stillMove(5), sequence::Sequence(0, 4));
  EXPECT_FALSE(failing.primeFrameCache(1, 4));
  EXPECT_EQ(2, failing.getFrameCache().getFrameCount());
  EXPECT_FALSE(failing.primeFrameCache(3, 3));
  // An index outside the clip throws out of priming.
  CountingClip short_(movie, stillMove(3), sequence::Sequence(5, 7));
  testing::expectThrowsMessage([&] { short_.primeFrameCache(0, 4); },
                               "input clip has no frame index 3");
  EXPECT_EQ(3, short_.getFrameCache().getFrameCount());
  for (CountingClip* clip : {&failing, &short_}) {
    clip->getFrameCache().purge(false);
    std::shared_ptr<InputClip::FrameImage> keepAlive;
    const int unlocked = clip->mUnlocked;
    clip->getFrame(0, keepAlive);
    EXPECT_EQ(1, clip->mLocked);
    EXPECT_EQ(unlocked, clip->mUnlocked);
  }
}

// The render threads share the clip: every frame is read from the movie once, whatever thread
// asks first, and each thread gets the frame it asked for.
TEST(InputClipThreads, ThreadsShareTheClipsFrames) {
  const MemoryMovie movie = indexedMovie(12);
  InputClip clip(movie, stillMove(6), sequence::Sequence(4, 9));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&clip, &wrong, t] {
      std::shared_ptr<InputClip::FrameImage> keepAlive;
      for (int k = 0; k < 300; ++k) {
        const int index = (k + t) % 6;
        const InputClip::FrameView view = clip.getFrame(index, keepAlive);
        if (view.isEmpty() || movieIndexIn(view) != index + 4 || keepAlive) ++wrong;
        if (!clip.releaseFrame(index)) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
  for (int frame = 5; frame <= 10; ++frame) EXPECT_EQ(1, movie.cloneSeekCount(frame)) << frame;
  EXPECT_EQ(6u, movie.cloneSeeks().size());
}

// Image files read through the clip by several threads at once, and by threads that come one
// after another (a render's loading threads end with it), each get the frame they ask for.
TEST(InputClipThreads, ImageFilesAreReadByWhicheverThreadsLoad) {
  const testing::TemporaryDirectory directory;
  testing::writeIndexedFrames(directory.path().string(), 8, 96, 80);
  const MemoryMovie movie = indexedMovie(8);
  InputClip clip(movie, stillMove(8), sequence::Sequence(0, 7));
  clip.openMovie(directory.path().string());
  clip.setFrameCacheLimit(0);
  std::atomic<int> wrong{0};
  auto readAll = [&clip, &wrong](int first) {
    std::shared_ptr<InputClip::FrameImage> keepAlive;
    for (int k = 0; k < 8; ++k) {
      const int index = (first + k) % 8;
      const InputClip::FrameView view = clip.getFrame(index, keepAlive);
      if (view.isEmpty() || testing::readFrameIndex(view.plane(0), view.plane(1), view.plane(2),
                                                    96, 80) != index + 1) {
        ++wrong;
      }
    }
  };
  for (int round = 0; round < 2; ++round) {
    std::thread alone(readAll, round);
    alone.join();
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(readAll, 2 * t);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
}

// Readers made ahead serve the loads that find the movie held by another load, each its frame,
// with no clone made meanwhile; readers already spare are not made again, and an empty clip
// makes none.
TEST(InputClipThreads, ReadersMadeAheadServeTheLoadsThatFindTheMovieHeld) {
  InputClip empty;
  empty.addReaders(2);
  const MemoryMovie movie = indexedMovie(8);
  InputClip clip(movie, stillMove(8), sequence::Sequence(0, 7));
  const int own = movie.cloneCount();
  clip.addReaders(3);
  EXPECT_EQ(own + 3, movie.cloneCount());
  clip.addReaders(3);
  EXPECT_EQ(own + 3, movie.cloneCount());
  // The movie stays held by this load until the others are through (or have waited a minute).
  FrameCache::Loaded held = clip.loadFrame(0);
  ASSERT_FALSE(held.isEmpty());
  EXPECT_EQ(0, movieIndexIn(held));
  std::atomic<int> loaded{0};
  std::atomic<int> wrong{0};
  auto waitForAll = [&loaded] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (loaded.load() < 3 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::vector<std::thread> threads;
  for (int t = 1; t <= 3; ++t) {
    threads.emplace_back([&clip, &loaded, &wrong, &waitForAll, t] {
      // Each load keeps its reader until all three are in, so that no two share one.
      const FrameCache::Loaded load = clip.loadFrame(t);
      if (load.isEmpty() || movieIndexIn(load) != t) ++wrong;
      ++loaded;
      waitForAll();
    });
  }
  waitForAll();
  EXPECT_EQ(3, loaded.load());
  EXPECT_EQ(own + 3, movie.cloneCount());
  held = FrameCache::Loaded();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
}

TEST(InputClip, OpenMovieReadsTheNamedSource) {
  const testing::TemporaryDirectory directory;
  testing::writeIndexedFrames(directory.path().string(), 4, 96, 80);
  const MemoryMovie movie = indexedMovie(4);
  // Regions as a user draws them: not yet normalised.
  const std::vector<geometry::Point2<int>> corners{{0, 0}, {0, 6}, {6, 6}, {6, 0}};
  std::vector<Region> regions(3, Region(corners.begin(), corners.end()));
  ASSERT_FALSE(regions[0].isCorrected());
  InputClip clip(movie, stillMove(3), sequence::Sequence(1, 3), regions);
  clip.openMovie(directory.path().string());
  EXPECT_EQ(96, clip.getFrameWidth());
  EXPECT_EQ(80, clip.getFrameHeight());
  for (const Region& region : clip.getActionRegions()) EXPECT_TRUE(region.isCorrected());
  // Clip frame index 0 is movie frame 2, which carries index 2.
  std::shared_ptr<InputClip::FrameImage> keepAlive;
  const InputClip::FrameView view = clip.getFrame(0, keepAlive);
  ASSERT_EQ(96, view.width());
  EXPECT_EQ(2, testing::readFrameIndex(view.plane(0), view.plane(1), view.plane(2), 96, 80));
  EXPECT_EQ(1, movie.cloneCount());

  EXPECT_THROW(clip.openMovie(directory.file("missing")), exception::Exception);
  // The clip keeps the movie it had.
  EXPECT_EQ(96, clip.getFrameWidth());
}

}  // namespace
}  // namespace marquelle::core::render
